/*
 * Keeps each workspace as a subkey of one key under HKEY_CURRENT_USER, with a value per program
 * that holds its command line under a name such as "TWCharts/1". Listing walks the subkeys through
 * the shared m_key and m_index, so a lookup by index or name restarts any walk in progress. An
 * index is just a position in that walk, which launching and deleting turn back into a name first.
 * Creating a workspace broadcasts its index to other programs, and launching reads the values back
 * and starts a program for each usable one.
 */
#include "common/WorkspaceRegistry.h"

#include "platform/RegisteredMessage.h"

namespace tw {

const std::set<std::string>& CWorkspaceRegistry::ProgramNames()
{
    static const std::set<std::string> names = {
        "TWWatchlist", "TWTimeAndSales", "TWCharts", "TWOptionChains", "TWMarketDepth",
        "DUVazu",      "TWScans",        "TWSnapQuote", "Diagnostics",
    };
    return names;
}

CWorkspaceRegistry::CWorkspaceRegistry(CProgramLauncher* launcher) : m_launcher(launcher)
{
    // A launcher passed in is not owned and must outlive this object; without one, a private
    // launcher is made from ProgramNames.
    if (m_launcher == nullptr) {
        m_ownLauncher = std::make_unique<CProgramLauncher>(ProgramNames());
        m_launcher = m_ownLauncher.get();
    }
}

CWorkspaceRegistry::~CWorkspaceRegistry() = default;

void CWorkspaceRegistry::CloseKey()
{
    m_key.Close();
    m_index = 0;
}

// Starts a new walk and leaves m_key open for GetNextName. The empty string is the end mark for
// the callers' loops, so a failed open, a missing subkey and a name above kMaxValueName all end
// the walk alike.
std::string CWorkspaceRegistry::GetFirstName()
{
    CloseKey();
    if (!m_key.Open(HKEY_CURRENT_USER, kKeyPath, KEY_ALL_ACCESS)) {
        return {};
    }
    RegRead<std::string> name = m_key.SubkeyName(0);
    if (!name || name->size() > kMaxValueName) {
        return {};
    }
    return *name;
}

std::string CWorkspaceRegistry::GetNextName()
{
    if (!m_key.IsOpen()) {
        return {};
    }
    // m_index is the position of the name handed out last, so it moves on before the read.
    // CloseKey sets it back to 0, the position GetFirstName reads.
    ++m_index;
    RegRead<std::string> name = m_key.SubkeyName(m_index);
    if (!name || name->size() > kMaxValueName) {
        return {};
    }
    return *name;
}

std::string CWorkspaceRegistry::GetNameAt(int index)
{
    // Index 2 takes the first name and then two steps; an index past the end gives the empty name.
    // The key stays open afterwards, so callers close it themselves.
    std::string name = GetFirstName();
    // index -1 runs to the end and so gives the empty name; the registry
    // caps the number of subkeys, so the walk is bounded either way.
    for (int i = 0; (index < 0 || i < index) && !name.empty(); ++i) {
        name = GetNextName();
    }
    return name;
}

std::vector<std::string> CWorkspaceRegistry::GetNames(size_t limit)
{
    std::vector<std::string> names;
    // The limit is tested before a name is stored, so a limit of 0 gives an empty list.
    for (std::string name = GetFirstName(); !name.empty() && names.size() < limit; name = GetNextName()) {
        names.push_back(name);
    }
    CloseKey();
    return names;
}

bool CWorkspaceRegistry::Exists(const std::string& name)
{
    if (name.empty()) {
        return false;
    }
    // A local key leaves a walk on m_key undisturbed. The answer is true only if the key opens
    // with full access.
    CRegKey key;
    return key.Open(HKEY_CURRENT_USER, std::string(kKeyPath) + "\\" + name, KEY_ALL_ACCESS).Ok();
}

// Gives the position that GetNameAt accepts, or -1 when the walk ends without a match, as it does
// for an empty name. The comparison is exact, letter case included.
int CWorkspaceRegistry::IndexOf(const std::string& name)
{
    int index = 0;
    std::string current = GetFirstName();
    while (!current.empty() && current != name) {
        current = GetNextName();
        ++index;
    }
    CloseKey();
    return current.empty() ? -1 : index;
}

bool CWorkspaceRegistry::CreateWorkspace(const std::string& name)
{
    if (name.empty()) {
        return false;
    }
    // Each refusal goes to the log and, when a notice callback is set, to that as well.
    auto tell = [this](const std::string& text) {
        m_log.LogText(LOG_INFORMATION, LOG_STATUS, text);
        if (m_notice) {
            m_notice(text, kErrorCaption);
        }
    };
    // A "\" would make the name a path of several keys, and the enumeration
    // could never find the workspace again by that name.
    if (name.size() > kRegMaxKeyNameLength || name.find('\\') != std::string::npos) {
        tell(fmt::format("Unable to create workspace with name {}. Error:{}", name,
                         RegResult(RegFault::BadArgument).Number()));
        return false;
    }
    // Tested ahead of Create, so a name already in use is reported instead of being announced as a
    // new workspace.
    if (Exists(name)) {
        tell(fmt::format("A workspace with the name {} already exists.", name));
        return false;
    }
    CRegKey key;
    const RegResult rc = key.Create(HKEY_CURRENT_USER, std::string(kKeyPath) + "\\" + name, KEY_ALL_ACCESS);
    if (!rc) {
        tell(fmt::format("Unable to create workspace with name {}. Error:{}", name, rc.Number()));
        return false;
    }
    // The broadcast comes after the key is made, since IndexOf must find the workspace to send its
    // position.
    key.Close();
    BroadcastSave(name);
    return true;
}

void CWorkspaceRegistry::BroadcastSave(const std::string& name)
{
    if (name.empty()) {
        return;
    }
    uint32_t message = RegisterWindowMessage(kSaveMessageName);
    if (message != 0) {
        // The index travels in the first message parameter. The cast through intptr_t keeps the
        // sign, so a -1 for a name not found arrives with all bits set and reads as -1 again when
        // cast back.
        BroadcastMessage(message, static_cast<uintptr_t>(static_cast<intptr_t>(IndexOf(name))), 0);
    }
    m_log.Log(LOG_INFORMATION, LOG_STATUS, "Sent broadcast messge to save workspace {}.", name);
}

// Returns how many programs were started; 0 can mean that the workspace did not open, that it
// holds no usable values, or that every launch failed.
int CWorkspaceRegistry::LaunchWorkspace(int index)
{
    const std::string name = GetNameAt(index);
    CloseKey();
    CRegKey key;
    const RegResult rc = key.Open(HKEY_CURRENT_USER, std::string(kKeyPath) + "\\" + name, KEY_ALL_ACCESS);
    // An index without a workspace gives an empty name. The test on name makes that a failure
    // whatever the open returned, and the log then shows the NotFound number.
    if (name.empty() || !rc) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to launch workspace {}.  Error on open:{}", name,
                  name.empty() ? RegResult(RegFault::NotFound).Number() : rc.Number());
        return 0;
    }
    int started = 0;
    // The registry bounds the number of values; the walk ends at the first miss.
    for (uint32_t i = 0;; ++i) {
        const RegRead<std::string> valueName = key.ValueName(i);
        if (!valueName || valueName->size() > kMaxValueName) {
            break;
        }
        const RegRead<std::string> data = key.ReadString(*valueName);
        // A value that cannot be read as a string or is too long ends the walk, whereas a value
        // name without a program or a failed launch skips just that entry.
        if (!data || data->size() > kMaxValueData) {
            break;
        }
        std::string program = ProgramOfValueName(*valueName);
        if (program.empty()) {
            continue;
        }
        int error = m_launcher->Launch(program, SplitCommandLine(*data));
        if (error != 0) {
            m_log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to launch {} from workspace {}.  Error Code: {} ({})",
                      program, name, error, CProgramLauncher::ErrorText(error));
            continue;
        }
        ++started;
    }
    return started;
}

