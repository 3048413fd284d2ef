/*
 * Draws a text as a rich-text anchor and passes the address from SetLink to the click handler, for
 * a user's click and a direct call of Click alike.
 */
#include "platform/ui/LinkCtrl.h"

namespace tw {

CLinkCtrl::CLinkCtrl(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setOpenExternalLinks(false);
    // The anchor's href is only #, so the signal's argument is ignored and Click uses m_address.
    connect(this, &QLabel::linkActivated, this, [this](const QString&) { Click(); });
}

CLinkCtrl::~CLinkCtrl() = default;

void CLinkCtrl::SetLink(const std::string& text, const std::string& address)
{
    m_address = address;
    // The text is shown, never interpreted: escape it inside the anchor.
    setText(QString("<a href=\"#\">%1</a>").arg(QString::fromStdString(text).toHtmlEscaped()));
}

void CLinkCtrl::Click()
{
    if (m_onClick) {
        m_onClick(m_address);
    }
}

} // namespace tw
