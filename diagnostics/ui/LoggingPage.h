// CLoggingPage: the "Logging" page of the Diagnostics sheet.
#pragma once

#include "platform/ui/PropertySheet.h"

namespace tw::diagnostics {

class CLoggingPage : public CPropertyPage {
public:
    CLoggingPage();
    ~CLoggingPage() override;
};

} // namespace tw::diagnostics
