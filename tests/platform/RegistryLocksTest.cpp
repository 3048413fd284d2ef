// Programs sharing the settings store while others start and end: every
// thread's connection keeps its locks for as long as its process uses the
// store, so a program that ends never checkpoints and removes the WAL under
// another that still writes, and nothing written is lost.
#include "platform/Registry.h"
#include "tests/support/RegReadInto.h"
#include "tests/platform/RegistryProcessRig.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <iostream>
#include <latch>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using namespace tw;
using namespace regtest;
using namespace std::chrono_literals;

namespace {

constexpr const char* kLocksKey = "Software\\RegistryLocks";
constexpr int kBatch = 25;

// Writes prefix<i> = "<i>" for i below kBatch; the number of failed writes.
int WriteBatch(const std::string& prefix)
{
    CRegKey key;
    if (!key.Create(HKEY_CURRENT_USER, kLocksKey)) {
        return kBatch;
    }
    int failed = 0;
    for (int i = 0; i < kBatch; ++i) {
        failed += !key.SetStringValue(prefix + std::to_string(i), std::to_string(i)) ? 1 : 0;
    }
    return failed + (FinishRegistrySaves(std::chrono::seconds(30)) ? 0 : 1);
}

// A thread that writes the batches it is given, one after another.
class BatchWriter {
public:
    BatchWriter() : m_thread([this] { Run(); }) {}
    ~BatchWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    void Write(const std::string& prefix)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(prefix);
        }
        m_changed.notify_all();
    }
    // Waits until every batch given is written; the failed writes so far.
    int Wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_jobs.empty() && !m_busy; });
        return m_failed;
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_changed.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                return;
            }
            const std::string prefix = m_jobs.front();
            m_busy = true;
            lock.unlock();
            const int failed = WriteBatch(prefix);
            lock.lock();
            m_failed += failed;
            m_jobs.pop_front();
            m_busy = false;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    int m_failed = 0;
    std::thread m_thread;
};

// The first program: one thread writes, then a second thread opens its own
// connection and writes, then the main thread commits a transaction; told by
// the test, both threads write again.
int FirstProgram(Channel& channel)
{
    BatchWriter one;
    BatchWriter two;
    one.Write("First1_");
    int failed = one.Wait();
    two.Write("First2_");
    failed += two.Wait();
    // A transaction opens a connection of its own, kept with the object.
    CRegTransaction transaction;
    CRegKey transacted(&transaction);
    const bool committed = transaction.Begin().Ok() &&
                           transacted.Create(HKEY_CURRENT_USER, kLocksKey).Ok() &&
                           transacted.SetStringValue("Transacted", "yes").Ok() &&
                           transaction.Commit().Ok();
    failed += committed ? 0 : 1;
    channel.ToParent('1');
    if (channel.FromParent() != '2') {
        return 10;
    }
    one.Write("Again1_");
    two.Write("Again2_");
    failed += one.Wait() + two.Wait();
    // Both connections are open while the test looks at this process.
    channel.ToParent('2');
    if (channel.FromParent() != 'q') {
        return 11;
    }
    return failed == 0 ? 0 : 12;
}

// "ok" from SQLite's full check of the store, else what it found.
std::string IntegrityCheck()
{
    sqlite3* db = nullptr;
    std::string answer;
    if (sqlite3_open_v2(RegistryDatabasePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open";
    }
    const auto collect = [](void* out, int, char** values, char**) {
        auto& text = *static_cast<std::string*>(out);
        text += (text.empty() ? "" : "; ") + std::string(values[0] != nullptr ? values[0] : "");
        return 0;
    };
    if (sqlite3_exec(db, "PRAGMA integrity_check", collect, &answer, nullptr) != SQLITE_OK) {
        answer += sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return answer;
}

TEST(RegistryLocks, AProgramEndingWhileAnotherWritesFromTwoThreadsAndATransactionLosesNothing)
{
    // This process stays out of the store until the end: only the programs
    // below use it meanwhile.
    Channel channel;
    const pid_t first = Spawn([&] { return FirstProgram(channel); }, true);
    ASSERT_EQ(channel.FromChild(), '1');
    for (int run = 0; run < 3; ++run) {
        const pid_t other = Spawn([run] { return WriteBatch("Other" + std::to_string(run) + "_"); }, true);
        ASSERT_EQ(WaitChild(other), 0) << "run " << run;
    }
    ASSERT_TRUE(channel.ToChild('2'));
    ASSERT_EQ(channel.FromChild(), '2');
    EXPECT_EQ(DeletedStoreFiles(first), "");
    ASSERT_TRUE(channel.ToChild('q'));
    ASSERT_EQ(WaitChild(first), 0);

    // A process that had no part in it reads every value back.
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kLocksKey, KEY_READ), RegFault::None);
    for (const char* prefix : {"First1_", "First2_", "Other0_", "Other1_", "Other2_", "Again1_", "Again2_"}) {
        for (int i = 0; i < kBatch; ++i) {
            std::string text;
            EXPECT_EQ(tw::test::ReadInto(key.ReadString(prefix + std::to_string(i)), text), RegFault::None) << prefix << i;
            EXPECT_EQ(text, std::to_string(i)) << prefix << i;
        }
    }
    std::string text;
    EXPECT_EQ(tw::test::ReadInto(key.ReadString("Transacted"), text), RegFault::None);
    EXPECT_EQ(text, "yes");
    EXPECT_EQ(IntegrityCheck(), "ok");
}

