/*
 * Fetches a program over HTTP, checks it against a hash kept in the registry and starts it.
 * RunAccountVerification asks a setup page for version and file name, downloads when the noted
 * version differs, hashes the kept file and spawns it; a step that fails ends the run with false.
 * The worker class puts such runs on a thread of its own, with a single job slot guarded by a
 * mutex. CAccountVerificationRuns makes that worker on first use, and each job builds a fresh
 * CAccountVerification, so the folder and the registry values are what carries over between runs.
 */
#include "twconnect_exe/shell/AccountVerification.h"

#include "common/RegValue.h"
#include "platform/HttpClient.h"
#include "platform/ProgramLauncher.h"
#include "platform/Registry.h"
#include "platform/UserFile.h"
#include "platform/UserPaths.h"
#include "twconnect_exe/shell/MessageBox.h"
#include "common/VersionText.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw {

namespace {

constexpr const char* kSetupPath = "/trader/kpr_config.cfm";
constexpr const char* kDownloadPath = "/downloads/download_file.cfm?type=kpr";
constexpr const char* kStartupKey = "Software\\Korvex\\Tidewell\\Startup";

// The vendor's web host expects these browser-like request headers.
const std::vector<std::string> kSetupHeaders = {
    "Accept: */*\r\n",
    "Accept-Language: en-us\r\n",
    "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0; QQPinyin 730; .NET CLR 1.1.4322; "
    ".NET CLR 2.0.50727; .NET CLR 3.0.4506.2152; .NET CLR 3.5.30729; InfoPath.2; CIBA; MS-RTC LM 8)\r\n",
    "Accept-Encoding: gzip, deflate\r\n",
    "Proxy-Connection: Keep-Alive\r\n",
};
const std::vector<std::string> kDownloadHeaders = {
    "Accept: */*\r\n",
    "Content-Type: application/x-www-form-urlencoded\r\n",
    "Proxy-Connection: Keep-Alive\r\n",
    "Pragma: no-cache\r\n",
};
constexpr const char* kDownloadAgent =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0; .NET CLR 1.1.4322; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.4506.2152; .NET CLR 3.5.30729; InfoPath.2; CIBA; MS-RTC LM 8)";

// A SHA-256 is 32 bytes, so its hexadecimal text has exactly 64 digits; a shorter or longer text
// is refused before its characters are looked at.
bool IsHex64(std::string_view text)
{
    if (text.size() != 64) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// Changes ASCII letters alone, whatever the locale. The setting needs this because FileSha256
// writes lower-case digits and the run compares the two texts exactly.
std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool IsWebAddress(std::string_view url)
{
    return (url.rfind("http://", 0) == 0 && url.size() > 7) || (url.rfind("https://", 0) == 0 && url.size() > 8);
}

// Progress windows are optional; runs without one use this.
class CNoProgress : public IVerificationProgress {
public:
    void ShowText(const std::string&) override {}
    void Hide() override {}
};

} // namespace

// ---- settings ----

std::string CRegExchangeWaiver::ReadEnabled()
{
    CRegKey key;
    // Write access is asked for as well, because a missing value is written back through the same
    // key below.
    if (!key.Open(HKEY_CURRENT_USER, kKeyPath, KEY_READ | KEY_WRITE)) {
        if (key.Create(HKEY_CURRENT_USER, kKeyPath).Ok()) {
            key.SetStringValue("Enabled", "0");
        }
        return "0";
    }
    // Read as into a buffer of 255 characters: the text up to its first zero.
    const RegRead<std::string> enabled = key.ReadString("Enabled", 255);
    if (!enabled) {
        key.SetStringValue("Enabled", "0");
        return "0";
    }
    return std::string(enabled->c_str());
}

std::string CRegExchangeWaiver::ReadExpectedSha256()
{
    CRegKey key;
    if (!key.Create(HKEY_CURRENT_USER, kKeyPath)) {
        return {};
    }
    RegRead<std::string> stored = key.ReadString("ApplicationSHA256");
    if (!stored) {
        key.SetStringValue("ApplicationSHA256", "");
        return {};
    }
    std::string value = std::move(*stored);
    // Trailing blanks go before the length check: 64 digits and one space would count as 65
    // characters and be refused. Leading blanks stay and make the value malformed.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.pop_back();
    }
    // A malformed value is left in the registry as it is and reported as empty, which the run
    // treats like a missing setting.
    return IsHex64(value) ? Lower(value) : std::string();
}

