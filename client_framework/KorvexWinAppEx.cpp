#include "client_framework/KorvexWinAppEx.h"

#include "client_framework/SiblingPrograms.h"
#include "common/KorvexPorts.h"
#include "common/RegValue.h"
#include "platform/JumpList.h"
#include "platform/ProgramLauncher.h"

#include <fmt/format.h>

namespace tw {

namespace {

CKorvexWinAppEx* g_current = nullptr;
constexpr const char* kDefaultWebHost = "http://127.0.0.1:60080";

} // namespace

CKorvexWinAppEx::CKorvexWinAppEx(ProgramConstants constants)
    : m_constants(std::move(constants)), m_installFolder(ExecutableFolder())
{
    g_current = this;
}

CKorvexWinAppEx::~CKorvexWinAppEx()
{
    if (g_current == this) {
        g_current = nullptr;
    }
}

CKorvexWinAppEx* CKorvexWinAppEx::Current()
{
    return g_current;
}

bool CKorvexWinAppEx::InitInstance()
{
    if (!GetExeName().empty()) {
        m_log.SetName(GetExeName());
    }
    m_log.Open();
    BuildJumpList();
    return true;
}

void CKorvexWinAppEx::BuildJumpList()
{
    const std::string own = GetExeName();
    std::vector<sJumpListTask> tasks;
    for (const auto& sibling : SiblingProgramTable()) {
        if (sibling.exeName == own) {
            continue;
        }
        // The full path in the install folder, never a bare name the
        // desktop would look up on its own.
        tasks.push_back({JumpListTaskTitle(sibling.displayName),
                         m_installFolder + "/" + StripExeSuffix(sibling.exeName), {}});
    }
    const std::string id = m_constants.applicationId.empty() ? std::string("Korvex.Tidewell") : m_constants.applicationId;
    // The packaged entry, its icon and the windows' class (the program's file name).
    sDesktopIdentity identity;
    identity.packagedEntry = PackagedEntryName(own);
    identity.icon = identity.packagedEntry;
    identity.windowClass = StripExeSuffix(own);
    if (!WriteJumpList(id, m_constants.productTitle, m_installFolder + "/" + StripExeSuffix(own), tasks, identity)) {
        m_log.LogInfo("Jump list {} could not be written", DesktopEntryPath(id));
    }
}

void CKorvexWinAppEx::OnAppAbout()
{
    if (m_aboutPresenter) {
        m_aboutPresenter();
    }
}

std::string CKorvexWinAppEx::SupportContactUrl()
{
    // The same web host twconnect's pages use; only a plain web address is
    // taken from the registry, anything else falls back to the default.
    std::string host = ReadRegistryString(std::string(kStartupKeyPath) + "\\WebServer", kDefaultWebHost);
    const bool web = host.rfind("http://", 0) == 0 || host.rfind("https://", 0) == 0;
    if (!web || host.size() > 254 || host.find_first_of(" \t\r\n\"<>") != std::string::npos) {
        host = kDefaultWebHost;
    }
    while (!host.empty() && host.back() == '/') {
        host.pop_back();
    }
    return host + "/redirect/index.cfm?page=contactus";
}

std::string CKorvexWinAppEx::AboutTitle() const
{
    return fmt::format("About {}", GetExeName());
}

std::string CKorvexWinAppEx::AboutVersionText() const
{
    return fmt::format("{} v{}", GetExeName(), GetVersionText());
}

} // namespace tw
