/*
 * Maps server kinds to role names and greeting positions to kinds.
 */
#include "diagnostics/engine/DiagnosticsConstants.h"

#include <fmt/format.h>

namespace tw::diagnostics {

std::string ServerRoleName(int kind)
{
    int row = -1;
    if (kind >= 3 && kind <= 10) {
        row = kind - 3;
    } else if (kind == 12 || kind == 13) {
        // Kind 11 has no row, so 12 takes row 8, after kind 10's 7.
        row = kind - 4;
    }
    return row >= 0 ? std::string(kRoleNames[static_cast<size_t>(row)]) : fmt::format("Server Kind {}", kind);
}

int ServerKindAt(int position) { return position < 10 ? position + 1 : position + 2; }

} // namespace tw::diagnostics