std::string ReadWebServerUrl()
{
    CRegKey key;
    if (!key.Create(HKEY_CURRENT_USER, kStartupKey)) {
        return kDefaultWebServer;
    }
    const RegRead<std::string> stored = key.ReadString("WebServer");
    std::string value = stored.value_or(std::string());
    if (!stored || !IsWebAddress(value) || value.size() > 254 ||
        value.find_first_of(" \t\r\n") != std::string::npos) {
        key.SetStringValue("WebServer", kDefaultWebServer);
        return kDefaultWebServer;
    }
    while (!value.empty() && value.back() == '/') {
        value.pop_back();
    }
    return value;
}

// Reads the whole file into memory, under the same size limit as the download, and hashes it in
// one update. Each failure gives an empty text, which cannot pass as a match because the run
// refuses an empty expected hash beforehand.
std::string FileSha256(const std::string& path)
{
    std::string bytes;
    std::string why;
    if (!ReadUserFile(path, CAccountVerification::kMaxDownloadBytes, bytes, why)) {
        return {};
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
        // Freeing a null context is allowed, so this one branch serves both a failed allocation
        // and a failed start.
        EVP_MD_CTX_free(ctx);
        return {};
    }
    bool ok = EVP_DigestUpdate(ctx, bytes.data(), bytes.size()) == 1;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, digest, &size) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) {
        return {};
    }
    std::string hex;
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < size; ++i) {
        // High half first, two digits a byte: 0xAF gives "af", and the 32 bytes of the digest give
        // 64 digits.
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

// ---- the run ----

CAccountVerification::sSettings CAccountVerification::DefaultSettings()
{
    // The timeouts keep their defaults of 10 and 60 seconds. The folder is just named here; the
    // run creates or checks it before use.
    sSettings s;
    s.webServer = ReadWebServerUrl();
    s.folder = UserRuntimeFolder() + "/verification";
    return s;
}

CAccountVerification::CAccountVerification(sSettings settings) : m_settings(std::move(settings)) {}

// The name is appended to the private folder's path, so a "/" must not get through, nor a name
// such as "..". For example "app-1.2" passes, while "a/b", ".app" and "a..b" fail.
bool CAccountVerification::IsAcceptableName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxNameLength || name.front() == '.') {
        return false;
    }
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return name.find("..") == std::string_view::npos;
}

bool CAccountVerification::FindSetupText(const std::string& body, std::string_view label, std::string& text)
{
    size_t at = body.find(label);
    if (at == std::string::npos) {
        return false;
    }
    at += label.size();
    size_t end = body.find("<br/>", at);
    text = body.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return true;
}

// Each id stays within one element, even with blanks in it: the login "a b" gives "/userID=a b".
// The program's path is not among them; SpawnProgram gets it separately.
std::vector<std::string> CAccountVerification::BuildArguments(const std::string& loginId,
                                                              const std::string& productId, bool fromMenu)
{
    std::vector<std::string> args = {"/userID=" + loginId, "/ProductID=" + productId};
    if (!fromMenu) {
        args.emplace_back("/SILENT");
    }
    return args;
}

// Used where the user should learn that the program was held back: a bad name, no usable hash
// setting, or a wrong hash. Other failures are just logged. The notice runs on the calling thread,
// which is the worker thread for jobs of CAccountVerificationRuns.
void CAccountVerification::Refuse(const std::string& text)
{
    m_log.LogText(LOG_INFORMATION, LOG_STATUS, text);
    if (m_notice) {
        m_notice(text);
    } else {
        ShowMessageBox(m_log, text, MB_OK | MB_ICONWARNING);
    }
}

