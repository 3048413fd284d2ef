/*
 * Keeps a cell's own font, format and margin, each falling back to the area's default cell while
 * unset, and runs the cell's in-place edit. Own fonts come from one shared pool, and the Qt font
 * is built from the pooled one on first use. Edit stores the editor and OnEndEdit forgets it; in
 * between, a second Edit is refused. The default cell holds its fonts by value, which ends the
 * fallback.
 */
#include "platform/ui/grid/GridCell.h"

#include "platform/ui/UiFont.h"
#include "platform/ui/grid/GridCtrl.h"
#include "platform/ui/grid/InPlaceEdit.h"

#include <QApplication>

#include <vector>

namespace tw {

namespace {

// The fonts cells have been given, each kept once (UI thread only). A
// font no cell uses any more is dropped when the pool grows.
std::shared_ptr<const sLogFont> SharedFont(const sLogFont& font)
{
    static std::vector<std::shared_ptr<const sLogFont>> pool;
    for (const auto& kept : pool) {
        if (*kept == font) {
            return kept;
        }
    }
    if (pool.size() >= 64) {
        // A count of 1 means that only the pool still holds the font. With all 64 in use nothing
        // is dropped and the pool grows past 64.
        std::erase_if(pool, [](const std::shared_ptr<const sLogFont>& kept) { return kept.use_count() == 1; });
    }
    pool.push_back(std::make_shared<const sLogFont>(font));
    return pool.back();
}

} // namespace

CGridCell::CGridCell() = default;

CGridCell::~CGridCell()
{
    if (m_editWnd != nullptr) {
        m_editWnd->EndEdit(true);
    }
}

void CGridCell::SetFont(const sLogFont* font)
{
    // The Qt font was made from the old font, so it goes even when the new one is null.
    m_qfont.reset();
    if (font == nullptr) {
        m_font.reset();
        return;
    }
    sLogFont kept = *font;
    kept.SetFaceName(font->lfFaceName);
    m_font = SharedFont(kept);
}

const sLogFont* CGridCell::GetFont() const
{
    return m_font ? m_font.get() : CGridCellBase::GetFont();
}

const QFont* CGridCell::CachedFont() const
{
    if (!m_font) {
        return nullptr;
    }
    if (!m_qfont) {
        const CGridDefaultCell* def = GetDefaultCell();
        m_qfont = std::make_unique<QFont>(ToQFont(*m_font, def != nullptr ? def->QtFont() : QFont()));
    }
    return m_qfont.get();
}

unsigned CGridCell::GetFormat() const
{
    // A flag marks the format as set because 0 is itself a valid format: left, top.
    return m_formatSet ? m_format : CGridCellBase::GetFormat();
}

int CGridCell::GetMargin() const
{
    // Zero is a real margin; only a negative one, such as the initial -1, asks for the default's.
    return m_margin >= 0 ? m_margin : CGridCellBase::GetMargin();
}

bool CGridCell::Edit(int row, int col, QRect rect, char32_t firstChar)
{
    CGridCtrl* grid = GetGrid();
    if (grid == nullptr || m_editing) {
        return false;
    }
    std::string text = grid->CellText(row, col, *this);
    if (firstChar != 0) {
        // The typed character replaces the whole text: 'A' over "123" opens the editor with "A".
        text = QString::fromUcs4(&firstChar, 1).toStdString();
    }
    m_editWnd = new CInPlaceEdit(*grid, grid->viewport(), row, col, text);
    m_editWnd->setFont(ResolvedFont());
    m_editWnd->setGeometry(rect);
    m_editWnd->show();
    m_editWnd->setFocus();
    m_editing = true;
    return true;
}

void CGridCell::EndEdit()
{
    if (m_editWnd != nullptr) {
        m_editWnd->EndEdit(false);
    }
}

void CGridCell::OnEndEdit()
{
    m_editing = false;
    m_editWnd = nullptr;
}

CGridDefaultCell::CGridDefaultCell()
    : m_defaultFormat(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS)
{
    SetFont(nullptr);
}

CGridDefaultCell::~CGridDefaultCell() = default;

void CGridDefaultCell::SetFont(const sLogFont* font)
{
    // Without an application object there is no application font to ask for, so a plain QFont
    // stands in.
    const QFont base = QApplication::instance() != nullptr ? QApplication::font() : QFont();
    if (font == nullptr) {
        m_qtFont = base;
        m_logFont = FromQFont(base);
        return;
    }
    m_logFont = *font;
    m_logFont.SetFaceName(font->lfFaceName);
    m_qtFont = ToQFont(m_logFont, base);
}

} // namespace tw
