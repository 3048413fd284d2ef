/*
 * Fills fixed-size product fields, compares products by id and version, and wipes the ordinary
 * secret text and protected password bytes that requests hold.
 */
#include "twconnect_exe/shell/AuthRequest.h"

#include "common/PasswordProtection.h"

#include <cstring>

namespace tw {

namespace {

// Skipped CR and LF take no room: with capacity 4, "a\r\nbcd" gives "abc" and the terminator. The
// capacity must be at least 1.
void CopyField(char* dest, size_t capacity, std::string_view text)
{
    size_t n = 0;
    for (char c : text) {
        if (n + 1 >= capacity) {
            break;
        }
        if (c != '\r' && c != '\n') {
            dest[n++] = c;
        }
    }
    dest[n] = '\0';
}

} // namespace

sProductEntry sProductEntry::Make(std::string_view id, std::string_view version, int32_t state)
{
    sProductEntry entry;
    CopyField(entry.id, sizeof entry.id, id);
    CopyField(entry.version, sizeof entry.version, version);
    entry.state = state;
    return entry;
}

bool sProductEntry::SameProduct(const sProductEntry& other) const
{
    return std::strncmp(id, other.id, sizeof id) == 0 && std::strncmp(version, other.version, sizeof version) == 0;
}

void CAuthRequestSecureTextBase::SetText(std::string_view text)
{
    // The earlier ordinary copy goes first, because Text falls back to m_text when the secure text
    // is absent.
    WipeString(m_text);
    if (!m_secure.Assign(text)) {
        m_text = std::string(text);
    }
}

CAuthRequestSecureTextBase::~CAuthRequestSecureTextBase()
{
    WipeString(m_text);
}

CAuthRequestSetUserPassword::~CAuthRequestSetUserPassword()
{
    WipeBlock(m_protected);
}

} // namespace tw