bool CAccountVerification::RunAccountVerification(const std::string& loginId, const std::string& productId,
                                                  bool fromMenu)
{
    // The test for a positive pid matters: m_lastPid starts at -1, and waitpid with -1 would
    // collect any child of the process, taking its exit status from whoever waits for it.
    if (m_lastPid > 0) {
        ::waitpid(m_lastPid, nullptr, WNOHANG); // the previous run's application, when it has ended
    }
    std::unique_ptr<IVerificationProgress> progress;
    if (fromMenu) {
        progress = m_progressFactory ? m_progressFactory() : nullptr;
    }
    // Covers automatic runs, a missing factory and a factory that returns null, so the steps below
    // can use progress without testing it.
    if (!progress) {
        progress = std::make_unique<CNoProgress>();
    }
    CRegExchangeWaiver waiver;
    // ReadEnabled comes first in the condition, so a missing value is written back in menu runs
    // too. A menu run then goes ahead whatever the setting says.
    if (waiver.ReadEnabled() != "1" && !fromMenu) {
        return false;
    }
    progress->ShowText("Retrieving the setup data of the account verification application...");

    std::string version;
    std::string fileName;
    // The fetch also returns true for a page without the labels, so the two texts must be tested
    // for themselves.
    if (!FetchVerificationSetup(version, fileName) || version.empty() || fileName.empty()) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS,
                  "Account verification: no application version or file name from the web server.");
        return false;
    }
    if (!IsAcceptableName(fileName)) {
        Refuse(fmt::format("The account verification application was not started: the web server named the "
                           "file \"{}\", which is not an acceptable program name.",
                           fileName.substr(0, 200)));
        return false;
    }
    // Checked before the download, so that nothing is fetched which could not be compared. It also
    // keeps an unreadable file, whose hash is empty, from equalling an empty setting.
    const std::string expected = waiver.ReadExpectedSha256();
    if (expected.empty()) {
        Refuse("The account verification application was not started: no valid ApplicationSHA256 setting "
               "to check it against.");
        return false;
    }
    if (!EnsurePrivateFolder(m_settings.folder)) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "Account verification: cannot use the private folder {}.",
                  m_settings.folder);
        return false;
    }
    progress->ShowText("Downloading the account verification application...");
    if (!DownloadVerificationApp(version, fileName, m_settings.folder)) {
        return false;
    }
    const std::string path = m_settings.folder + "/" + fileName;
    const std::string actual = FileSha256(path);
    // The hash is taken in each run that gets here, also when the download was skipped, so a kept
    // copy that was altered or no longer fits the setting is caught. With the file and its note
    // removed, the next run finds no kept copy.
    if (actual != expected) {
        // Whatever this file is, it is not the one that was approved: it goes.
        ::unlink(path.c_str());
        ::unlink((path + ".version").c_str());
        Refuse(fmt::format("The account verification application was not started: its SHA-256 {} does not "
                           "match the ApplicationSHA256 setting.",
                           actual.empty() ? std::string("(unreadable)") : actual));
        return false;
    }
    // The download saves the file with mode 0600; it becomes executable here, after its hash has
    // matched.
    progress->Hide();
    ::chmod(path.c_str(), 0700);
    pid_t pid = -1;
    int rc = SpawnProgram(path, BuildArguments(loginId, productId, fromMenu), m_settings.folder, &pid);
    if (rc != 0) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to start the account verification application. Error:{} {}",
                  rc, std::strerror(rc));
        return false;
    }
    // Kept so that the next run of this object can collect the ended process.
    m_lastPid = pid;
    m_log.Log(LOG_INFORMATION, LOG_STATUS, "Started the account verification application {} version {}.",
              fileName, version);
    return true;
}

bool CAccountVerification::FetchVerificationSetup(std::string& version, std::string& fileName)
{
    // Emptied first, so a failed request cannot leave the texts of an earlier call behind.
    version.clear();
    fileName.clear();
    CHttpClient client(m_settings.webServer + kSetupPath);
    client.SetAdditionalRequestHeaders(kSetupHeaders);
    client.SetTimeouts(std::chrono::milliseconds(m_settings.connectTimeoutMs),
                       std::chrono::milliseconds(m_settings.totalTimeoutMs));
    client.SetMaxBodyBytes(64 * 1024);
    if (!client.SendHttpRequest("GET")) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "Account verification setup request failed. Error:{} {}",
                  client.GetErrorCode(), client.GetErrorText());
        return false;
    }
    if (client.GetStatus() != 200) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "Account verification setup request answered status {}.",
                  client.GetResponseStatusCode());
        return false;
    }
    const std::string& body = client.GetResponseContent();
    // A missing label is logged with the page but does not fail the call; the other label is still
    // looked for, and the caller refuses the empty text.
    if (!FindSetupText(body, "Version:", version)) {
        m_log.LogText(LOG_INFORMATION, LOG_STATUS, "Account verification setup page has no version.");
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "HTMLdata returned:\n{}\n", body);
    }
    if (!FindSetupText(body, "Name:", fileName)) {
        m_log.LogText(LOG_INFORMATION, LOG_STATUS, "Account verification setup page has no file name.");
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "HTMLdata returned:\n{}\n", body);
    }
    return true;
}

std::string CAccountVerification::InstalledVersion(const std::string& path)
{
    // The version of the copy kept here is noted beside it when it is saved.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return kUnknownVersion;
    }
    std::string text;
    std::string why;
    if (!ReadUserFile(path + ".version", 4096, text, why)) {
        return kUnknownVersion;
    }
    // The note holds the version and a line end, as DownloadVerificationApp writes it; without a
    // line end the whole text is taken.
    const std::string version = text.substr(0, text.find('\n'));
    if (version.empty() || version.size() > 64) {
        return kUnknownVersion;
    }
    return version;
}

