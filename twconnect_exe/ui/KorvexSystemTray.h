// CKorvexSystemTray: the connection manager's tray icon. It shows the
// data-queue state in its picture (149 normal, 150 light, 151 heavy
// queueing; drawn here), carries the program's balloons and opens menu 129
// (BuildTrayMenu) on a right click, customised before every display: the
// usage-statistics, "Autoconnect" and "Data Queue Monitoring" check marks,
// and the "&Load Workspace" and "&Delete Workspace" popups from the saved
// workspaces (at most 100; ids 32000 + n and 32100 + n).
//
// A click on a balloon acts by the balloon's callback number: the version
// notice (32868) opens the download page, a data-queue alert (32869, 32870)
// starts the diagnostics program with "-type 5"; others do nothing special.
// What it starts and reads comes in through sActions, so the tray itself
// neither launches nor reads the registry's workspaces.
//
// UI thread only; the actions must stay valid while it lives.
#pragma once

#include "platform/ui/SystemTray.h"

#include <string>
#include <vector>

namespace tw {

class CKorvexSystemTray : public CSystemTray {
public:
    static constexpr uint32_t kIconId = 129;
    static constexpr uint32_t kVersionBalloon = 32868;
    static constexpr uint32_t kLightBalloon = 32869;
    static constexpr uint32_t kHeavyBalloon = 32870;
    static constexpr const char* kDiagnostics = "Diagnostics";
    static constexpr const char* kTooltip = "Tidewell Connection Manager";

    struct sActions {
        // Starts a sibling program; 0 or an error number.
        std::function<int(const std::string& program, const std::vector<std::string>& args)> launch;
        // Opens the support download page; 0 or an error number.
        std::function<int()> openDownloadPage;
        std::function<std::vector<std::string>()> workspaceNames;
        std::function<bool()> reportsAnonymously;
        // The web site's name, shown in the "&Support" popup.
        std::string webSiteName = "Tidewell";
    };

    explicit CKorvexSystemTray(sActions actions);

    // Menu resource 129, before customisation.
    static CMenu BuildTrayMenu(const std::string& webSiteName);
    // The pictures 149, 150 and 151; an empty picture for any other id.
    static QIcon LoadTrayIcon(uint32_t resourceId);

    // What a click on the balloon with this callback number does.
    void OnBalloonClick(uint32_t callbackMessage);

protected:
    void CustomizeMenu(CMenu& menu) override;

private:
    sActions m_actions;
};

} // namespace tw
