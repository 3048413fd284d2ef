// CTWLSecureEditEx: the login window's password box. On top of the masked
// edit it remembers whether the text changed since ResetChanged (set on
// every update notification, typed or set), and hands out the typed
// password only in its protected form.
#pragma once

#include "platform/ui/SecureEdit.h"

#include <cstdint>
#include <vector>

namespace tw {

class CTWLSecureEditEx : public CSecureEditEx {
public:
    explicit CTWLSecureEditEx(QWidget* parent = nullptr);

    bool IsChanged() const { return m_changed; }
    void ResetChanged() { m_changed = false; }
    // The typed text protected for this user (the saved password's form);
    // the clear copy is wiped before return. False when the text is refused
    // (empty, or a character outside printable ASCII) or protection failed.
    bool GetProtectedPassword(std::vector<uint8_t>& bytes) const;

private:
    bool m_changed = false;
};

} // namespace tw
