#include "diagnostics/ui/ConnectivityPage.h"

namespace tw::diagnostics {

CConnectivityPage::CConnectivityPage() : CPropertyPage("Connectivity") {}

CConnectivityPage::~CConnectivityPage() = default;

} // namespace tw::diagnostics
