#include "diagnostics/ui/LoggingPage.h"

namespace tw::diagnostics {

CLoggingPage::CLoggingPage() : CPropertyPage("Logging") {}

CLoggingPage::~CLoggingPage() = default;

} // namespace tw::diagnostics
