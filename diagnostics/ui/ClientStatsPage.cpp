#include "diagnostics/ui/ClientStatsPage.h"

namespace tw::diagnostics {

CClientStatsPage::CClientStatsPage() : CPropertyPage("Client Stats") {}

CClientStatsPage::~CClientStatsPage() = default;

} // namespace tw::diagnostics
