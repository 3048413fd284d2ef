// CHtmlView: a pane that shows one local HTML page (a file the program
// wrote) as rich text. Nothing runs (no script), and nothing is fetched:
// images, style sheets and frames from anywhere but the page's own folder
// stay blank. A clicked link is never followed by the view; it goes to the
// link handler with its address, and the handler decides what happens.
//
// UI thread only.
#pragma once

#include <QTextBrowser>

#include <functional>
#include <string>

namespace tw {

class CHtmlView : public QTextBrowser {
public:
    explicit CHtmlView(QWidget* parent = nullptr);
    ~CHtmlView() override;

    // Shows the file at path (read again each time). False when it cannot
    // be read; the old page stays then.
    bool Navigate(const std::string& path);
    // The file shown last, empty before the first.
    const std::string& LocationPath() const { return m_path; }
    // The page as plain text (what the user sees).
    std::string PlainText() const { return toPlainText().toStdString(); }

    void SetLinkHandler(std::function<void(const std::string& address)> handler) { m_onLink = std::move(handler); }
    // As a click on a link with that address.
    void ClickLink(const std::string& address);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    std::string m_path;
    std::function<void(const std::string&)> m_onLink;
};

} // namespace tw
