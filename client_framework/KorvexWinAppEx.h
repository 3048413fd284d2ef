// CKorvexWinAppEx: the application object of every display program. It
// holds the program's constants, its command line (parsed once the main
// window exists), its log and the look id, runs the common start (log
// opened, jump list written) and offers the about box. The window side
// overrides OnAppAbout to show the box; the logic here needs no display.
//
// One per process; Current() finds it. It must outlive the main frame.
#pragma once

#include "client_framework/KorvexCommandLineInfo.h"
#include "client_framework/ProgramConstants.h"
#include "client_framework/ProgramLog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw {

class CKorvexWinAppEx {
public:
    explicit CKorvexWinAppEx(ProgramConstants constants);
    virtual ~CKorvexWinAppEx();
    CKorvexWinAppEx(const CKorvexWinAppEx&) = delete;
    CKorvexWinAppEx& operator=(const CKorvexWinAppEx&) = delete;

    // The application object of the process, or null.
    static CKorvexWinAppEx* Current();

    virtual std::string GetExeName() const { return m_constants.exeName; }
    virtual std::string GetVersionText() const { return m_constants.version; }
    const ProgramConstants& Constants() const { return m_constants; }

    // The common start: log named and opened, jump list rebuilt. True.
    bool InitInstance();
    // Rewrites the program's desktop entry: one task per sibling program
    // other than this one, each started from the install folder.
    virtual void BuildJumpList();
    // "About <exe>" and "<exe> v<version>".
    std::string AboutTitle() const;
    std::string AboutVersionText() const;
    // Shows the about box through the presenter the window side installs.
    void OnAppAbout();
    void SetAboutPresenter(std::function<void()> presenter) { m_aboutPresenter = std::move(presenter); }
    // The support contact page the about box links to: the contact page on
    // the web host of the Startup value "WebServer".
    static std::string SupportContactUrl();

    CProgramLog& Log() { return m_log; }
    CKorvexCommandLineInfo& CommandLine() { return m_commandLine; }
    uint32_t LookId() const { return m_lookId; }
    void SetLookId(uint32_t id) { m_lookId = id; }
    // Where the siblings and twconnect are found (the running program's folder).
    const std::string& InstallFolder() const { return m_installFolder; }
    void SetInstallFolder(std::string folder) { m_installFolder = std::move(folder); }

private:
    ProgramConstants m_constants;
    CKorvexCommandLineInfo m_commandLine;
    CProgramLog m_log;
    uint32_t m_lookId = 45201;
    std::string m_installFolder;
    std::function<void()> m_aboutPresenter;
};

} // namespace tw
