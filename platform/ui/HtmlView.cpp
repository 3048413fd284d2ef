#include "platform/ui/HtmlView.h"

#include <QFile>
#include <QFileInfo>

namespace tw {

namespace {

// A page larger than this is not a story; it is refused rather than read.
constexpr qint64 kMaxPageBytes = 16 * 1024 * 1024;

} // namespace

CHtmlView::CHtmlView(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        ClickLink(url.toString().toStdString());
    });
}

CHtmlView::~CHtmlView() = default;

bool CHtmlView::Navigate(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (file.size() > kMaxPageBytes || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    m_path = path;
    setSearchPaths({QFileInfo(file).absolutePath()});
    setHtml(QString::fromUtf8(bytes));
    return true;
}

void CHtmlView::ClickLink(const std::string& address)
{
    if (m_onLink) {
        m_onLink(address);
    }
}

QVariant CHtmlView::loadResource(int type, const QUrl& name)
{
    // Only files beside the page; every other address stays unloaded.
    if (name.scheme().isEmpty() || name.isLocalFile()) {
        const QString local = name.isLocalFile() ? name.toLocalFile() : name.path();
        const QFileInfo info(QFileInfo(QString::fromStdString(m_path)).absolutePath() + "/" + QFileInfo(local).fileName());
        if (!m_path.empty() && info.exists() && info.size() <= kMaxPageBytes) {
            return QTextBrowser::loadResource(type, QUrl::fromLocalFile(info.absoluteFilePath()));
        }
    }
    return {};
}

} // namespace tw
