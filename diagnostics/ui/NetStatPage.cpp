#include "diagnostics/ui/NetStatPage.h"

namespace tw::diagnostics {

CNetStatPage::CNetStatPage() : CPropertyPage("Net Stat") {}

CNetStatPage::~CNetStatPage() = default;

} // namespace tw::diagnostics
