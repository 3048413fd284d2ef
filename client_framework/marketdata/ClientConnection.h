#pragma once

#include <string_view>

namespace tw::marketdata {

// A connection to the connection manager (Level1 or Lookup) as the engine
// uses it: one whole line per call.
class IClientConnection {
public:
    virtual ~IClientConnection() = default;
    // Returns the number of bytes taken, or a negative value on an error.
    virtual long Send(std::string_view text) = 0;
};

} // namespace tw::marketdata
