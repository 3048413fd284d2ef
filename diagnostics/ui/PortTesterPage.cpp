#include "diagnostics/ui/PortTesterPage.h"

namespace tw::diagnostics {

CPortTesterPage::CPortTesterPage() : CPropertyPage("Port Tester") {}

CPortTesterPage::~CPortTesterPage() = default;

} // namespace tw::diagnostics
