#include "diagnostics/ui/PCInfoPage.h"

namespace tw::diagnostics {

CPCInfoPage::CPCInfoPage() : CPropertyPage("PC Info") {}

CPCInfoPage::~CPCInfoPage() = default;

} // namespace tw::diagnostics
