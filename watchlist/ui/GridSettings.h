// CGridSettings: the "Grid" page of the watchlist's "Settings" sheet. It
// edits the program settings "ShowEllipsis", "ShowGridLines" and
// "ShowShading" and the document's locked columns (0 to the number of
// shown columns) and blank trailing rows (0 to 500). A value out of range
// keeps the sheet open with the range message. The sheet's caller applies
// the values to the view after OK. The document and settings must outlive
// the page. UI thread only.
#pragma once

#include "platform/ui/PropertySheet.h"

namespace tw {

namespace watchlist {
class CWatchlistDoc;
class IWatchlistSettings;
} // namespace watchlist

class CGridSettings : public CPropertyPage {
public:
    static constexpr int kIdShowEllipsis = 1008;
    static constexpr int kIdShowGridLines = 1005;
    static constexpr int kIdLockedColumns = 271;
    static constexpr int kIdTrailingRows = 273;
    static constexpr int kIdShowShading = 1010;

    CGridSettings(watchlist::CWatchlistDoc& doc, watchlist::IWatchlistSettings& settings);

    int showEllipsis = 0;
    int showGridLines = 0;
    int lockedColumns = 0;
    int trailingRows = 0;
    int showShading = 1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    bool OnApply() override;

private:
    watchlist::CWatchlistDoc& m_doc;
    watchlist::IWatchlistSettings& m_settings;
};

} // namespace tw
