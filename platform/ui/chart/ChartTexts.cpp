#include "platform/ui/chart/ChartTexts.h"

#include "platform/ui/chart/ChartPaint.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

namespace tw {

namespace {

// Marks a block laid out in the direction its letters give.
constexpr int kAutoDirection = 0x100000;

// A painter whose texts land on an image as they are laid out: an image
// painted on, or a widget's backing store.
bool Keeps(const QPainter& painter)
{
    return painter.device() != nullptr && chartpaint::PaintedImage(painter) != nullptr &&
           painter.transform().type() <= QTransform::TxTranslate;
}

// One line, left to right, with nothing drawText would expand first.
bool LaysOutAsOneLine(const QString& text)
{
    return !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x9c || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator || c.direction() == QChar::DirR || c.direction() == QChar::DirAL ||
               c.direction() == QChar::DirRLE || c.direction() == QChar::DirRLO || c.direction() == QChar::DirRLI ||
               c.direction() == QChar::DirAN;
    });
}

// Lines drawText(rect) lays out as they come: no right-to-left letters, no
// length variants, no carriage returns.
bool LaysOutAsBlock(const QString& text)
{
    return !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() == 0x9c || c == u'\r' || c.direction() == QChar::DirR || c.direction() == QChar::DirAL ||
               c.direction() == QChar::DirRLE || c.direction() == QChar::DirRLO || c.direction() == QChar::DirRLI ||
               c.direction() == QChar::DirAN;
    });
}

} // namespace

CChartTexts::CChartTexts() = default;
CChartTexts::~CChartTexts() = default;

CChartTexts& CChartTexts::Instance()
{
    static CChartTexts texts;
    return texts;
}

size_t CChartTexts::sKeyHash::operator()(const sKey& key) const
{
    return (key.textHash * 1000003u ^ static_cast<size_t>(key.font)) * 1000003u ^ static_cast<size_t>(key.resolution);
}

int CChartTexts::FontIndex(const QFont& font)
{
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts[i] == font) {
            return static_cast<int>(i);
        }
    }
    if (m_fonts.size() >= kMostFonts) {
        m_kept.clear();
        m_last = nullptr;
        m_places.clear();
        m_fonts.clear();
    }
    m_fonts.push_back(font);
    return static_cast<int>(m_fonts.size() - 1);
}

const CChartTexts::sResolution& CChartTexts::Resolution(const QPainter& painter)
{
    // A widget is asked through its window and screen: once per device and
    // image it paints into (a backing store, painted on, takes a new cache
    // key at each paint). An image answers at once.
    const QPaintDevice* device = painter.device();
    const QImage* target = chartpaint::PaintedImage(painter);
    const qint64 image = target != nullptr ? target->cacheKey() : 0;
    if (device->devType() == QInternal::Widget && m_resolution.device == device && m_resolution.imageKey == image) {
        return m_resolution;
    }
    m_resolution.device = device;
    m_resolution.imageKey = image;
    m_resolution.y = device->logicalDpiY();
    m_resolution.image = target != nullptr && (device == target || (device->logicalDpiX() == target->logicalDpiX() &&
                                                                   m_resolution.y == target->logicalDpiY()));
    return m_resolution;
}

const CChartTexts::sKept* CChartTexts::Find(QPainter& painter, const QString& text)
{
    if (!Keeps(painter)) {
        return nullptr;
    }
    const QFont& font = painter.font(); // as the painter resolved it for its device
    const int index = FontIndex(font);
    const int resolution = Resolution(painter).y;
    if (m_last != nullptr && m_last->font == index && m_lastResolution == resolution && m_lastText == text) {
        return m_last;
    }
    sKey key{text, index, resolution, 0, qHash(text)};
    auto found = m_kept.find(key);
    const sKept* kept = found != m_kept.end() ? &found->second : &Lay(std::move(key), font);
    m_last = kept;
    m_lastText = text;
    m_lastResolution = resolution;
    return kept;
}

CChartTexts::sKept& CChartTexts::Lay(sKey key, const QFont& font)
{
    const QString& text = key.text;
    sKept kept;
    kept.font = key.font;
    kept.textHash = key.textHash;
    if (!LaysOutAsOneLine(text)) {
        kept.advance = QFontMetricsF(font).horizontalAdvance(text);
    } else {
        // Laid out as drawText lays out one line: no width limit, trailing
        // spaces kept, the baseline one ascent below the line's top.
        kept.layout = std::make_unique<QTextLayout>(text, font);
        kept.layout->setCacheEnabled(true);
        QTextOption option;
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        option.setWrapMode(QTextOption::NoWrap);
        kept.layout->setTextOption(option);
        kept.layout->beginLayout();
        QTextLine line = kept.layout->createLine();
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        kept.layout->endLayout();
        kept.ascent = line.ascent();
        // The line's advance sums the glyphs' advances as the font's metrics
        // do, with the text shaped once.
        kept.advance = line.horizontalAdvance();
    }
    return Emplace(std::move(key), std::move(kept));
}