// ---- many programs at once ----

constexpr const char* kStressKey = "Software\\RegistryStress";
constexpr int kStressPrograms = 8;
constexpr int kStressThreads = 4;
constexpr int kSharedValues = 8;
constexpr auto kStressTime = 20s;
constexpr auto kChurnPeriod = 100ms;
constexpr auto kWriterPause = 20ms;

std::string SharedName(uint64_t n)
{
    return "Shared" + std::to_string(n % kSharedValues);
}

// What one writing thread last wrote, and how its calls went.
struct sWriterRecord {
    std::string own;
    std::map<std::string, std::string> shared;
    int failures = 0;
    int misreads = 0;
};

// A program of kStressThreads threads, each writing its own value and the
// shared ones in turn and reading back, until the deadline. Reports on fd:
// "own <name> <value>", "shared <name> <value>", "failures <n>",
// "misreads <n>" and "deleted <what>" lines.
int StressProgram(int program, std::chrono::steady_clock::time_point deadline, int fd)
{
    std::vector<sWriterRecord> records(kStressThreads);
    std::latch written(kStressThreads);
    std::latch looked(1);
    std::vector<std::thread> threads;
    // As in a program, the threads come one after another: each starts once
    // the one before has its connection open and in use.
    for (int t = 0; t < kStressThreads; ++t) {
        std::latch opened(1);
        threads.emplace_back([&, t] {
            sWriterRecord& record = records[t];
            const std::string own = "P" + std::to_string(program) + "T" + std::to_string(t);
            CRegKey key;
            if (!key.Create(HKEY_CURRENT_USER, kStressKey)) {
                ++record.failures;
            }
            opened.count_down();
            for (uint64_t n = 0; key.IsOpen() && std::chrono::steady_clock::now() < deadline; ++n) {
                const std::string value = std::to_string(n);
                if (key.SetStringValue(own, value).Ok()) {
                    record.own = value;
                } else {
                    ++record.failures;
                }
                const std::string shared = own + "." + value;
                if (key.SetStringValue(SharedName(n), shared).Ok()) {
                    record.shared[SharedName(n)] = shared;
                } else {
                    ++record.failures;
                }
                std::string back;
                if (!tw::test::ReadInto(key.ReadString(own), back) || back != record.own) {
                    ++record.misreads;
                }
                const RegResult read = tw::test::ReadInto(key.ReadString(SharedName(n + 1)), back);
                if (read != RegFault::None && read != RegFault::NotFound) {
                    ++record.misreads;
                }
                // Programs write settings now and then, not back to back: the
                // short programs then often start and end on their own, the
                // moment a fault of the locks would show.
                std::this_thread::sleep_for(kWriterPause);
            }
            written.count_down();
            looked.wait();
        });
        opened.wait();
    }
    written.wait();
    // A program's end gives what it had to keep (the store busy with the
    // others for more than a moment) its last chance, as the programs do.
    if (!FinishRegistrySaves(std::chrono::seconds(30))) {
        ++records[0].failures;
    }
    // Every thread's connection is still open here.
    const std::string deleted = DeletedStoreFiles(::getpid());
    looked.count_down();
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::ostringstream report;
    for (int t = 0; t < kStressThreads; ++t) {
        const sWriterRecord& record = records[t];
        report << "own P" << program << "T" << t << " " << record.own << "\n";
        for (const auto& [name, value] : record.shared) {
            report << "shared " << name << " " << value << "\n";
        }
        report << "failures " << record.failures << "\nmisreads " << record.misreads << "\n";
    }
    std::istringstream deletedLines(deleted);
    for (std::string line; std::getline(deletedLines, line);) {
        report << "deleted " << line << "\n";
    }
    const std::string text = report.str();
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
}

