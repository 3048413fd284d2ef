// CPCInfoPage: the "PC Info" page of the Diagnostics sheet (the machine's operating system, memory, disks and the versions of the suite's files).
// Still an empty page: its content is not built yet.
#pragma once

#include "platform/ui/PropertySheet.h"

namespace tw::diagnostics {

class CPCInfoPage : public CPropertyPage {
public:
    CPCInfoPage();
    ~CPCInfoPage() override;
};

} // namespace tw::diagnostics
