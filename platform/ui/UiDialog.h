// CUiDialog: the base of the program's windows and dialogs. Controls are
// registered under the numeric ids the dialog layouts give them and reached
// by id (text, enabled state, a click), as the program's dialog code
// addresses them; the Qt widgets themselves are laid out by the derived
// class. SaveImage draws the window into a PNG (offscreen too), which is
// how screenshots are taken without a display.
//
// A QDialog: Qt's parent-child ownership applies to the controls. UI thread
// only.
#pragma once

#include <QDialog>

#include <map>
#include <string>

namespace tw {

class CUiDialog : public QDialog {
public:
    explicit CUiDialog(QWidget* parent = nullptr);
    ~CUiDialog() override;

    void SetCaption(const std::string& caption);
    std::string Caption() const;

    // The widget stays owned by its Qt parent; registering twice replaces.
    void SetControl(int id, QWidget* control);
    QWidget* Control(int id) const;
    template <typename T>
    T* ControlAs(int id) const
    {
        return dynamic_cast<T*>(Control(id));
    }

    // Text of an edit, label, button, check box or combo box (its current
    // entry); false or empty for an unknown id.
    bool SetItemText(int id, const std::string& text);
    std::string ItemText(int id) const;
    bool EnableItem(int id, bool enabled);
    bool IsItemEnabled(int id) const;
    // Check boxes: checked state.
    bool SetCheck(int id, bool checked);
    bool IsChecked(int id) const;
    // Presses a button as a user's click would (also when it is disabled:
    // then nothing happens, as for the user).
    bool ClickItem(int id);

    // Lays out and draws the window into a PNG file; false on failure.
    bool SaveImage(const std::string& path);

private:
    std::map<int, QWidget*> m_controls;
};

} // namespace tw
