#include "platform/ui/grid/GridCellBase.h"

#include "platform/ui/UiColor.h"
#include "platform/ui/UiFont.h"
#include "platform/ui/grid/GridCtrl.h"
#include "platform/ui/grid/CellPictures.h"
#include "platform/ui/grid/LaidOutTexts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QString>

#include <algorithm>
#include <optional>
#include <string>

namespace tw {

namespace {

// Highlight of selected cells and the plain page of a printout.
constexpr COLORREF kHighlight = RGB(0, 120, 215);
constexpr COLORREF kHighlightText = RGB(255, 255, 255);

int QtAlignment(unsigned format)
{
    int flags = 0;
    if ((format & DT_RIGHT) != 0) {
        flags |= Qt::AlignRight;
    } else if ((format & DT_CENTER) != 0) {
        flags |= Qt::AlignHCenter;
    } else {
        flags |= Qt::AlignLeft;
    }
    if ((format & DT_VCENTER) != 0) {
        flags |= Qt::AlignVCenter;
    } else if ((format & DT_BOTTOM) != 0) {
        flags |= Qt::AlignBottom;
    } else {
        flags |= Qt::AlignTop;
    }
    flags |= (format & DT_WORDBREAK) != 0 && (format & DT_SINGLELINE) == 0 ? Qt::TextWordWrap
                                                                           : Qt::TextSingleLine;
    return flags;
}

// A cell's text as QString::fromStdString gives it. A text all of ASCII is
// written into one string kept from call to call: once the key that took
// it last is gone, the next text reuses its buffer, where a new string
// would be allocated for each cell drawn.
QString KeyText(const std::string& text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return QString::fromStdString(text);
        }
    }
    static QString kept;
    kept.resize(static_cast<qsizetype>(text.size()));
    QChar* out = kept.data();
    for (size_t i = 0; i < text.size(); ++i) {
        out[i] = QChar(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
    }
    return kept;
}

} // namespace

CGridCellBase::CGridCellBase() = default;
CGridCellBase::~CGridCellBase() = default;

