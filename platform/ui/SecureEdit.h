// CSecureEditEx: a masked edit for passwords. It shows one "*" for every
// typed character and never offers the text as its window text (no copy,
// no drag, no accessible value); the program reads it only through
// TakeCopy, whose result the caller wipes, and may put in a placeholder
// text of its own. Every change of the text (typed or set) calls the
// update handler, as the edit's update notification would.
//
// How the characters are kept: in Qt's line edit, whose own buffer is not
// wiped when released; the copies this class hands out are the caller's to
// wipe. UI thread only.
#pragma once

#include <QLineEdit>

#include <functional>
#include <string>

namespace tw {

class CSecureEditEx : public QLineEdit {
public:
    explicit CSecureEditEx(QWidget* parent = nullptr);
    ~CSecureEditEx() override;

    // A copy of the text for the caller to wipe (WipeString or the like).
    std::string TakeCopy() const;
    // Puts a text in the box (the saved password's placeholder).
    void SetSecureText(const std::string& text);
    bool IsEmpty() const { return text().isEmpty(); }
    void Clear();
    void SetUpdateHandler(std::function<void()> handler) { m_onUpdate = std::move(handler); }

private:
    std::function<void()> m_onUpdate;
};

} // namespace tw
