// CAlertsDlg: lists every alert of the watchlist, one sorted line each with
// a check mark for its enabled state, and adds, edits, deletes and enables
// them. It works on the alerts map's working copy, so Cancel discards every
// change (the map copies the working alerts back only on OK).
//
// The alerts map, choices and settings must outlive the dialog. UI thread
// only.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Dialog.h"
#include "watchlist/engine/AlertsMap.h"
#include "watchlist/engine/WatchlistSettings.h"

namespace tw {
class CCheckListBox;
}

namespace tw::watchlist {

class CNewAlertDlg;

class CAlertsDlg : public tw::CDialog {
public:
    static constexpr int kIdList = 273;
    static constexpr int kIdAdd = 280;
    static constexpr int kIdEdit = 265;
    static constexpr int kIdDelete = 264;
    static constexpr int kIdEnableAll = 266;

    CAlertsDlg(CAlertsMap& alerts, const sAlertChoices& choices, IWatchlistSettings& settings,
               QWidget* parent = nullptr);

    tw::CCheckListBox& GetList() { return *m_list; }
    // How the alert editor is run (tests answer it in place): its result.
    std::function<int(CNewAlertDlg&)> runEditor;
    // A letter typed in the list: the next line for that symbol letter.
    void OnLetter(char letter);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillList();
    int AddLine(const std::string& text);
    // The working alert the line stands for: false when none.
    bool LineAlert(int line, std::string& symbol, int& index) const;
    void EnableButtons(bool on);
    void SelectFirstBeginning(const std::string& text);
    // Adds the editor's alert to the working copy and selects its line.
    void AddFromEditor(const CNewAlertDlg& editor);
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnEnableAll();
    void OnCheckOrSelection(int line);
    int RunEditor(CNewAlertDlg& editor);

    CAlertsMap& m_alerts;
    const sAlertChoices& m_choices;
    IWatchlistSettings& m_settings;
    tw::CCheckListBox* m_list;
    bool m_filling = false;
};

} // namespace tw::watchlist