CChartTexts::sKept& CChartTexts::Emplace(sKey key, sKept kept)
{
    if (m_kept.size() >= kMostKept) {
        m_kept.clear();
        m_last = nullptr;
    }
    return m_kept.emplace(std::move(key), std::move(kept)).first->second;
}

QSizeF CChartTexts::BlockSize(const QFont& font, int align, const QString& text)
{
    // Measured at the screen's resolution, as QFontMetricsF(font) measures.
    sKey key{text, FontIndex(font), -1, align, qHash(text)};
    auto found = m_kept.find(key);
    if (found != m_kept.end()) {
        return found->second.size;
    }
    sKept kept;
    kept.size = QFontMetricsF(font).boundingRect(QRectF(0, 0, 10000, 10000), align, text).size();
    return Emplace(std::move(key), std::move(kept)).size;
}

const CChartTexts::sKept* CChartTexts::FindBlock(QPainter& painter, int align, const QString& text)
{
    // Left to right, or by the text's own letters (none right to left here).
    const Qt::LayoutDirection direction = painter.layoutDirection();
    if (!Keeps(painter) || direction == Qt::RightToLeft || !LaysOutAsBlock(text)) {
        return nullptr;
    }
    const QFont& font = painter.font();
    sKey key{text, FontIndex(font), Resolution(painter).y,
             align | (direction == Qt::LayoutDirectionAuto ? kAutoDirection : 0), qHash(text)};
    auto found = m_kept.find(key);
    if (found != m_kept.end()) {
        return &found->second;
    }
    // Laid out as drawText(rect) lays out a text: tabs become spaces and line
    // feeds line breaks; lines of no width limit with trailing spaces kept,
    // each on a whole pixel one leading below the last.
    QString lines = text;
    for (QChar& c : lines) {
        if (c == u'\t') {
            c = u' ';
        } else if (c == u'\n') {
            c = QChar::LineSeparator;
        }
    }
    sKept kept;
    kept.font = key.font;
    kept.textHash = key.textHash;
    kept.align = key.align;
    kept.layout = std::make_unique<QTextLayout>(lines, font);
    kept.layout->setCacheEnabled(true);
    QTextOption option;
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    kept.layout->setTextOption(option);
    const double leading = QFontMetricsF(font).leading();
    double height = -leading;
    double width = 0;
    double beforeLast = -1; // the bottom of the line before the last
    kept.layout->beginLayout();
    for (QTextLine line = kept.layout->createLine(); line.isValid(); line = kept.layout->createLine()) {
        line.setLineWidth(0x01000000);
        if (line.lineNumber() > 0) {
            beforeLast = height;
        }
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        width = std::max(width, line.naturalTextWidth());
    }
    kept.layout->endLayout();
    kept.size = QSizeF(width, height);
    kept.ascent = beforeLast;
    return &Emplace(std::move(key), std::move(kept));
}

void CChartTexts::DrawBlock(QPainter& painter, const QRectF& rect, int align, const QString& text)
{
    const sKept* kept = FindBlock(painter, align, text);
    // drawText stops laying out at the first line that reaches the rect's
    // bottom: a rect that ends above the last line shows fewer lines.
    if (kept == nullptr || rect.height() <= kept->ascent) {
        painter.drawText(rect, align, text);
        return;
    }
    const double width = kept->size.width();
    const double xoff = align == Qt::AlignRight     ? rect.width() - width
                        : align == Qt::AlignHCenter ? (rect.width() - width) / 2
                                                    : 0;
    // drawText clips to the rect only when the lines would leave it.
    const bool clip = !rect.contains(QRectF(rect.x() + xoff, rect.y(), width, kept->size.height()));
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    for (int i = 0; i < kept->layout->lineCount(); ++i) {
        const QTextLine line = kept->layout->lineAt(i);
        const double advance = line.horizontalAdvance();
        const double x = align == Qt::AlignRight     ? rect.width() - advance
                         : align == Qt::AlignHCenter ? (rect.width() - advance) / 2
                                                     : 0;
        const QPointF at(rect.x() + x, rect.y());
        if (clip || !DrawKept(painter, text, *kept, i, advance, at)) {
            line.draw(&painter, at);
        }
    }
    if (clip) {
        painter.restore();
    }
}

