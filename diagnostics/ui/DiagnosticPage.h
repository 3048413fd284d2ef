// CTWDiagnostic: the "TWConnect" page of the Diagnostics sheet.
#pragma once

#include "platform/ui/PropertySheet.h"

namespace tw::diagnostics {

class CTWDiagnostic : public CPropertyPage {
public:
    CTWDiagnostic();
    ~CTWDiagnostic() override;
};

} // namespace tw::diagnostics
