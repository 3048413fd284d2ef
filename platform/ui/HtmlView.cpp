/*
 * Shows a local page in a text browser and hands clicked links to the caller. Navigate reads the
 * file and sets its markup; when Qt needs an image or style sheet for it, loadResource looks in
 * the folder of the m_path that Navigate stored.
 */
#include "platform/ui/HtmlView.h"

#include "platform/UserFile.h"

#include <QFileInfo>

namespace tw {

namespace {

// A page larger than this is not a story; it is refused rather than read.
constexpr qint64 kMaxPageBytes = 16 * 1024 * 1024;

} // namespace

CHtmlView::CHtmlView(QWidget* parent) : QTextBrowser(parent)
{
    // Left on, QTextBrowser would load the clicked address itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        ClickLink(url.toString().toStdString());
    });
}

CHtmlView::~CHtmlView() = default;

bool CHtmlView::Navigate(const std::string& path)
{
    std::string bytes;
    std::string why;
    if (!ReadUserFile(path, static_cast<size_t>(kMaxPageBytes), bytes, why)) {
        return false;
    }
    // Set only after a successful read, so a failure keeps the old page and its path, and before
    // setHtml, because loadResource takes the folder from it.
    m_path = path;
    setSearchPaths({QFileInfo(QString::fromStdString(path)).absolutePath()});
    setHtml(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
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
        // Only the file name counts: img/a.png in a page under /p is read as /p/a.png.
        const QFileInfo info(QFileInfo(QString::fromStdString(m_path)).absolutePath() + "/" + QFileInfo(local).fileName());
        std::string bytes;
        std::string why;
        if (!m_path.empty() &&
            ReadUserFile(info.absoluteFilePath().toStdString(), static_cast<size_t>(kMaxPageBytes), bytes, why)) {
            (void)type;
            return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
        }
    }
    return {};
}

} // namespace tw
