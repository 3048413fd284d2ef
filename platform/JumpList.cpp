#include "platform/JumpList.h"

#include "platform/UserFile.h"
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <vector>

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

std::string FindPackagedEntry(const std::string& entry, const std::string& program)
{
    if (!IsPlainId(entry)) {
        return {};
    }
    namespace fs = std::filesystem;
    std::vector<fs::path> shares;
    std::error_code error;
    // <prefix>/lib/tidewell/bin/<program> -> <prefix>/share
    const fs::path real = fs::weakly_canonical(program, error);
    if (!error && real.has_parent_path()) {
        shares.push_back(real.parent_path().parent_path().parent_path().parent_path() / "share");
    }
    std::string dirs = Env("XDG_DATA_DIRS");
    if (dirs.empty()) {
        dirs = "/usr/local/share:/usr/share";
    }
    for (size_t start = 0; start <= dirs.size();) {
        const size_t colon = std::min(dirs.find(':', start), dirs.size());
        if (colon > start) {
            shares.emplace_back(dirs.substr(start, colon - start));
        }
        start = colon + 1;
    }
    for (const fs::path& share : shares) {
        const fs::path file = share / "applications" / (entry + ".desktop");
        if (fs::is_regular_file(file, error)) {
            return file.string();
        }
    }
    return {};
}

bool WriteJumpList(const std::string& applicationId, const std::string& name, const std::string& program,
                   const std::vector<sJumpListTask>& tasks, const sDesktopIdentity& identity)
{
    if (!IsPlainId(applicationId)) {
        return false;
    }
    std::error_code error;
    if (!identity.packagedEntry.empty() && !FindPackagedEntry(identity.packagedEntry, program).empty()) {
        // The package's entry has the tasks: a second entry would only be
        // a second menu item, left behind when the package goes.
        std::filesystem::remove(DesktopEntryPath(applicationId), error);
        return !error;
    }
    std::filesystem::create_directories(DesktopEntryFolder(), error);
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    text += "Name=" + OneLine(name) + "\n";
    text += "Exec=" + CommandLine(program, {}) + "\n";
    // Hidden from the menus: it is there for the tasks and so that the
    // program's windows are matched to it (its class and icon).
    text += "NoDisplay=true\n";
    if (!identity.icon.empty()) {
        text += "Icon=" + OneLine(identity.icon) + "\n";
    }
    text += "StartupWMClass=" + OneLine(identity.windowClass.empty() ? applicationId : identity.windowClass) + "\n";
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
