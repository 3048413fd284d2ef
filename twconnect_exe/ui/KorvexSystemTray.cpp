/*
 * Supplies what the tray shows and does: a static menu tree, a picture drawn per icon number, and
 * the reactions to balloon clicks. The menu tree is fixed, and CustomizeMenu later adds what
 * depends on the settings and the saved workspaces, finding its place by item number. Launching
 * and reading workspaces go through the callbacks in m_actions, any of which may be empty.
 */
#include "twconnect_exe/ui/KorvexSystemTray.h"

#include "common/LogMux.h"
#include "twconnect_exe/shell/MessageBox.h"
#include "twconnect_exe/shell/StartupReg.h"

#include <QPainter>
#include <QPixmap>

#include <fmt/format.h>

namespace tw {

namespace {

// A workspace name as a menu text: its ampersands are shown, not taken as mnemonics.
std::string MenuText(const std::string& name)
{
    // Each "&" is doubled, so "R&D" becomes "R&&D" and the menu shows "R&D" instead of underlining
    // the D.
    std::string text;
    for (char c : name) {
        text += c;
        if (c == '&') {
            text += '&';
        }
    }
    return text;
}

} // namespace

CKorvexSystemTray::CKorvexSystemTray(sActions actions) : m_actions(std::move(actions))
{
}

CMenu CKorvexSystemTray::BuildTrayMenu(const std::string& webSiteName)
{
    // Submenus are filled before they are moved into their parent; after std::move the local menu
    // must not be appended to. The tree therefore grows from the innermost popup outwards.
    CMenu workspaces;
    workspaces.AppendItem("&Save Current As...", 32808);
    CMenu apps;
    apps.AppendPopup("Wo&rkspaces", std::move(workspaces));
    apps.AppendItem("&Zuvu", 32801);
    apps.AppendItem("Market &Depth", 32802);
    apps.AppendItem("&Option Chains", 32803);
    apps.AppendItem("&Charts", 32804);
    apps.AppendItem("&SnapQuote", 32800);
    apps.AppendItem("&Time && Sales", 32805);
    apps.AppendItem("&Watchlist", 32806);
    apps.AppendItem("&Market Scans", 32827);

    CMenu usage;
    usage.AppendItem("Report Statistics with &loginID", 32790);
    usage.AppendItem("Report Statistics &anonymously", 32791);
    CMenu configuration;
    configuration.AppendItem("&Account Verification", 32792);
    configuration.AppendPopup("&Usage Statistics", std::move(usage));
    configuration.AppendItem("Autoconnect", 32812);
    configuration.AppendItem("Data Queue Monitoring", 32813);

    CMenu site;
    site.AppendItem("&Homepage", 32824);
    site.AppendItem("&Downloads", 32825);
    site.AppendItem("&Contact Us", 32826);
    CMenu support;
    // The site name goes in as it is, without MenuText, so an "&" in it would act as a mnemonic
    // mark.
    support.AppendPopup(webSiteName + " (opens browser)", std::move(site));
    support.AppendItem("Launch &Diagnostics", 32787);
    support.AppendItem("Open &Tidewell Directory", 32788);
    support.AppendItem("Open Tidewell &Log Directory", 32798);

    CMenu menu;
    menu.AppendItem("Star&t Feed", 32771);
    menu.AppendItem("Sto&p Feed", 32772);
    menu.AppendSeparator();
    menu.AppendPopup("&Display Apps", std::move(apps));
    menu.AppendPopup("&Configuration", std::move(configuration));
    menu.AppendPopup("&Support", std::move(support));
    menu.AppendSeparator();
    menu.AppendItem("&Feed Stats", 32773);
    menu.AppendSeparator();
    menu.AppendItem("E&xit", 32774);
    return menu;
}

QIcon CKorvexSystemTray::LoadTrayIcon(uint32_t resourceId)
{
    QColor colour;
    switch (resourceId) {
    case 149:
        colour = QColor(20, 130, 190); // normal
        break;
    case 150:
        colour = QColor(230, 170, 20); // light queueing
        break;
    case 151:
        colour = QColor(200, 40, 30); // heavy queueing, operation alert
        break;
    default:
        // The null icon for an unknown number lets a caller test it with isNull().
        return {};
    }
    QPixmap picture(32, 32);
    // A new QPixmap has undefined content; without this fill the corners around the disc could
    // show garbage.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    // The disc leaves a margin of 2 pixels on each side of the 32-pixel square, which keeps its
    // smoothed edge from being clipped.
    painter.drawEllipse(2, 2, 28, 28);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, "T");
    return QIcon(picture);
}

void CKorvexSystemTray::OnBalloonClick(uint32_t callbackMessage)
{
    CLogMux log;
    if (callbackMessage == kVersionBalloon) {
        // A missing callback counts as error 2, so the click ends in a message box and does not
        // call an empty std::function, which would throw.
        const int error = m_actions.openDownloadPage ? m_actions.openDownloadPage() : 2;
        if (error != 0) {
            ShowMessageBox(log, fmt::format("Unable to launch browser.  Error Code: {}", error));
        }
        return;
    }
    // Both queue alerts lead to the same program with the same arguments; any other number falls
    // through without effect.
    if (callbackMessage == kLightBalloon || callbackMessage == kHeavyBalloon) {
        const int error = m_actions.launch ? m_actions.launch(kDiagnostics, {"-type", "5"}) : 2;
        if (error != 0) {
            ShowMessageBox(log, fmt::format("Unable to launch {}.  Error Code: {}", kDiagnostics, error));
        }
    }
}

// Works by appending, so it expects a freshly built menu: a second call on the same one would add
// the separator and both popups again.
void CKorvexSystemTray::CustomizeMenu(CMenu& menu)
{
    CStartupReg reg;
    const bool anonymous = m_actions.reportsAnonymously && m_actions.reportsAnonymously();
    // The two statistics items act as a pair: exactly one of them is checked. Without a callback
    // the login ID variant is the one marked.
    menu.CheckItem(32790, !anonymous);
    menu.CheckItem(32791, anonymous);
    menu.CheckItem(32812, reg.GetAutoConnect());
    menu.CheckItem(32813, reg.GetDataQueueMonitoring());

    // The popup to extend is found through its "&Save Current As..." item. If that item's number
    // changes in BuildTrayMenu, this returns early and the workspace popups are missing, while the
    // check marks above are still set.
    CMenu* holder = menu.FindMenuOf(32808);
    if (holder == nullptr) {
        return;
    }
    CMenu load;
    CMenu remove;
    const std::vector<std::string> names = m_actions.workspaceNames ? m_actions.workspaceNames() : std::vector<std::string>{};
    // The cap keeps the two number ranges apart: index 99 gives 32099 and 32199, but index 100
    // would give 32100, which already means deleting the first workspace. Names beyond the first
    // hundred are left out.
    for (size_t n = 0; n < names.size() && n < 100; ++n) {
        // The number encodes the position in the list, not the name, so a handler must map it back
        // against a list in the same order.
        load.AppendItem(MenuText(names[n]), static_cast<uint32_t>(32000 + n));
        remove.AppendItem(MenuText(names[n]), static_cast<uint32_t>(32100 + n));
    }
    holder->AppendSeparator();
    holder->AppendPopup("&Load Workspace", std::move(load));
    holder->AppendPopup("&Delete Workspace", std::move(remove));
}

} // namespace tw
