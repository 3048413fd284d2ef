// What another user, or a mistake, can leave where a program keeps its
// files: links, FIFOs, folders of another user or open to everyone. The
// cases that need another user's files are made with chown, so only a test
// run as root has them (CI runs as root).
#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace twtest {

inline constexpr uid_t kNobody = 65534;

// The lines of the process's default logger while the object lives.
class DefaultLogLines {
public:
    DefaultLogLines() : m_sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(512))
    {
        m_sink->set_pattern("%v");
        m_previous = spdlog::default_logger();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("planted-files", m_sink));
    }
    ~DefaultLogLines()
    {
        if (m_previous) {
            spdlog::set_default_logger(m_previous);
        }
    }
    DefaultLogLines(const DefaultLogLines&) = delete;
    DefaultLogLines& operator=(const DefaultLogLines&) = delete;

    // The lines that hold text.
    std::vector<std::string> With(const std::string& text) const
    {
        std::vector<std::string> lines = m_sink->last_formatted();
        std::erase_if(lines, [&](const std::string& line) { return line.find(text) == std::string::npos; });
        return lines;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> m_sink;
    std::shared_ptr<spdlog::logger> m_previous;
};

// One way a log folder can be other than a private folder of this user.
struct sPlantedLogFolder {
    std::string name;
    std::string logFolder; // what the log path setting names
    std::string watched;   // a folder whose files must stay as they are
    std::string refused;   // the path the one refusal line names
};

// Makes the cases under base for a log file called fileName; those that
// need another user's files only when running as root.
inline std::vector<sPlantedLogFolder> PlantLogFolders(const std::string& base, const std::string& fileName)
{
    namespace fs = std::filesystem;
    std::vector<sPlantedLogFolder> cases;
    auto theirFile = [&](const std::string& folder, uid_t owner) {
        const std::string path = folder + "/" + fileName;
        std::ofstream(path) << "their own lines\n";
        ::chmod(path.c_str(), 0644);
        (void)::chown(path.c_str(), owner, owner);
    };
    fs::create_directories(base);
    if (::geteuid() == 0) {
        // A link to another user's folder that everyone may write, holding
        // that user's file of the log's name.
        const std::string theirs = base + "/theirs";
        fs::create_directory(theirs);
        theirFile(theirs, kNobody);
        ::chmod(theirs.c_str(), 0777);
        (void)::chown(theirs.c_str(), kNobody, kNobody);
        fs::create_directory_symlink(theirs, base + "/linked");
        cases.push_back({"a link to another user's open folder", base + "/linked", theirs, base + "/linked"});
        // A folder of this user's own inside that one: its owner could swap
        // it for another at any time.
        const std::string inside = theirs + "/mine";
        fs::create_directory(inside);
        ::chmod(inside.c_str(), 0700);
        theirFile(inside, ::getuid());
        cases.push_back({"a folder of this user in another user's open folder", base + "/linked/mine", inside,
                         base + "/linked/mine"});
        // Another user's folder, closed to others.
        const std::string foreign = base + "/foreign";
        fs::create_directory(foreign);
        theirFile(foreign, kNobody);
        ::chmod(foreign.c_str(), 0755);
        (void)::chown(foreign.c_str(), kNobody, kNobody);
        cases.push_back({"another user's folder", foreign, foreign, foreign});
    }
    // A folder of this user that everyone may write.
    const std::string open = base + "/open";
    fs::create_directory(open);
    theirFile(open, ::getuid());
    ::chmod(open.c_str(), 0777);
    cases.push_back({"a folder everyone may write", open, open, open});
    // A private folder where the log's name is a link to a file elsewhere.
    const std::string target = base + "/target";
    const std::string own = base + "/own";
    fs::create_directory(target);
    fs::create_directory(own);
    ::chmod(target.c_str(), 0700);
    ::chmod(own.c_str(), 0700);
    theirFile(target, ::getuid());
    fs::create_symlink(target + "/" + fileName, own + "/" + fileName);
    cases.push_back({"a link at the log's name", own, target, own + "/" + fileName});
    return cases;
}

// Names, owners, modes and contents of the files in folder, sorted: equal
// snapshots mean nothing was written there.
inline std::string Snapshot(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> entries;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        entries.push_back(entry.path().filename().string() + " " + std::to_string(st.st_uid) + " " +
                          std::to_string(st.st_mode & 07777) + " " + text.str());
    }
    std::sort(entries.begin(), entries.end());
    std::string all;
    for (const std::string& entry : entries) {
        all += entry + "\n";
    }
    return all;
}

} // namespace twtest