bool CAccountVerification::DownloadVerificationApp(const std::string& version, const std::string& fileName,
                                                   const std::string& folder)
{
    if (!IsAcceptableName(fileName)) {
        return false;
    }
    const std::string path = folder + "/" + fileName;
    // Any difference leads to a download, also when the server names a lower version than the one
    // kept.
    if (CompareVersionText(version, InstalledVersion(path)) == 0) {
        return true;
    }
    CHttpClient client(m_settings.webServer + kDownloadPath);
    client.SetUserAgent(kDownloadAgent);
    client.SetAdditionalRequestHeaders(kDownloadHeaders);
    client.SetTimeouts(std::chrono::milliseconds(m_settings.connectTimeoutMs),
                       std::chrono::milliseconds(m_settings.totalTimeoutMs));
    client.SetMaxBodyBytes(kMaxDownloadBytes);
    if (!client.SendHttpRequest("GET")) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "Account verification download failed. Error:{} {}",
                  client.GetErrorCode(), client.GetErrorText());
        return false;
    }
    if (client.GetStatus() != 200) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "Account verification download answered status {}.",
                  client.GetResponseStatusCode());
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "ResponceContent returned:\n{}\n",
                  client.GetResponseContent().substr(0, 4096));
        return false;
    }
    ::unlink((path + ".version").c_str());
    // The old note is gone before the new file is written, so a save that breaks off cannot leave
    // a partial file marked with a version.
    if (!client.SaveResponseToFile(path, 0600)) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "Unable to save the account verification application. Error:{} {}",
                  errno, path);
        return false;
    }
    std::string why;
    // Without a note the saved program can still be used, so this does not fail the call; the next
    // run takes its version as unknown.
    if (!WriteUserFile(path + ".version", version + "\n", false, why, 0600)) {
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "Account verification: {}", why);
    }
    return true;
}

// ---- the worker ----

CAccountVerificationWorker::CAccountVerificationWorker(Job job) : m_job(std::move(job))
{
    // Started in the constructor's body, when the mutex, the signal and the flags that Run uses
    // have been initialized.
    m_thread = std::thread([this] { Run(); });
}

CAccountVerificationWorker::~CAccountVerificationWorker()
{
    {
        // The flag is set under the lock so that Run cannot miss the signal between testing its
        // condition and going to sleep. A job that was accepted but not yet begun is given up.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_signal.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool CAccountVerificationWorker::Request(int mode, std::string loginId, std::string productId)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The slot counts as taken from the request until its job has returned, which is what
        // drops requests made during a run.
        if (m_set || m_stop) {
            return false;
        }
        m_set = true;
        m_mode = mode;
        m_login = std::move(loginId);
        m_product = std::move(productId);
    }
    m_signal.notify_all();
    return true;
}

bool CAccountVerificationWorker::Busy() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

void CAccountVerificationWorker::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The condition covers wake-ups without a signal, and a request made before the thread
        // first came here.
        m_signal.wait(lock, [this] { return m_set || m_stop; });
        if (m_stop) {
            return;
        }
        // Copied so the job can run without the lock; otherwise Request and Busy would block their
        // callers for a whole download.
        int mode = m_mode;
        std::string login = m_login;
        std::string product = m_product;
        lock.unlock();
        if (m_job) {
            m_job(mode, login, product);
        }
        lock.lock();
        m_set = false; // requests made meanwhile were dropped
    }
}

// The progress factory is copied when the worker is made, so it has to be set before the first
// request. Nothing here is locked: calls on this object belong on one thread.
CAccountVerificationWorker& CAccountVerificationRuns::Worker()
{
    if (!m_worker) {
        m_worker = std::make_unique<CAccountVerificationWorker>(
            [progress = m_progress](int mode, const std::string& loginId, const std::string& productId) {
                if (mode != 0 && mode != 1) {
                    return;
                }
                // Settings are read anew for each job, on the worker thread, so a changed web
                // server address takes effect with the next run.
                CAccountVerification verification(CAccountVerification::DefaultSettings());
                verification.SetProgressFactory(progress);
                verification.RunAccountVerification(loginId, productId, mode == 1);
            });
    }
    return *m_worker;
}

void CAccountVerificationRuns::RequestAutomatic(const std::string& loginId, const std::string& productId)
{
    if (m_automaticRequested) {
        return;
    }
    // Marked before the request and whatever its result: if a menu run holds the worker at that
    // moment, the automatic run is dropped and not asked for again.
    m_automaticRequested = true;
    Worker().Request(0, loginId, productId);
}

bool CAccountVerificationRuns::RequestFromMenu(const std::string& loginId, const std::string& productId)
{
    return Worker().Request(1, loginId, productId);
}

} // namespace tw
