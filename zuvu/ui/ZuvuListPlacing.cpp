// Where headlines go in the news window's list: new rows held back while
// the pointer rests on the list (with the sign that says how many wait),
// and headlines placed by their time, by date, or newest first.
#include "zuvu/ui/ZuvuViews.h"

#include "zuvu/engine/ZuvuDoc.h"
#include "zuvu/ui/ZuvuViewsInternal.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::zuvu {

void CZuvuListView::ShowHeld()
{
    const int held = HeldRows();
    if (held == 0) {
        ForgetHeld();
        return;
    }
    m_heldSign->setText(held == 1 ? QString::fromUtf8("\u25B2 1 new headline \u2013 click to show")
                                  : QString::fromUtf8("\u25B2 %1 new headlines \u2013 click to show").arg(held));
    PlaceHeldSign();
    m_heldSign->show();
    m_heldSign->raise();
    // Held a short while at most, counted from the first row held.
    if (!m_holdTimer->isActive()) {
        m_holdTimer->start(m_maxHold);
    }
}

void CZuvuListView::PlaceHeldSign()
{
    // Across the bottom of the rows: the rows read at the top stay in view.
    const int height = m_heldSign->sizeHint().height();
    m_heldSign->setGeometry(0, viewport()->height() - height, viewport()->width(), height);
}

void CZuvuListView::ReleaseHeld()
{
    if (m_heldFromTopAt >= 0 && verticalScrollBar()->value() == m_heldFromTopAt) {
        verticalScrollBar()->setValue(0);
    }
    m_heldFromTopAt = -1;
    InsertWaitingRows();
    ForgetHeld();
}

void CZuvuListView::ForgetHeld()
{
    m_heldAbove = 0;
    if (m_holdTimer != nullptr) {
        m_holdTimer->stop();
    }
    if (m_heldSign != nullptr) {
        m_heldSign->hide();
    }
}

int CZuvuListView::PositionByTime(const CKeptHeadline& headline) const
{
    // A row's time as it shows it ("HH:MM:SS YYYY-MM-DD"), day first so
    // that texts compare as times.
    const auto sortable = [](const std::string& shown) {
        return shown.size() > 9 ? shown.substr(9) + shown.substr(0, 8) : shown;
    };
    const std::string stamp = sortable(headline.DisplayTime());
    // The rows are newest first: the first row not newer than the headline.
    int low = 0;
    int high = GetItemCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (sortable(GetItemText(middle, 1)) > stamp) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void CZuvuListView::InsertWaitingRows()
{
    // In the order they arrived, each on top: the newest comes first.
    std::vector<std::unique_ptr<QTreeWidgetItem>> waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& row : waiting) {
        InsertRow(0, std::move(row));
    }
}

void CZuvuListView::InsertHeadlines(std::vector<CKeptHeadline::Ref> items, int image, bool newestFirst)
{
    if (newestFirst) {
        std::stable_sort(items.begin(), items.end(), [](const CKeptHeadline::Ref& a, const CKeptHeadline::Ref& b) {
            return a->RowStamp() > b->RowStamp();
        });
    }
    setUpdatesEnabled(false);
    for (CKeptHeadline::Ref& item : items) {
        InsertHeadline(GetItemCount(), std::move(item), image);
    }
    setUpdatesEnabled(true);
}

void CZuvuListView::InsertHeadlines(const std::vector<tagHeadlineItem>& items, int image, bool newestFirst)
{
    std::vector<CKeptHeadline::Ref> kept;
    kept.reserve(items.size());
    for (const tagHeadlineItem& item : items) {
        kept.push_back(CKeptHeadline::Make(item));
    }
    InsertHeadlines(std::move(kept), image, newestFirst);
}

void CZuvuListView::InsertByDate(std::vector<CKeptHeadline::Ref> items, int image)
{
    // Newest day first, then the whole "HH:MM:SS YYYY-MM-DD" text
    // descending; headlines alike keep the order they came in.
    std::vector<std::pair<std::string, CKeptHeadline::Ref>> dated;
    dated.reserve(items.size());
    for (CKeptHeadline::Ref& item : items) {
        std::string time = item->DisplayTime();
        dated.emplace_back(std::move(time), std::move(item));
    }
    auto dateOf = [](const std::string& time) {
        return time.size() > 9 ? std::string_view(time).substr(9) : std::string_view();
    };
    std::stable_sort(dated.begin(), dated.end(), [&](const auto& a, const auto& b) {
        const std::string_view aDate = dateOf(a.first);
        const std::string_view bDate = dateOf(b.first);
        return aDate != bDate ? aDate > bDate : a.first > b.first;
    });
    items.clear();
    for (auto& [time, item] : dated) {
        items.push_back(std::move(item));
    }
    InsertHeadlines(std::move(items), image, false);
}

} // namespace tw::zuvu
