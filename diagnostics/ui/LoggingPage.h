// CLoggingPage: the "Logging" page: which categories twconnect logs and
// where its log folder is. "Save Changes" hands the chosen categories to the
// running twconnect ("S,SET LOG LEVELS" on a short Level1 connection) and
// stores the mask ("LogLevel") and a changed folder ("LogPath") for its
// next start; "Open Logfile" opens twconnect's log file in the desktop's
// default program. UI thread only.
#pragma once

#include "diagnostics/engine/LoggingSettings.h"
#include "platform/ui/PropertySheet.h"

#include <array>
#include <string>

namespace tw::diagnostics {

class CLoggingPage : public CPropertyPage {
public:
    enum ControlId {
        kIdOpenLogFile = 1041,
        kIdFolder = 1060,
        kIdBrowse = 1061,
        kIdAllLogging = 1022,
        kIdSave = 1036,
        kIdPlaceholder = 1059,
    };
    // The category boxes' ids, in the order of kLogCategories.
    static constexpr std::array<int, kLogCategoryCount> kCategoryIds = {1027, 1024, 1026, 1023, 1032, 1030,
                                                                        1031, 1029, 1035, 1033, 1034, 1057};
    // The group boxes' ids, in the order of LogGroups().
    static constexpr std::array<int, 6> kGroupIds = {1047, 1042, 1043, 1044, 1045, 1046};

    CLoggingPage();
    ~CLoggingPage() override;

    // The last command sent by Save Changes (for the record).
    const std::string& LastCommand() const { return m_lastCommand; }
    // Whether twconnect answered it ("S,CURRENT LOG LEVELS").
    bool LastCommandAnswered() const { return m_lastAnswered; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;

private:
    void OnAllLoggingClicked();
    void OnGroupClicked(size_t group);
    void SaveChanges();
    void OpenLogFile();
    void Browse();
    LogChecks Checks() const;

    std::string m_lastCommand;
    bool m_lastAnswered = false;
};

} // namespace tw::diagnostics
