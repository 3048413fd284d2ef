// CQuoteData: the "Quote Data Options" dialog of the watchlist's export:
// data or link formulas, comma or tab delimited, with or without the column
// headers, appended to the file or overwriting it. The fields hold the
// choice before and after the run (defaults: data, comma, headers, append).
// UI thread only.
#pragma once

#include "platform/ui/Dialog.h"
#include "watchlist/engine/QuoteDataOptions.h"

namespace tw {

class CQuoteData : public CDialog {
public:
    static constexpr int kIdAppend = 1018;
    static constexpr int kIdOverwrite = 1019;
    static constexpr int kIdComma = 1013;
    static constexpr int kIdTab = 1014;
    static constexpr int kIdHeaders = 1016;
    static constexpr int kIdData = 1022;
    static constexpr int kIdFormulas = 1023;

    explicit CQuoteData(QWidget* parent = nullptr);

    watchlist::sQuoteDataOptions options;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
};

} // namespace tw
