#include "client_framework/SettingsResetNotice.h"

#include "client_framework/ProgramLog.h"
#include "platform/Registry.h"

namespace tw {

std::string SettingsFaultText(const std::string& fault)
{
    std::string text = fault;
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
        for (const std::string& path : movedTo) {
            log->LogInfo("Settings were reset: the damaged settings file was kept as {}", path);
        }
    }
    show(RegistryResetNoticeText(movedTo));
    return true;
}

} // namespace tw
