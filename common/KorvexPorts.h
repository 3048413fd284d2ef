// CKorvexPorts: the numbers of twconnect's five local ports, each a REG_SZ
// value of the Startup key under HKEY_CURRENT_USER. twconnect reads them to
// listen, the display programs and Diagnostics to connect.
//
// Every call goes to the registry again (a port changed from outside takes
// effect at the next call) and keeps no key open afterwards. A value that is
// missing or unusable (not a text, not NUL-terminated, 255 bytes or longer)
// is written back with its default and the default port returned. A usable
// text is read as atoi does and cut to its low 16 bits: an empty text gives
// port 0 and stays as it is, "70000" gives 4464.
#pragma once

#include <cstdint>
#include <string_view>

namespace tw {

inline constexpr std::string_view kStartupKeyPath = "Software\\Korvex\\Tidewell\\Startup";

class CKorvexPorts {
public:
    CKorvexPorts() = default;
    virtual ~CKorvexPorts() = default;
    CKorvexPorts(const CKorvexPorts&) = delete;
    CKorvexPorts& operator=(const CKorvexPorts&) = delete;

    // defaultText may be null: then nothing is ever written.
    uint16_t GetPort(std::string_view valueName, const char* defaultText, uint16_t defaultPort);
    uint16_t GetPortValue(std::string_view valueName, const char* defaultText, uint16_t defaultPort)
    {
        return GetPort(valueName, defaultText, defaultPort);
    }

    uint16_t GetLevel1Port() { return GetPort("Level1Port", "5009", 5009); }
    uint16_t GetLevel2Port() { return GetPort("Level2Port", "9200", 9200); }
    uint16_t GetLookupPort() { return GetPort("LookupPort", "9100", 9100); }
    uint16_t GetAdminPort() { return GetPort("AdminPort", "9300", 9300); }
    uint16_t GetDerivativePort() { return GetPort("DerivativePort", "9400", 9400); }
};

} // namespace tw