unsigned CGridCellBase::GetFormat() const
{
    const CGridDefaultCell* def = GetDefaultCell();
    return def != nullptr ? def->GetFormat() : (DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

const sLogFont* CGridCellBase::GetFont() const
{
    const CGridDefaultCell* def = GetDefaultCell();
    return def != nullptr ? def->GetFont() : nullptr;
}

int CGridCellBase::GetMargin() const
{
    const CGridDefaultCell* def = GetDefaultCell();
    return def != nullptr ? def->GetMargin() : 3;
}

const CGridDefaultCell* CGridCellBase::GetDefaultCell() const
{
    if (m_grid == nullptr) {
        return nullptr;
    }
    // The state is asked once for both areas: a plain cell's draw looks the
    // default cell up for its colours, font, margin and format.
    const unsigned state = GetState();
    return m_grid->GetDefaultCell((state & GVIS_FIXEDROW) != 0, (state & GVIS_FIXEDCOL) != 0);
}

bool CGridCellBase::SetTextAndColours(const std::string& text, COLORREF textClr, COLORREF backClr)
{
    if (!ShowsSourceText() && GetTextClr() == textClr && GetBackClr() == backClr && GetText() == text) {
        return false;
    }
    SetText(text);
    SetTextClr(textClr);
    SetBackClr(backClr);
    return true;
}

void CGridCellBase::CopyFrom(const CGridCellBase& other)
{
    SetText(other.GetText());
    SetShowsSourceText(other.ShowsSourceText());
    SetState(other.GetState());
    SetFormat(other.GetFormat());
    SetTextClr(other.GetTextClr());
    SetBackClr(other.GetBackClr());
    SetData(other.GetData());
    SetMargin(other.GetMargin());
    const sLogFont* font = other.GetFont();
    const CGridDefaultCell* def = other.GetDefaultCell();
    // A font that is only the default's stays "default" in the copy.
    SetFont(def != nullptr && font == def->GetFont() ? nullptr : font);
}

QFont CGridCellBase::ResolvedFont() const
{
    if (const QFont* own = CachedFont()) {
        return *own;
    }
    const CGridDefaultCell* def = GetDefaultCell();
    if (def != nullptr) {
        return def->QtFont();
    }
    const sLogFont* font = GetFont();
    return font != nullptr ? ToQFont(*font) : QFont();
}

namespace {

// A filled triangle at the right end of rect, pointing up for ascending;
// returns the width it takes (with its gap to the text).
int DrawSortArrow(QPainter& dc, const QRect& rect, int margin, bool ascending, const QColor& colour)
{
    constexpr int half = (CGridCtrl::kSortArrowRoom - 4) / 2;
    const int right = rect.right() - std::max(margin, 2);
    const int centre = rect.center().y();
    const int left = right - 2 * half;
    if (left <= rect.left()) {
        return 0;
    }
    QPolygon arrow;
    if (ascending) {
        arrow << QPoint(left, centre + half / 2 + 1) << QPoint(right, centre + half / 2 + 1)
              << QPoint(left + half, centre - half / 2 - 1);
    } else {
        arrow << QPoint(left, centre - half / 2 - 1) << QPoint(right, centre - half / 2 - 1)
              << QPoint(left + half, centre + half / 2 + 1);
    }
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.setPen(colour);
    dc.setBrush(colour);
    dc.drawPolygon(arrow);
    dc.restore();
    return CGridCtrl::kSortArrowRoom;
}

// A sort key's rank as a small number in the font's own face, right
// aligned just left of the arrow; returns the width it takes. roomLeft is where the heading's text may go no further.
int DrawSortRank(QPainter& dc, const QRect& rect, int arrowLeft, int roomLeft, int rank, QFont font,
                 const QColor& colour)
{
    const QString digits = QString::number(rank);
    const int width = static_cast<int>(digits.size()) * CGridCtrl::kSortRankDigitRoom;
    if (arrowLeft - width <= roomLeft) {
        return 0;
    }
    font.setPixelSize(9);
    font.setBold(false);
    dc.save();
    dc.setFont(font);
    dc.setPen(colour);
    // Two pixels keep the number clear of the heading's text on its left.
    const QRect box(arrowLeft - width + 2, rect.top(), width - 3, rect.height());
    dc.drawText(box, Qt::AlignRight | Qt::AlignVCenter, digits);
    dc.restore();
    return width;
}

// QPainter::setFont makes the painter's font anew each time (resolved
// against the device and its resolution), and setPen makes a pen to compare
// with the painter's: most cells set what the cell before them set. The
// font is set again unless the painter's font is still the one made from
// the same font the last time (a font set since, or restored from before,
// is another); the pen unless the painter's pen is the one made last, for
// the same colour (any other pen is compared as setPen compares it).
void SetFontAndPen(QPainter& dc, const QFont& font, const QColor& pen)
{
    struct sLast {
        QFont font;    // as given
        QFont made;    // the painter's, made from it
        QColor colour;
        QPen pen;      // the painter's, made from colour
    };
    static std::optional<sLast> last;
    if (!last || !font.isCopyOf(last->font) || !dc.font().isCopyOf(last->made)) {
        dc.setFont(font);
        if (!last) {
            last.emplace();
        }
        last->font = font;
        last->made = dc.font();
    }
    if (pen != last->colour || dc.pen() != last->pen) {
        dc.setPen(pen);
        last->colour = pen;
        last->pen = dc.pen();
    }
}

} // namespace

CGridCellBase::sLook CGridCellBase::LookAt(int row, int col, bool printing) const
{
    const CGridDefaultCell* def = GetDefaultCell();
    const bool fixed = IsFixed();
    sLook look;
    look.back = GetBackClr();
    look.text = GetTextClr();
    if (look.back == CLR_DEFAULT && def != nullptr) {
        look.back = def->GetBackClr();
    }
    if (look.text == CLR_DEFAULT && def != nullptr) {
        look.text = def->GetTextClr();
    }
    if (look.back == CLR_DEFAULT) {
        look.back = fixed ? RGB(240, 240, 240) : RGB(255, 255, 255);
    }
    if (look.text == CLR_DEFAULT) {
        look.text = RGB(0, 0, 0);
    }
    CGridCtrl* grid = GetGrid();
    look.selected = grid != nullptr && grid->IsCellSelected(row, col);
    const bool focused = grid != nullptr && grid->GetFocusCell() == CCellID(row, col);
    if (printing) {
        if (grid != nullptr && !grid->GetShadedPrintOut()) {
            look.back = RGB(255, 255, 255);
            look.text = RGB(0, 0, 0);
        }
    } else if (!fixed && look.selected) {
        look.back = kHighlight;
        look.text = kHighlightText;
    }
    // In list mode whole rows are the selection: no frame marks one cell.
    look.frame = !printing && !fixed && focused && !grid->GetListMode();
    look.sortMark =
        !printing && grid != nullptr && row == grid->GetFixedRowCount() - 1 ? grid->SortMarkOf(col) : 0;
    return look;
}

// A plain cell on screen, its background and its text, is copied from its
// picture (see CellPictures.h).
bool CGridCellBase::DrawPlain(QPainter& dc, int row, int col, const QRect& rect, const sLook& look)
{
    if (look.frame || look.sortMark != 0) {
        return false;
    }
    // Nothing the cell's drawing does changes how dc draws on its device.
    const CCellPictures::CSteadyPainter steady(dc);
    std::optional<CCellPictures::sKey> key = CCellPictures::KeyFor(dc, ToQColor(look.back));
    return key && DrawFromPicture(dc, row, col, rect, look.text, std::move(*key));
}

bool CGridCellBase::DrawWithin(QPainter& dc, int row, int col, const QRect& rect)
{
    return rect.width() > 0 && rect.height() > 0 && DrawPlain(dc, row, col, rect, LookAt(row, col, false));
}

bool CGridCellBase::DrawCellBody(QPainter& dc, int row, int col, QRect rect, bool eraseBackground, bool printing)
{
    if (rect.width() <= 0 || rect.height() <= 0) {
        return false;
    }
    const sLook look = LookAt(row, col, printing);
    if (eraseBackground && !printing && DrawPlain(dc, row, col, rect, look)) {
        return true;
    }
    CGridCtrl* grid = GetGrid();
    const auto& [back, text, selected, frame, sortMark] = look;
    if (eraseBackground) {
        dc.fillRect(rect, ToQColor(back));
    }
    if (frame) {
        dc.setPen(ToQColor(selected ? kHighlightText : RGB(0, 0, 0)));
        dc.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    const int margin = GetMargin();
    QRect textRect = rect.adjusted(margin, 0, -margin, 0);
    // On screen the heading of a column the rows are sorted by shows the
    // direction, at its right end; the text keeps clear of it. Paper keeps
    // the whole width for the text.
    if (sortMark != 0) {
        const int arrow = DrawSortArrow(dc, rect, margin, sortMark > 0, ToQColor(text));
        textRect.setRight(textRect.right() - arrow);
        if (const int rank = grid->SortRankOf(col); rank > 0 && arrow > 0) {
            textRect.setRight(textRect.right() - DrawSortRank(dc, rect, textRect.right(), textRect.left(), rank,
                                                              ResolvedFont(), ToQColor(text)));
        }
    }
    const std::string content = grid != nullptr ? grid->CellText(row, col, *this) : GetText();
    if (content.empty()) {
        return true;
    }
    // Drawn so, the text may reach past the cell, over a cell drawn
    // straight before it in this paint.
    CCellPictures::Instance().ForgetDrawn();
    // A printed cell keeps the size the screen shows (see PrintFont).
    const QFont font = printing && grid != nullptr ? grid->PrintFont(ResolvedFont(), dc.device()) : ResolvedFont();
    dc.setFont(font);
    dc.setPen(ToQColor(text));
    const unsigned format = GetFormat();
    QString value = QString::fromStdString(content);
    if ((format & DT_END_ELLIPSIS) != 0) {
        value = CLaidOutTexts::Instance().Elided(value, font, dc.device(), textRect.width());
    }
    if (printing) {
        dc.drawText(textRect, QtAlignment(format), value);
    } else {
        CLaidOutTexts::Instance().Draw(dc, textRect, QtAlignment(format), value, font);
    }
    return true;
}

bool CGridCellBase::DrawFromPicture(QPainter& dc, int row, int col, const QRect& rect, COLORREF text,
                                    CCellPictures::sKey&& key)
{
    const QColor pen = ToQColor(text);
    CGridCtrl* grid = GetGrid();
    const std::string content = grid != nullptr ? grid->CellText(row, col, *this) : GetText();
    if (content.empty()) {
        return false;
    }
    const QFont font = ResolvedFont();
    const int margin = GetMargin();
    const QRect textRect(margin, 0, rect.width() - 2 * margin, rect.height());
    // What key says of dc (its format and resolution) is not asked of it
    // again for the text.
    const CCellPictures::sKey device = key;
    CLaidOutTexts& texts = CLaidOutTexts::Instance();
    CCellPictures& pictures = CCellPictures::Instance();
    const unsigned format = GetFormat();
    const int flags = QtAlignment(format);
    const bool cut = (format & DT_END_ELLIPSIS) != 0;
    // The picture is keyed by the cell's whole text: whether it is cut, and
    // whether it stays inside the cell, follow from the rest of the key.
    key.text = KeyText(content);
    key.size = rect.size();
    key.place = textRect;
    key.flags = flags;
    // The pen's rgba, as the colour gives it (opaque), without asking it.
    key.pen = qRgb(static_cast<int>(GetRValue(text)), static_cast<int>(GetGValue(text)),
                   static_cast<int>(GetBValue(text)));
    key.font = pictures.FontIndex(font);
    key.cut = cut;
    CCellPictures::sLookUp lookUp = CCellPictures::LookUp(std::move(key));
    // A kept picture was made only for a text measured to stay inside the
    // cell, and a cell drawn straight earlier in this paint was drawn only
    // so: either is copied with no measure of its own.
    if (pictures.CopyKept(dc, rect.topLeft(), lookUp)) {
        return true;
    }
    QString value = lookUp.key.text;
    const QRect bounds(QPoint(0, 0), rect.size());
    // A text with room to spare is not cut: measuring it for an ellipsis
    // would shape it once more. The text's pixels must all fall inside the
    // cell: what it would draw beyond (a glyph reaching past its line) is
    // not in the picture. One look at a text that is not cut says both.
    bool inside = false;
    CLaidOutTexts::sFit fit =
        cut ? texts.Fit(dc, textRect, flags, value, font, textRect.width(), bounds, device) : CLaidOutTexts::sFit{};
    if (fit.whole) {
        inside = fit.inside;
    } else {
        if (fit.cut) {
            value = std::move(*fit.cut);
        } else if (cut) {
            value = texts.Elided(value, font, dc.device(), textRect.width());
        }
        inside = texts.StaysInside(dc, textRect, flags, value, font, bounds, device);
    }
    if (!inside) {
        return false;
    }
    const QColor back = QColor::fromRgba(device.back);
    // A text shown for the first time is drawn straight: most such are a
    // changing value's, never shown again in this cell.
    // The picture is of dc's format and resolution (those of device).
    const auto drawPicture = [&](QPainter& on) {
        on.setFont(font);
        on.setPen(pen);
        texts.DrawOnFill(on, textRect, flags, value, font, back, device);
    };
    // A new picture is put together from the kept glyphs straight into its
    // image, with the render hints a painter on it would have; drawn with a
    // painter only where that cannot be.
    const auto writePicture = [&](QImage& image) {
        const int hints = CCellPictures::BegunHints() | static_cast<int>(dc.renderHints());
        return texts.WriteOnFill(image, textRect, flags, value, font, pen, back, hints, device);
    };
    // Each handed on by one reference, which the function holds without a
    // copy of its own on the heap.
    const bool copied = pictures.DrawSeen(
        dc, rect.topLeft(), std::move(lookUp), [&writePicture](QImage& image) { return writePicture(image); },
        [&drawPicture](QPainter& on) { drawPicture(on); });
    // Only a text put together (or drawn) on dc reads dc's font and pen: a
    // copied picture needs neither. A text drawn straight whole into the
    // painter's image is noted, for a cell showing the same later in this
    // paint to copy.
    if (!copied) {
        SetFontAndPen(dc, font, pen);
        if (texts.FillAndDraw(dc, rect, textRect.translated(rect.topLeft()), flags, value, font, back, device)) {
            pictures.DrewStraight(dc);
        }
    }
    return true;
}

bool CGridCellBase::Draw(QPainter& dc, int row, int col, QRect rect, bool eraseBackground)
{
    return DrawCellBody(dc, row, col, rect, eraseBackground, false);
}

bool CGridCellBase::PrintCell(QPainter& dc, int row, int col, QRect rect)
{
    return DrawCellBody(dc, row, col, rect, true, true);
}

QSize CGridCellBase::GetTextExtent(const std::string& text) const
{
    const QFontMetrics metrics(ResolvedFont());
    const QString value = QString::fromStdString(text);
    if (value.isEmpty()) {
        return QSize(0, metrics.height());
    }
    return metrics.size(Qt::TextSingleLine, value);
}

QSize CGridCellBase::GetCellExtent() const
{
    return GetCellExtent(GetText());
}

QSize CGridCellBase::GetCellExtent(const std::string& content) const
{
    const QSize text = GetTextExtent(content);
    const int margin = GetMargin();
    return QSize(text.width() + 2 * margin, text.height() + 2 * margin);
}

bool CGridCellBase::Edit(int, int, QRect, char32_t)
{
    return false;
}

void CGridCellBase::EndEdit()
{
}

void CGridCellBase::OnEndEdit()
{
}

} // namespace tw
