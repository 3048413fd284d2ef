/*
 * Carries news about the settings store to the user. Faults wait in a map keyed by fault number,
 * guarded by one mutex, until a caller takes them; reset notices are fetched, logged and shown in
 * a single call.
 */
#include "client_framework/SettingsResetNotice.h"

#include "client_framework/ProgramLog.h"
#include "platform/Registry.h"

#include <map>
#include <mutex>

namespace tw {

namespace {

std::mutex& NewsLock()
{
    static std::mutex lock;
    return lock;
}

std::map<int, std::string>& News()
{
    static std::map<int, std::string> news;
    return news;
}

} // namespace

void PostSettingsFaultNews(int fault, const std::string& text)
{
    std::lock_guard lock(NewsLock());
    // A later post of the same fault replaces the waiting one, so at most one sentence waits for
    // each number.
    News()[fault] = SettingsFaultText(text);
}

std::string TakeSettingsFaultNews(int fault)
{
    std::lock_guard lock(NewsLock());
    const auto found = News().find(fault);
    if (found == News().end()) {
        return {};
    }
    std::string text = std::move(found->second);
    News().erase(found);
    return text;
}

std::string SettingsFaultText(const std::string& fault)
{
    std::string text = fault;
    // Only a plain a to z first letter is raised: "disk full" becomes "Disk full.". An empty fault
    // gives just ".".
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text + ".";
}

bool TellSettingsReset(const std::function<void(const std::string& text)>& show, CProgramLog* log)
{
    const std::vector<std::string> movedTo = TakeRegistryResetNotices();
    if (movedTo.empty()) {
        return false;
    }
    if (log != nullptr) {
        // Logged before show, so the paths are on record even while a box waits for its answer.
        for (const std::string& path : movedTo) {
            log->LogInfo("Settings were reset: the damaged settings file was kept as {}", path);
        }
    }
    show(RegistryResetNoticeText(movedTo));
    return true;
}

} // namespace tw
