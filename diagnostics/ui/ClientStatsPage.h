// CClientStatsPage: the "Client Stats" page of the Diagnostics sheet.
#pragma once

#include "platform/ui/PropertySheet.h"

namespace tw::diagnostics {

class CClientStatsPage : public CPropertyPage {
public:
    CClientStatsPage();
    ~CClientStatsPage() override;
};

} // namespace tw::diagnostics
