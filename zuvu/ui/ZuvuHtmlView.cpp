// The story pane below the headline list: shows, reloads and prints the

#include "platform/UserFile.h"
// story page and follows its links.
#include "zuvu/ui/ZuvuViews.h"

#include "client_framework/ui/WebPageLink.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"
#include "platform/ui/PrintJob.h"
#include "platform/ui/UiMessageBox.h"
#include "zuvu/engine/ZuvuDoc.h"
#include "zuvu/engine/ZuvuGlobals.h"
#include "zuvu/engine/ZuvuRegistry.h"
#include "zuvu/ui/ZuvuDialogs.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace tw::zuvu {

// ==================================================================== story

CZuvuHtmlView::CZuvuHtmlView(CZuvuHub& hub, QWidget* parent) : CHtmlView(parent), m_hub(hub)
{
    setObjectName("zuvuStory");
    // Link clicks come to OnLink, which decides what is followed. The lambda holds this, so it
    // must not be called after the view is gone.
    SetLinkHandler([this](const std::string& address) { OnLink(address); });
}

// False when the document has no page path or the navigation fails. The page is only navigated to
// here, so it has to be written before the call.
bool CZuvuHtmlView::ShowPage()
{
    const std::string path = m_hub.Doc().StoryPagePath();
    return !path.empty() && Navigate(path);
}

// Ends in one of three ways: a bookmark whose story cannot be had may be removed, a hint that
// names no story to show is dropped, and for the rest the key is kept and the page shown.
void CZuvuHtmlView::OnUpdate(const void* sender, const CCommunicationObject& hint)
{
    if (sender == this) {
        return;
    }
    CZuvuDoc& doc = m_hub.Doc();
    // A bookmark hint that is also a major type selection means a folder, so it takes the other
    // branch, where an empty ItemKey ends it.
    if (hint.IsBookmark != 0 && !hint.IsMajorTypeSelection()) {
        if (!doc.RequestBookmarkStory(hint.ItemKey)) {
            if (m_hub.Box("This Bookmark seems to be removed from the System and may no longer be available. Do you "
                          "want to remove this Bookmark?",
                          mb::kYesNo | mb::kIconQuestion) != mb::kAnswerYes) {
                return;
            }
            CCommunicationObject removed;
            removed.RemoveItem = 1;
            removed.ItemKey = hint.ItemKey;
            m_hub.SendHint(this, removed);
            if (doc.RemoveBookmark(hint.ItemKey) != 0) {
                m_hub.Box("Bookmark was removed Successfully", mb::kIconInformation);
            } else {
                m_hub.Box("Error occured while Removing the Bookmark", mb::kIconError);
            }
            return;
        }
    } else if (hint.RemoveItem != 0 || hint.ItemKey.empty() || hint.NewHeadline != 0 || hint.BookmarkAdded != 0) {
        return;
    }
    // Kept for ReloadStory and Redisplay, which have no hint to take a key from.
    m_currentKey = hint.ItemKey;
    ShowPage();
}

// Returns 1 once the document has opened the story again, 0 when no story was chosen yet or the
// opening failed. The key is kept on failure, so the reload can be tried again.
int CZuvuHtmlView::ReloadStory()
{
    if (m_currentKey.empty()) {
        return 0;
    }
    if (!m_hub.Doc().OpenStory(m_currentKey)) {
        m_hub.Box("Failed to get the Story", mb::kOk);
        return 0;
    }
    ShowPage();
    return 1;
}

// Has the page of the current story written anew without calling OpenStory. Unlike ReloadStory it
// stays silent when that fails.
void CZuvuHtmlView::Redisplay()
{
    if (!m_currentKey.empty() && m_hub.Doc().RewriteStoryPage(m_currentKey) != 0) {
        ShowPage();
    }
}

// Prints the file the view is showing, read again from disk. True means that the page was handed
// to the print job.
bool CZuvuHtmlView::Print(QWidget* parent, std::string* pdfWritten)
{
    if (LocationPath().empty()) {
        return false;
    }
    // 16 shifted left by 20 bits is 16,777,216 bytes.
    constexpr size_t kMaxPageBytes = 16u << 20;
    std::string html;
    std::string why;
    if (!ReadUserFile(LocationPath(), kMaxPageBytes, html, why)) {
        return false;
    }
    CPrintJob::PrintHtml(html, "ZuvuStory", parent, {}, pdfWritten);
    return true;
}

void CZuvuHtmlView::OnLink(const std::string& address)
{
    // The lower-case copy serves only for matching; what is shown or opened is cut from the
    // address itself, so its case survives.
    std::string lower = address;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The mark may stand anywhere: in "x/Symbol:IBM" it is found at 2, and the text from 2 + 7 on
    // is "IBM".
    const size_t symbol = lower.find("symbol:");
    if (symbol != std::string::npos) {
        m_hub.Box(address.substr(symbol + 7), mb::kOk);
        return;
    }
    // rfind with position 0 can match only at the start, so a web address inside another text does
    // not count.
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) {
        OpenWebPageOrTell(address, [this](const std::string& text) { m_hub.Box(text, mb::kOk); });
    }
    // Anything else (files, other schemes) is not followed.
}

} // namespace tw::zuvu