// Opens the parent key, because the workspace is deleted by its name below it. Deleting can shift
// the positions of the others, so indexes obtained earlier must be looked up again.
bool CWorkspaceRegistry::DeleteWorkspace(int index)
{
    const std::string name = GetNameAt(index);
    CloseKey();
    CRegKey key;
    RegResult rc = key.Open(HKEY_CURRENT_USER, kKeyPath, KEY_ALL_ACCESS);
    if (!rc) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to delete workspace {}.  Error on open:{}", name, rc.Number());
        return false;
    }
    // With an empty name no delete is attempted at all; the outcome is set to NotFound and logged
    // like any other failure.
    rc = name.empty() ? RegResult(RegFault::NotFound) : key.RecurseDeleteKey(name);
    if (!rc) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to delete workspace {}.  Error on delete:{}", name,
                  rc.Number());
        return false;
    }
    m_log.Log(LOG_INFORMATION, LOG_STATUS, "Deleted workspace {}", name);
    return true;
}

// Finds the lowest free number: with TWCharts/1 and TWCharts/3 present the result is TWCharts/2.
// An empty workspace name, or a workspace that does not open, gives number 1. The name is not
// reserved; it counts as taken once the caller writes it.
std::string CWorkspaceRegistry::MakeValueName(const std::string& workspace, const std::string& program)
{
    // The registry bounds the number of values a key holds, so the search
    // for a free number ends.
    for (int n = 1;; ++n) {
        std::string candidate = fmt::format("{}/{}", program, n);
        if (workspace.empty()) {
            return candidate;
        }
        CRegKey key;
        if (!key.Open(HKEY_CURRENT_USER, std::string(kKeyPath) + "\\" + workspace, KEY_ALL_ACCESS) ||
            !key.ReadString(candidate)) {
            return candidate;
        }
    }
}

