// CLinkCtrl: a text shown as a link. A click calls the click handler with
// the link's address; without a handler it does nothing, so a program
// decides how an address is opened. UI thread only.
#pragma once

#include <QLabel>

#include <functional>
#include <string>

namespace tw {

class CLinkCtrl : public QLabel {
public:
    explicit CLinkCtrl(QWidget* parent = nullptr);
    ~CLinkCtrl() override;

    void SetLink(const std::string& text, const std::string& address);
    std::string GetAddress() const { return m_address; }
    void SetClickHandler(std::function<void(const std::string&)> handler) { m_onClick = std::move(handler); }
    // As a user's click.
    void Click();

private:
    std::string m_address;
    std::function<void(const std::string&)> m_onClick;
};

} // namespace tw