double CChartTexts::Advance(QPainter& painter, const QString& text)
{
    if (const sKept* kept = Find(painter, text)) {
        return kept->advance;
    }
    return QFontMetricsF(painter.font()).horizontalAdvance(text);
}

void CChartTexts::Draw(QPainter& painter, const QPointF& baseline, const QString& text)
{
    const sKept* kept = Find(painter, text);
    if (kept == nullptr || !kept->layout) {
        painter.drawText(baseline, text);
        return;
    }
    const QPointF topLeft(baseline.x(), baseline.y() - kept->ascent);
    if (!DrawKept(painter, text, *kept, 0, kept->advance, topLeft)) {
        kept->layout->lineAt(0).draw(&painter, topLeft);
    }
}

size_t CChartTexts::sPlaceKeyHash::operator()(const sPlaceKey& key) const
{
    return (((key.textHash * 1000003u ^ static_cast<size_t>(key.font * 64 + key.line)) * 1000003u ^
             static_cast<size_t>(key.resolution)) *
                1000003u ^
            static_cast<size_t>(key.x * 64 + key.y)) *
               1000003u ^
           static_cast<size_t>(key.format * 1024 + key.hints);
}

bool CChartTexts::DrawKept(QPainter& painter, const QString& text, const sKept& kept, int lineIndex, double advance,
                           const QPointF& at)
{
    const QTextLine line = kept.layout->lineAt(lineIndex);
    // A block's lines lie on whole pixels below its top: a line's place
    // within a pixel is the block's.
    const QPointF position = line.position();
    if (position.x() != std::floor(position.x()) || position.y() != std::floor(position.y())) {
        return false;
    }
    const QPointF topLeft = at + position;
    // Keeps(painter) holds: the painter draws on an image, moved at most.
    const QImage& target = *chartpaint::PaintedImage(painter);
    const QImage::Format format = target.format();
    const QTransform transform = painter.deviceTransform();
    const double dx = transform.dx();
    const double dy = transform.dy();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) ||
        target.devicePixelRatio() != 1 || transform.type() > QTransform::TxTranslate || dx != std::floor(dx) ||
        dy != std::floor(dy) || painter.hasClipping() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1 ||
        painter.backgroundMode() != Qt::TransparentMode || painter.pen().brush().style() != Qt::SolidPattern) {
        return false;
    }
    // Its pictures are drawn at the image's resolution: a widget painting
    // into a backing store of another resolution draws its texts.
    const sResolution& resolution = Resolution(painter);
    if (!resolution.image) {
        return false;
    }
    const double left = topLeft.x() + dx;
    const double top = topLeft.y() + dy;
    // Left of or above the image, far off it, or not a number: drawn. (A
    // place left of the image is cut to a glyph's place towards it, where
    // one on it is cut away from it: a picture drawn on its own would not
    // match.)
    if (!(left >= 0 && top >= 0 && left < 1e6 && top < 1e6)) {
        return false;
    }
    // The line's glyphs are placed from its start in 64ths of a pixel: the
    // layout cuts the start it is drawn from to a 64th (towards zero, as an
    // integer cast of 64 times it does), then adds its own whole-pixel place
    // and the whole pixels the painter is moved by. Two starts cut to the
    // same 64th give the same pixels, so a place is that 64th, and a label
    // moving on by a fraction of a pixel meets the pictures of the 64ths it
    // was drawn in before.
    const int x64 = static_cast<int>(at.x() * 64) + 64 * static_cast<int>(position.x() + dx);
    const int y64 = static_cast<int>(at.y() * 64) + 64 * static_cast<int>(position.y() + dy);
    const int pixelLeft = x64 >> 6;
    const int pixelTop = y64 >> 6;
    sPlaceKey key{text,       kept.textHash, kept.font,   kept.align, lineIndex, resolution.y, x64 & 63,
                  y64 & 63, int(format),   int(painter.renderHints())};
    auto found = m_places.find(key);
    if (found == m_places.end()) {
        if (m_places.size() >= kMostPlaces) {
            m_places.clear();
        }
        found = m_places.emplace(std::move(key), sPlace{}).first;
    }
    sPlace& place = found->second;
    // The text is drawn inside a margin a third of its line's height, room
    // for a glyph that reaches past its advance or its line (one that
    // reaches the picture's edge leaves the text to be drawn).
    const int margin = static_cast<int>(std::ceil(line.height() / 3)) + 2;
    const QSize size(static_cast<int>(std::ceil(advance)) + 2 * margin,
                     static_cast<int>(std::ceil(line.height())) + 2 * margin);
    // The line drawn from the same place within a pixel as on the device.
    const QPointF within(margin + found->first.x / 64.0 - position.x(), margin + found->first.y / 64.0 - position.y());
    const auto drawOn = [&](QImage& image, QRgb back, const QColor& pen) {
        image = QImage(size, format);
        image.setDotsPerMeterX(target.dotsPerMeterX());
        image.setDotsPerMeterY(target.dotsPerMeterY());
        image.fill(back);
        QPainter on(&image);
        on.setRenderHints(painter.renderHints());
        on.setFont(painter.font());
        on.setPen(pen);
        line.draw(&on, within);
    };
    if (!place.measured) {
        // The pixels the text touches: white on black, any part of a pixel
        // it covers shows.
        QImage cover;
        const QRgb black = qRgb(0, 0, 0);
        drawOn(cover, black, Qt::white);
        int x0 = size.width(), y0 = size.height(), x1 = -1, y1 = -1;
        const auto touched = [black](QRgb pixel) { return pixel != black; };
        for (int y = 0; y < size.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(cover.constScanLine(y));
            const QRgb* end = row + size.width();
            const QRgb* first = std::find_if(row, end, touched);
            if (first == end) {
                continue;
            }
            const QRgb* last = std::find_if(std::reverse_iterator(end), std::reverse_iterator(first + 1), touched).base();
            x0 = std::min(x0, static_cast<int>(first - row));
            x1 = std::max(x1, static_cast<int>(last - row) - 1);
            y0 = std::min(y0, y);
            y1 = y;
        }
        place.measured = true;
        if (x1 < 0) {
            place.copyable = true; // touches no pixel
        } else {
            place.copyable = x0 > 0 && y0 > 0 && x1 < size.width() - 1 && y1 < size.height() - 1;
            place.box = QRect(QPoint(x0 - margin, y0 - margin), QPoint(x1 - margin, y1 - margin));
        }
    }
    if (!place.copyable) {
        return false;
    }
    if (place.box.isEmpty()) {
        ++m_copies;
        return true;
    }
    const QRect box = place.box.translated(pixelLeft, pixelTop);
    if (!target.rect().contains(box)) {
        return false;
    }
    // The pixels it touches inside the paint's region (a text wholly
    // outside it shows nothing of itself) must all hold one opaque colour:
    // outside the region nothing is written, whatever the pixels hold.
    const QRegion region = chartpaint::PaintRegion(painter);
    if (!region.isEmpty() && !region.intersects(box)) {
        return true;
    }
    std::optional<QRgb> back;
    bool oneColour = true;
    chartpaint::ForEachInRegion(painter, target, box, [&](QRgb* row, int width, QPoint) {
        if (!back) {
            back = *row;
            if (qAlpha(*back) != 255) {
                oneColour = false;
            }
        }
        // Against a row of that colour: a block compare reads many pixels
        // at a step.
        const size_t count = static_cast<size_t>(width);
        if (m_backRow.size() < count || m_backRow.front() != *back) {
            m_backRow.assign(std::max(count, m_backRow.size()), *back);
        }
        oneColour = oneColour && std::memcmp(row, m_backRow.data(), count * sizeof(QRgb)) == 0;
    });
    if (!back || !oneColour) {
        return false;
    }
    const QColor pen = painter.pen().color();
    auto picture = std::find_if(place.pictures.begin(), place.pictures.end(),
                                [&](const sPicture& p) { return p.back == *back && p.pen == pen; });
    if (picture == place.pictures.end()) {
        if (place.pictures.size() >= kMostPictures) {
            place.pictures.erase(place.pictures.begin());
        }
        QImage drawn;
        drawOn(drawn, *back, pen);
        place.pictures.push_back({pen, *back, drawn.copy(place.box.translated(margin, margin))});
        picture = place.pictures.end() - 1;
    }
    // Its opaque pixels in the image's format, drawn over any others, are
    // copied as they are inside the paint's region: written straight, row
    // by row.
    const QImage& image = picture->image;
    chartpaint::ForEachInRegion(painter, target, box, [&](QRgb* row, int width, QPoint at) {
        std::memcpy(row, reinterpret_cast<const QRgb*>(image.constScanLine(at.y() - box.top())) + (at.x() - box.left()),
                    static_cast<size_t>(width) * sizeof(QRgb));
    });
    ++m_copies;
    return true;
}

} // namespace tw