RegResult CWorkspaceRegistry::WriteProgramValue(const std::string& workspace, const std::string& program,
                                                const std::string& commandLine, std::string& valueName)
{
    CRegKey key;
    const RegResult rc = key.Open(HKEY_CURRENT_USER, std::string(kKeyPath) + "\\" + workspace, KEY_ALL_ACCESS);
    if (!rc) {
        return rc;
    }
    // Set only after the workspace has opened, so a failed open leaves the caller's valueName as
    // it was. It is already set if the write itself then fails.
    valueName = MakeValueName(workspace, program);
    return key.SetStringValue(valueName, commandLine);
}

bool CWorkspaceRegistry::ReadProgramValue(const std::string& workspace, const std::string& valueName,
                                          std::string& commandLine)
{
    CRegKey key;
    if (!key.Open(HKEY_CURRENT_USER, std::string(kKeyPath) + "\\" + workspace, KEY_ALL_ACCESS)) {
        return false;
    }
    RegRead<std::string> text = key.ReadString(valueName);
    if (!text) {
        return false;
    }
    // The text is handed over before its length is judged, so callers must go by the return value;
    // false can come with commandLine changed.
    commandLine = std::move(*text);
    return commandLine.size() <= kMaxValueData;
}

// Splits at spaces and tabs outside double quotes and drops the enclosing quotes. The text -a "x
// y" "p""q" gives three arguments: -a, then x y, then p"q.
std::vector<std::string> CWorkspaceRegistry::SplitCommandLine(std::string_view text)
{
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                // Inside quotes a doubled quote stands for one literal quote; the extra step of i
                // keeps the second from closing the quoted part.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    current += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inArg) {
                args.push_back(std::move(current));
                current.clear();
                inArg = false;
            }
        } else if (c == '"') {
            quoted = true;
            // Marks an argument as begun even if nothing follows inside the quotes, so "" yields
            // an empty argument instead of vanishing.
            inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    // Stores the last argument, which has no blank after it. A quote left open runs to the end of
    // the text and is kept here too.
    if (inArg) {
        args.push_back(std::move(current));
    }
    return args;
}

std::string CWorkspaceRegistry::ProgramOfValueName(std::string_view valueName)
{
    // Cuts at the last slash, so a program name may itself contain one. Without a slash the result
    // is empty, which LaunchWorkspace skips.
    size_t slash = valueName.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    std::string program(valueName.substr(0, slash));
    // TWCharts.EXE/2 gives TWCharts. Only the copied tail is lowered, so the program keeps its own
    // letter case, and a bare ".exe" stays whole instead of becoming empty.
    if (program.size() > 4) {
        std::string tail = program.substr(program.size() - 4);
        for (char& c : tail) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        if (tail == ".exe") {
            program.resize(program.size() - 4);
        }
    }
    return program;
}

} // namespace tw
