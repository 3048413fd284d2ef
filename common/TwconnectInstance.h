// The name of twconnect's single-instance mark (CNamedMutex): the running
// twconnect holds it for its whole life, a second start finds it taken and
// hands its options over, and a program that lost its connections asks
// whether it is held before it starts twconnect again.
#pragma once

namespace tw {

inline constexpr const char* kTwconnectInstanceName = "{2AF9542C-B0AF-401C-9456-278960487D44}";

} // namespace tw
