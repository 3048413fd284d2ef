// Folder settings kept in the registry: CKorvexRegBase knows the user's local
// application-data folder and the suite's default folder below it;
// CLoggingReg gives the folder of the log files (Startup value "LogPath"),
// CWatchlistReg the folder of saved watchlists ("My Watchlists").
//
// The getters read the registry on every call, write the value in use back
// (so the registry always shows it) and create the folder when missing; none
// of them reports failure. Folders are POSIX paths; a folder returned by
// GetLogPath or GetFolder is usable as a prefix once a "/" is ensured.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// Creates folder and its missing parents (mode 0700 for the levels created,
// by MakeFolder). True when the folder exists afterwards, whoever owns it;
// levels already made stay on failure.
bool CreateDirectoryTree(const std::string& folder);

// The user's local application-data folder: $TIDEWELL_HOME when set, so that
// everything of one installation (and of one test) stays together; else
// $XDG_DATA_HOME, else ~/.local/share.
std::string LocalAppDataFolder();

class CKorvexRegBase {
public:
    // Fills both folders.
    CKorvexRegBase();
    virtual ~CKorvexRegBase() = default;

    const std::string& AppDataFolder() const { return m_appDataFolder; }
    // The application-data folder followed by "/Korvex".
    const std::string& DefaultFolder() const { return m_defaultFolder; }

    // Creates the default folder followed by subFolder, then reads the value
    // path with that folder as its default.
    std::string GetFolderSetting(std::string_view valuePath, std::string_view subFolder);

protected:
    std::string m_appDataFolder;
    std::string m_defaultFolder;
};

class CLoggingReg : public CKorvexRegBase {
public:
    static constexpr std::string_view kLogPathValue = "Software\\Korvex\\Tidewell\\Startup\\LogPath";

    // "LogPath", the default folder when missing or empty; written back and
    // created on every call.
    std::string GetLogPath();
};

class CWatchlistReg : public CKorvexRegBase {
public:
    static constexpr std::string_view kFolderValue =
        "Software\\Korvex\\Tidewell\\DisplayApps\\Watchlist\\Application Settings\\My Watchlists";

    // "My Watchlists" without surrounding white space and ending in "/" (the
    // default folder when missing or blank); written back on every call.
    std::string GetFolder();
};

} // namespace tw
