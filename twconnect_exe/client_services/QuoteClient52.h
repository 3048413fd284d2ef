// CQuoteClient52: a Level1 connection speaking protocol "5.2"; "6.0" under
// another version text.
#pragma once

#include "twconnect_exe/client_services/QuoteClient60.h"

namespace tw {

class CQuoteClient52 : public CQuoteClient60 {
public:
    explicit CQuoteClient52(CClientManager* manager);

    void SetProtocol(std::string_view version) override;
};

} // namespace tw
