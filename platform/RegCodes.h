// The store's fault codes as the key class works with them inside; the
// programs see them as RegFault (Registry.h), whose numbers they are.
// Internal to the registry stand-in.
#pragma once

#include "platform/Registry.h"

namespace tw {

inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_ACCESS_DENIED = 5;
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_INVALID_DATA = 13;
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_BUSY = 170;
inline constexpr long ERROR_MORE_DATA = 234;
inline constexpr long ERROR_NO_MORE_ITEMS = 259;
inline constexpr long ERROR_CANTOPEN = 1011;
inline constexpr long ERROR_CANTREAD = 1012;
inline constexpr long ERROR_CANTWRITE = 1013;
inline constexpr long ERROR_KEY_DELETED = 1018;
inline constexpr long ERROR_TRANSACTION_NOT_ACTIVE = 6701;

inline RegFault FaultOf(long code)
{
    return static_cast<RegFault>(code);
}

inline RegResult ResultOf(long code)
{
    return RegResult(FaultOf(code));
}

} // namespace tw
