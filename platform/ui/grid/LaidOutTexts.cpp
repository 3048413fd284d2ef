#include "platform/ui/grid/LaidOutTexts.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

int Resolution(const QPaintDevice* device)
{
    return device != nullptr ? device->logicalDpiY() : 0;
}

} // namespace

CLaidOutTexts::CLaidOutTexts() = default;
CLaidOutTexts::~CLaidOutTexts() = default;

CLaidOutTexts& CLaidOutTexts::Instance()
{
    static CLaidOutTexts texts;
    return texts;
}

size_t CLaidOutTexts::sKeyHash::operator()(const sKey& key) const
{
    size_t h = qHash(key.text);
    for (const int n : {key.font, key.width, key.height, key.flags, key.resolution}) {
        h = h * 1000003u ^ static_cast<size_t>(n);
    }
    return h;
}

QString CLaidOutTexts::Elided(const QString& text, const QFont& font, QPaintDevice* device, int width)
{
    sKey key{text, FontIndex(font), width, 0, 0, Resolution(device)};
    if (const auto found = m_elided.find(key); found != m_elided.end()) {
        return found->second;
    }
    QString cut = QFontMetrics(font, device).elidedText(text, Qt::ElideRight, width);
    MakeRoom();
    m_elided.emplace(std::move(key), cut);
    return cut;
}

void CLaidOutTexts::Draw(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font)
{
    if (!Keepable(text, flags)) {
        dc.drawText(rect, flags, text);
        return;
    }
    const sLaidOut& laid = Find(dc, rect, flags, text, font);
    if (laid.clip) {
        dc.save();
        dc.setClipRect(rect, Qt::IntersectClip);
    }
    laid.layout->lineAt(0).draw(&dc, QPointF(rect.x() + laid.offset.x(), rect.y() + laid.offset.y()));
    if (laid.clip) {
        dc.restore();
    }
}

const CLaidOutTexts::sLaidOut& CLaidOutTexts::Find(QPainter& dc, const QRect& rect, int flags, const QString& text,
                                                   const QFont& font)
{
    sKey key{text, FontIndex(font), rect.width(), rect.height(), flags, Resolution(dc.device())};
    auto found = m_laidOut.find(key);
    if (found == m_laidOut.end()) {
        MakeRoom();
        sLaidOut laid = LayOut(text, QFont(font, dc.device()), rect.size(), flags);
        found = m_laidOut.emplace(std::move(key), std::move(laid)).first;
    }
    return found->second;
}

bool CLaidOutTexts::FitsWhole(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                              int width)
{
    return Keepable(text, flags) && Find(dc, rect, flags, text, font).advance + 1 <= width;
}

bool CLaidOutTexts::StaysInside(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                                const QRect& bounds)
{
    if (!bounds.contains(rect)) {
        return false;
    }
    if (!Keepable(text, flags)) {
        return false;
    }
    // Clipped or not, the glyphs' ink decides: a text that overflows its
    // rect starts left of it, and glyphs placed left of a picture's edge are
    // not placed as on the device.
    const sLaidOut& laid = Find(dc, rect, flags, text, font);
    const QRectF ink = laid.ink.translated(rect.topLeft()).adjusted(-1, -1, 1, 1);
    return QRectF(bounds).contains(ink);
}

// Where drawText puts the text's one line in area, as its own bounding rect
// of the text gives it: the line's natural width and its height, aligned in
// area. A text ending in a space is measured by the font metrics (drawText
// leaves trailing spaces out of the width, the layout here keeps them).
QRectF CLaidOutTexts::Bounds(const QTextLayout& layout, const QRectF& area, int flags, const QString& text,
                             const QFont& deviceFont)
{
    if (text.isEmpty() || text.back().isSpace() || layout.lineCount() != 1) {
        return QFontMetricsF(deviceFont).boundingRect(area, flags, text);
    }
    const QTextLine line = layout.lineAt(0);
    const qreal width = line.naturalTextWidth();
    const qreal height = line.ascent() + line.descent();
    const qreal down = (flags & Qt::AlignBottom) != 0    ? area.height() - height
                       : (flags & Qt::AlignVCenter) != 0 ? (area.height() - height) / 2
                                                         : 0;
    const qreal across = (flags & Qt::AlignRight) != 0     ? area.width() - width
                         : (flags & Qt::AlignHCenter) != 0 ? (area.width() - width) / 2
                                                           : 0;
    return QRectF(area.x() + across, area.y() + down, width, height);
}

// One line with no tabs or breaks to expand (what drawText would change
// before laying it out): what a cell's text mostly is.
bool CLaidOutTexts::Keepable(const QString& text, int flags)
{
    if ((flags & Qt::TextSingleLine) == 0 || (flags & Qt::TextWordWrap) != 0 || text.isEmpty()) {
        return false;
    }
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x9c || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
}

// Laid out as drawText lays out one line: no width limit, trailing spaces
// kept. Its place in the rect: down as drawText's own bounding rect of the
// text puts it, across from the line's advance (as drawText aligns a line),
// and a clip where the text overflows the rect.
CLaidOutTexts::sLaidOut CLaidOutTexts::LayOut(const QString& text, const QFont& deviceFont, QSize room, int flags)
{
    sLaidOut laid;
    laid.layout = std::make_unique<QTextLayout>(text, deviceFont);
    laid.layout->setCacheEnabled(true);
    QTextOption option;
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setWrapMode(QTextOption::NoWrap);
    laid.layout->setTextOption(option);
    const qreal leading = QFontMetricsF(deviceFont).leading();
    qreal height = -leading;
    laid.layout->beginLayout();
    for (QTextLine line = laid.layout->createLine(); line.isValid(); line = laid.layout->createLine()) {
        line.setLineWidth(0x01000000);
        height = std::ceil(height + leading); // lines on whole pixels
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    laid.layout->endLayout();
    const QRectF area(QPointF(0, 0), QSizeF(room));
    const QRectF bounds = Bounds(*laid.layout, area, flags, text, deviceFont);
    const qreal advance = laid.layout->lineAt(0).horizontalAdvance();
    const qreal across = (flags & Qt::AlignRight) != 0     ? room.width() - advance
                         : (flags & Qt::AlignHCenter) != 0 ? (room.width() - advance) / 2
                                                           : 0;
    laid.offset = QPointF(across, bounds.y());
    laid.advance = advance;
    laid.clip = !area.contains(bounds);
    QRectF ink;
    for (const QGlyphRun& run : laid.layout->glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> places = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < places.size(); ++i) {
            const QRectF glyph = raw.boundingRect(glyphs[i]).translated(places[i]);
            if (!glyph.isEmpty()) {
                ink = ink.isNull() ? glyph : ink.united(glyph);
            }
        }
    }
    laid.ink = ink.translated(laid.offset);
    return laid;
}

int CLaidOutTexts::FontIndex(const QFont& font)
{
    // Fonts that share their data compare at once; a grid draws in a few.
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts[i] == font) {
            return static_cast<int>(i);
        }
    }
    if (m_fonts.size() >= kMostFonts) {
        m_laidOut.clear();
        m_elided.clear();
        m_fonts.clear();
    }
    m_fonts.push_back(font);
    return static_cast<int>(m_fonts.size() - 1);
}

void CLaidOutTexts::MakeRoom()
{
    if (Count() >= kMostKept) {
        m_laidOut.clear();
        m_elided.clear();
    }
}

} // namespace tw