// A program that starts, writes and reads a little, and ends.
int ShortProgram(uint32_t n)
{
    CRegKey key;
    std::string text;
    const bool ok = key.Create(HKEY_CURRENT_USER, kStressKey).Ok() &&
                    key.SetDWORDValue("Short", n).Ok() &&
                    tw::test::ReadInto(key.ReadString(SharedName(n)), text) != RegFault::Busy;
    return ok && FinishRegistrySaves(std::chrono::seconds(30)) ? 0 : 1;
}

// Starts a short program at each period's tick until the deadline, each
// once the one before has ended: every one ends while no other short
// program has the store open, the moment a lock dropped by a writer would
// let it remove the WAL. Reports "started <n> failed <n>" on fd.
int ShortProgramLauncher(std::chrono::milliseconds period, std::chrono::steady_clock::time_point deadline, int fd)
{
    int started = 0;
    int failed = 0;
    for (auto next = std::chrono::steady_clock::now(); next < deadline; next += period) {
        std::this_thread::sleep_until(next);
        const uint32_t n = static_cast<uint32_t>(started++);
        failed += WaitChild(Spawn([n] { return ShortProgram(n); }, true)) == 0 ? 0 : 1;
        // A program that took longer than a period is followed at once.
        next = std::max(next, std::chrono::steady_clock::now() - period);
    }
    const std::string text = "started " + std::to_string(started) + " failed " + std::to_string(failed) + "\n";
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// A child started with its report pipe: the pid and the pipe's read end.
std::pair<pid_t, int> SpawnReporting(const std::function<int(int)>& body)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return {-1, -1};
    }
    const pid_t pid = Spawn(
        [&] {
            ::close(fds[0]);
            return body(fds[1]);
        },
        true);
    ::close(fds[1]);
    return {pid, fds[0]};
}

// The report of a child, read to its end, then the child's exit code.
std::string Report(std::pair<pid_t, int> child, int& exitCode)
{
    const std::string text = ReadAll(child.second);
    ::close(child.second);
    exitCode = WaitChild(child.first);
    return text;
}

TEST(RegistryStress, ProgramsWritingFromManyThreadsWhileOthersStartAndEndLoseNothing)
{
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + kStressTime;
    std::vector<std::pair<pid_t, int>> writers;
    for (int p = 0; p < kStressPrograms; ++p) {
        writers.push_back(SpawnReporting([&, p](int fd) { return StressProgram(p, deadline, fd); }));
        ASSERT_GT(writers.back().first, 0);
    }
    int started = 0;
    {
        const auto launcher = SpawnReporting([&](int fd) { return ShortProgramLauncher(kChurnPeriod, deadline, fd); });
        ASSERT_GT(launcher.first, 0);
        int code = -1;
        int failed = -1;
        const std::string text = Report(launcher, code);
        EXPECT_EQ(code, 0);
        ASSERT_EQ(std::sscanf(text.c_str(), "started %d failed %d", &started, &failed), 2) << text;
        EXPECT_EQ(failed, 0) << "of " << started << " short programs";
    }
    EXPECT_GT(started, 0);
    std::cout << "short programs started and ended: " << started << "\n";

    std::map<std::string, std::string> own;
    std::map<std::string, std::set<std::string>> lastShared;
    for (int p = 0; p < kStressPrograms; ++p) {
        int code = -1;
        const std::string report = Report(writers[p], code);
        EXPECT_EQ(code, 0) << "program " << p;
        std::istringstream lines(report);
        for (std::string kind, name, value; lines >> kind;) {
            if (kind == "own" && lines >> name >> value) {
                own[name] = value;
            } else if (kind == "shared" && lines >> name >> value) {
                lastShared[name].insert(value);
            } else if ((kind == "failures" || kind == "misreads") && lines >> value) {
                EXPECT_EQ(value, "0") << kind << " in program " << p;
            } else {
                std::getline(lines, value);
                ADD_FAILURE() << "program " << p << ": " << kind << value;
            }
        }
    }

    // A process that had no part in it reads back what each thread wrote
    // last; each shared value is the last one some thread wrote to it.
    ASSERT_EQ(own.size(), static_cast<size_t>(kStressPrograms * kStressThreads));
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, kStressKey, KEY_READ), RegFault::None);
    for (const auto& [name, value] : own) {
        std::string text;
        EXPECT_EQ(tw::test::ReadInto(key.ReadString(name), text), RegFault::None) << name;
        EXPECT_EQ(text, value) << name;
    }
    ASSERT_EQ(lastShared.size(), static_cast<size_t>(kSharedValues));
    for (const auto& [name, candidates] : lastShared) {
        std::string text;
        EXPECT_EQ(tw::test::ReadInto(key.ReadString(name), text), RegFault::None) << name;
        EXPECT_TRUE(candidates.contains(text)) << name << " = " << text;
    }
    EXPECT_EQ(IntegrityCheck(), "ok");
}

} // namespace
