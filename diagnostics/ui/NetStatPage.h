// CNetStatPage: the "Net Stat" page of the Diagnostics sheet (the machine's TCP connections with their owner programs).
// Still an empty page: its content is not built yet.
#pragma once

#include "platform/ui/PropertySheet.h"

namespace tw::diagnostics {

class CNetStatPage : public CPropertyPage {
public:
    CNetStatPage();
    ~CNetStatPage() override;
};

} // namespace tw::diagnostics
