// Writes a start-up setting of the connection manager (a value under its
// start-up key in the test's own registry) before a test starts it.
#pragma once

#include "common/KorvexPorts.h"
#include "common/RegValue.h"

#include <string>

namespace twtest {

inline void SetStartup(const std::string& name, const std::string& value)
{
    tw::WriteRegistryString(std::string(tw::kStartupKeyPath) + "\\" + name, value);
}

} // namespace twtest
