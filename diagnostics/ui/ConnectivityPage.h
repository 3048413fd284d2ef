// CConnectivityPage: the "Connectivity" page of the Diagnostics sheet (ping and trace route to the vendor's servers).
// Still an empty page: its content is not built yet.
#pragma once

#include "platform/ui/PropertySheet.h"

namespace tw::diagnostics {

class CConnectivityPage : public CPropertyPage {
public:
    CConnectivityPage();
    ~CConnectivityPage() override;
};

} // namespace tw::diagnostics
