#include "market_depth/ui/PaneColumns.h"

#include "market_depth/ui/PaneList.h"
#include "platform/Registry.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace tw::market_depth {

namespace {

constexpr const char* kLayoutKey = "Software\\Korvex\\Tidewell\\DisplayApps\\MarketDepth\\ApplicationSettings\\";

// Room around a measured text: the grid line and the list's text margins,
// with a little air.
constexpr int kFitPadding = 16;

} // namespace

// ---- CProgramColumns ----

CProgramColumns::CProgramColumns(QObject* parent) : QObject(parent)
{
    setObjectName("depthProgramColumns");
}

CProgramColumns& CProgramColumns::Of(QWidget& window)
{
    auto* found = window.findChild<CProgramColumns*>("depthProgramColumns", Qt::FindDirectChildrenOnly);
    return found != nullptr ? *found : *new CProgramColumns(&window);
}

void CProgramColumns::Forget(const std::string& view, int column)
{
    if (const auto found = m_views.find(view); found != m_views.end()) {
        found->second.erase(column);
    }
}

const std::set<int>* CProgramColumns::Find(const std::string& view) const
{
    const auto found = m_views.find(view);
    return found == m_views.end() ? nullptr : &found->second;
}

// ---- CPaneColumns ----

CPaneColumns::CPaneColumns(const char* viewName, QTableView& list, CPaneModel& model, QWidget* window)
    : m_viewName(viewName), m_list(list), m_model(model)
{
    m_fit.Reset(model.columnCount());
    if (window != nullptr) {
        m_memory = &CProgramColumns::Of(*window);
    }
    m_resized = QObject::connect(m_list.horizontalHeader(), &QHeaderView::sectionResized, &m_list,
                                 [this](int column, int, int) {
                                     if (!m_fit.IsSizing()) {
                                         UserResized(column);
                                     }
                                 });
}

CPaneColumns::~CPaneColumns()
{
    // The list may outlive this object by a little (its pane's children go
    // after the pane's members).
    QObject::disconnect(m_resized);
}

int CPaneColumns::CaptionWidth(int column) const
{
    const QFontMetrics metrics(m_list.horizontalHeader()->font());
    const auto& caption = m_model.Columns()[static_cast<size_t>(column)].caption;
    return metrics.horizontalAdvance(QString::fromStdString(caption + "...")) + 12;
}

void CPaneColumns::SetWidth(int column, int width)
{
    const CColumnFit::Sizing sizing(m_fit);
    m_list.setColumnWidth(column, width);
}

void CPaneColumns::RestoreLayout()
{
    const int n = m_model.columnCount();
    std::vector<int> order(static_cast<size_t>(n));
    std::vector<int> widths(static_cast<size_t>(n), -1);
    CRegKey key;
    const bool open = key.Open(HKEY_CURRENT_USER, kLayoutKey + m_viewName, KEY_READ).Ok();
    for (int i = 0; i < n; ++i) {
        // A missing value, or one that is not a number, counts for its position only.
        const RegRead<uint32_t> position = open ? key.ReadDword(fmt::format("Column{:03d}", i)) : RegFault::BadKey;
        order[static_cast<size_t>(i)] = position ? static_cast<int>(*position) : i;
        if (const RegRead<uint32_t> width = open ? key.ReadDword(fmt::format("Column{:03d}_Width", i)) : RegFault::BadKey) {
            widths[static_cast<size_t>(i)] = static_cast<int>(*width & 0xFFFF);
        }
    }
    // An order that is not a permutation of the columns (a value edited by
    // hand) would lose columns: the creation order then.
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < n; ++i) {
        if (sorted[static_cast<size_t>(i)] != i) {
            std::iota(order.begin(), order.end(), 0);
            break;
        }
    }
    const CColumnFit::Sizing sizing(m_fit);
    QHeaderView* header = m_list.horizontalHeader();
    std::set<int> program;
    for (int i = 0; i < n; ++i) {
        const int column = order[static_cast<size_t>(i)];
        header->moveSection(header->visualIndex(column), i);
        const int caption = CaptionWidth(column);
        int width = widths[static_cast<size_t>(i)];
        // No width yet, or the one a first run stored without anyone
        // changing it: the program's, to be fitted to the first data.
        if (width < 0 || width == caption) {
            width = caption;
            program.insert(column);
        }
        m_list.setColumnWidth(column, width);
    }
    // Panes built again in this window's life know better: a width fitted
    // earlier is still the program's, one the user set is not.
    if (const std::set<int>* known = m_memory ? m_memory->Find(m_viewName) : nullptr) {
        m_fit.Reset(n, *known);
    } else {
        m_fit.Reset(n, program);
        if (m_memory) {
            m_memory->Set(m_viewName, program);
        }
    }
}

void CPaneColumns::SaveLayout() const
{
    // The order and widths of the columns together.
    WriteSettingsToldByStore([&] {
        CRegKey key;
        if (!key.Create(HKEY_CURRENT_USER, kLayoutKey + m_viewName)) {
            return true;
        }
        const QHeaderView* header = m_list.horizontalHeader();
        for (int i = 0; i < m_model.columnCount(); ++i) {
            const int column = header->logicalIndex(i);
            key.SetDWORDValue(fmt::format("Column{:03d}", i), static_cast<uint32_t>(column));
            key.SetDWORDValue(fmt::format("Column{:03d}_Width", i), static_cast<uint32_t>(header->sectionSize(column)));
        }
        return true;
    });
}

bool CPaneColumns::Shown(int row, int column, const std::string& text)
{
    ++m_shownCount;
    if (!m_fit.Longer(column, text.size())) {
        return false;
    }
    const QString shown = m_model.data(m_model.index(row, column), Qt::DisplayRole).toString();
    const int needed = QFontMetrics(m_list.font()).horizontalAdvance(shown) + kFitPadding;
    if (needed <= m_list.columnWidth(column)) {
        return false;
    }
    SetWidth(column, needed);
    return true;
}

void CPaneColumns::AutoSize()
{
    const CColumnFit::Sizing sizing(m_fit);
    const int rows = m_model.rowCount();
    if (rows == 0) {
        m_list.resizeColumnsToContents(); // no rows: the captions
        return;
    }
    const QFontMetrics metrics(m_list.font());
    const int first = std::max(0, m_list.rowAt(0));
    const int perPage = m_list.viewport()->height() / std::max(1, m_list.verticalHeader()->defaultSectionSize());
    const int last = std::min(rows - 1, first + perPage);
    for (int c = 0; c < m_model.columnCount(); ++c) {
        int width = -1;
        for (int r = first; r <= last; ++r) {
            const QString text = m_model.data(m_model.index(r, c), Qt::DisplayRole).toString();
            width = std::max(width, metrics.horizontalAdvance(text) + 30);
        }
        if (width != -1) {
            m_list.setColumnWidth(c, width);
        }
    }
}

void CPaneColumns::UserResized(int column)
{
    m_fit.UserSized(column);
    if (m_memory) {
        m_memory->Forget(m_viewName, column);
    }
}

} // namespace tw::market_depth
