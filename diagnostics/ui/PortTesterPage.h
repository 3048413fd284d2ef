// CPortTesterPage: the "Port Tester" page of the Diagnostics sheet (a listening port reached from outside).
// Still an empty page: its content is not built yet.
#pragma once

#include "platform/ui/PropertySheet.h"

namespace tw::diagnostics {

class CPortTesterPage : public CPropertyPage {
public:
    CPortTesterPage();
    ~CPortTesterPage() override;
};

} // namespace tw::diagnostics
