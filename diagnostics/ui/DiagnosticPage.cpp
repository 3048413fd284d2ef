#include "diagnostics/ui/DiagnosticPage.h"

namespace tw::diagnostics {

CTWDiagnostic::CTWDiagnostic() : CPropertyPage("TWConnect") {}

CTWDiagnostic::~CTWDiagnostic() = default;

} // namespace tw::diagnostics
