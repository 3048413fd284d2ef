#include "platform/JumpList.h"

#include "platform/UserFile.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tw {

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Ids become file names and action keys: letters, digits, "." "-" "_" only.
bool IsPlainId(const std::string& id)
{
    if (id.empty() || id.size() > 200 || id == "." || id == "..") {
        return false;
    }
    for (const char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Values of the entry hold no line ends.
std::string OneLine(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        out += (c == '\n' || c == '\r') ? ' ' : c;
    }
    return out;
}

std::string CommandLine(const std::string& program, const std::vector<std::string>& args)
{
    std::string line = QuoteDesktopArgument(program);
    for (const auto& arg : args) {
        line += ' ';
        line += QuoteDesktopArgument(arg);
    }
    return line;
}

} // namespace

std::string DesktopEntryFolder()
{
    if (const std::string home = Env("TIDEWELL_HOME"); !home.empty()) {
        return home + "/applications";
    }
    if (const std::string data = Env("XDG_DATA_HOME"); !data.empty()) {
        return data + "/applications";
    }
    return Env("HOME") + "/.local/share/applications";
}

std::string DesktopEntryPath(const std::string& applicationId)
{
    return DesktopEntryFolder() + "/" + applicationId + ".desktop";
}

std::string QuoteDesktopArgument(const std::string& argument)
{
    // Inside double quotes, " ` $ and \ take a backslash; a "%" is doubled
    // because the entry reads "%" as the start of a field code.
    std::string out = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += "\\\\";
            if (c == '\\') {
                out += "\\\\";
                continue;
            }
        } else if (c == '%') {
            out += '%';
        } else if (c == '\n' || c == '\r') {
            out += ' ';
            continue;
        }
        out += c;
    }
    return out + "\"";
}

bool WriteJumpList(const std::string& applicationId, const std::string& name, const std::string& program,
                   const std::vector<sJumpListTask>& tasks)
{
    if (!IsPlainId(applicationId)) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(DesktopEntryFolder(), error);
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    text += "Name=" + OneLine(name) + "\n";
    text += "Exec=" + CommandLine(program, {}) + "\n";
    text += "StartupWMClass=" + applicationId + "\n";
    std::string actions;
    std::string sections;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const std::string key = "task" + std::to_string(i + 1);
        actions += key + ";";
        sections += "\n[Desktop Action " + key + "]\n";
        sections += "Name=" + OneLine(tasks[i].title) + "\n";
        sections += "Exec=" + CommandLine(tasks[i].program, tasks[i].args) + "\n";
    }
    text += "Actions=" + actions + "\n" + sections;
    // Replaced whole, so the desktop never reads half an entry; readable by
    // the desktop's other tools as entries are.
    ReplaceOptions options;
    options.permissions = 0644;
    options.privateFolder = true;
    std::string why;
    return ReplaceUserFile(DesktopEntryPath(applicationId), text, why, options);
}

} // namespace tw
