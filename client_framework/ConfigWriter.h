// Where the settings store keeps its values and reports its repairs.
//
// CConfigWriter reads and writes one setting as a REG_SZ value named by its
// key in "Software\Korvex\Tidewell\DisplayApps\<profile>\<section>" of the
// current user's registry (section "ApplicationSettings"). CConfigLogger
// writes the store's messages to the program log. The main frame makes one
// of each and hands them to the settings store while it lives.
#pragma once

#include <string>
#include <string_view>

namespace tw {

class CProgramLog;

class CConfigWriterMux {
public:
    virtual ~CConfigWriterMux() = default;
    // The stored text, or defaultText when there is none.
    virtual std::string GetString(std::string_view key, std::string_view defaultText) = 0;
    // True when written.
    virtual bool WriteString(std::string_view key, std::string_view value) = 0;
};

class CTWLConfigureLogMux {
public:
    virtual ~CTWLConfigureLogMux() = default;
    virtual void Log(const std::string& message) = 0;
};

inline constexpr std::string_view kDisplayAppsKey = "Software\\Korvex\\Tidewell\\DisplayApps";

class CConfigWriter : public CConfigWriterMux {
public:
    CConfigWriter(std::string_view profileName, std::string_view section);
    std::string GetString(std::string_view key, std::string_view defaultText) override;
    bool WriteString(std::string_view key, std::string_view value) override;
    // "Software\Korvex\Tidewell\DisplayApps\<profile>\<section>".
    const std::string& KeyPath() const { return m_keyPath; }

private:
    std::string m_keyPath;
};

class CConfigLogger : public CTWLConfigureLogMux {
public:
    // log may be null: then nothing is written.
    explicit CConfigLogger(CProgramLog* log) : m_log(log) {}
    void Log(const std::string& message) override;

private:
    CProgramLog* m_log;
};

} // namespace tw
