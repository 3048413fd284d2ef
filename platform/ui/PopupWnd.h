// CPopupWnd: a small top-level window of its own (tool window, thin border,
// kept on top, owned by another window) that can be shown without taking
// the activation away from its owner. OnActivate tells when it gains or
// loses the activation, so a pop-up can close itself when the user clicks
// elsewhere. DestroyWindow closes it; with SetDeleteOnDestroy the object
// deletes itself afterwards (a pop-up that owns itself). UI thread only.
#pragma once

#include <QWidget>

namespace tw {

class CPopupWnd : public QWidget {
public:
    explicit CPopupWnd(QWidget* owner = nullptr);
    ~CPopupWnd() override;

    // Shows the window; the active window stays active.
    void ShowWithoutActivation();
    void DestroyWindow();
    bool IsDestroyed() const { return m_destroyed; }
    void SetDeleteOnDestroy(bool deleteOnDestroy);

    // Tests and owners without a window system: as if the activation moved.
    void SimulateActivation(bool active) { OnActivate(active); }

protected:
    virtual void OnActivate(bool active);
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_destroyed = false;
};

} // namespace tw
