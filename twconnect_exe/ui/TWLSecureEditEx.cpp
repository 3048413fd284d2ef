/*
 * Tracks edits through the base class's update handler and passes the password out only in
 * protected form.
 */
#include "twconnect_exe/ui/TWLSecureEditEx.h"

#include "common/PasswordProtection.h"

namespace tw {

CTWLSecureEditEx::CTWLSecureEditEx(QWidget* parent) : CSecureEditEx(parent)
{
    SetUpdateHandler([this] { m_changed = true; });
}

bool CTWLSecureEditEx::GetProtectedPassword(std::vector<uint8_t>& bytes) const
{
    std::string copy = TakeCopy();
    const bool ok = ProtectPassword(copy.c_str(), bytes);
    // Runs on failure too, as the result waits in ok.
    WipeString(copy);
    return ok;
}

} // namespace tw
