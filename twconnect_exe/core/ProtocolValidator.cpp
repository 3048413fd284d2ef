/*
 * Checks the form of a version text, then searches the ordered table for its index, or reads a
 * text back by position.
 */
#include "twconnect_exe/core/ProtocolValidator.h"

#include "common/VersionText.h"

namespace tw {

bool CProtocolValidator::IsWellFormed(std::string_view text) const
{
    if (text.empty()) {
        return false;
    }
    int dots = 0;
    for (char c : text) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return dots == 1;
}

int CProtocolValidator::GetProtocolId(std::string_view text) const
{
    if (!IsWellFormed(text) || CompareVersionText(text, kCurrentProtocolVersion) > 0) {
        return -1;
    }
    // The table ascends, so from the end the first entry not above the text is the highest: 6.05
    // passes 6.2 and stops at 6.1.
    for (auto it = ProtocolVersionTable.rbegin(); it != ProtocolVersionTable.rend(); ++it) {
        if (CompareVersionText(it->text, text) <= 0) {
            return it->index;
        }
    }
    // Reached only by a text below the first entry, such as 4.8.
    return -1;
}

std::string_view CProtocolValidator::GetVersionText(int index) const
{
    if (index < 0 || index >= static_cast<int>(ProtocolVersionTable.size())) {
        return {};
    }
    // Inverts GetProtocolId only while each entry's index equals its position.
    return ProtocolVersionTable[static_cast<size_t>(index)].text;
}

} // namespace tw
