#include "platform/ui/grid/LaidOutTexts.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QTextLayout>
#include <QTextOption>
#include <QTransform>

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <cstring>

namespace tw {

namespace {

int Resolution(const QPaintDevice* device)
{
    return device != nullptr ? device->logicalDpiY() : 0;
}

// An image of resolution dots per inch both ways.
void SetResolution(QImage& image, int resolution)
{
    const int perMetre = static_cast<int>(std::lround(resolution / 0.0254));
    image.setDotsPerMeterX(perMetre);
    image.setDotsPerMeterY(perMetre);
}

} // namespace

CLaidOutTexts::CLaidOutTexts() = default;
CLaidOutTexts::~CLaidOutTexts() = default;
CLaidOutTexts::sLaidOut::sLaidOut() = default;
CLaidOutTexts::sLaidOut::sLaidOut(const QRawFont& font) : raw(font) {}
CLaidOutTexts::sLaidOut::sLaidOut(sLaidOut&&) noexcept = default;
CLaidOutTexts::sLaidOut& CLaidOutTexts::sLaidOut::operator=(sLaidOut&&) noexcept = default;
CLaidOutTexts::sLaidOut::~sLaidOut() = default;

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
    std::optional<QString> fromGlyphs = CutFromGlyphs(text, key.font, key.resolution, font, device, width);
    QString cut = fromGlyphs.has_value() ? std::move(*fromGlyphs)
                                         : QFontMetrics(font, device).elidedText(text, Qt::ElideRight, width);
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
    const sLaidOut* laid = &Find(dc, rect, flags, text, font);
    const QPointF origin = Origin(*laid, rect);
    // A glyph run lands where the layout's glyphs land on an image (another
    // engine, a printer's or a recorder's, is given the text itself) where
    // it starts at or right of the device's left edge, unscaled; a text
    // drawn elsewhere (cut off at the device's left edge) is laid out for
    // this once.
    sLaidOut laidOut;
    if (laid->layout == nullptr) {
        const QTransform transform = dc.combinedTransform();
        const QPointF at = transform.map(origin);
        const QPaintEngine* engine = dc.paintEngine();
        if (engine == nullptr || engine->type() != QPaintEngine::Raster ||
            transform.type() > QTransform::TxTranslate || at.x() < 0) {
            laidOut = LayOut(text, QFont(font, dc.device()), rect.size(), flags);
            laid = &laidOut;
        }
    }
    if (laid->clip) {
        dc.save();
        dc.setClipRect(rect, Qt::IntersectClip);
    }
    if (laid->layout != nullptr) {
        laid->layout->lineAt(0).draw(&dc, origin);
    } else {
        if (!laid->run) {
            QGlyphRun& run = laid->run.emplace();
            run.setRawFont(laid->raw);
            run.setGlyphIndexes(QList<quint32>(laid->glyphs.begin(), laid->glyphs.end()));
            run.setPositions(QList<QPointF>(laid->places.begin(), laid->places.end()));
        }
        dc.drawGlyphRun(origin, *laid->run);
    }
    if (laid->clip) {
        dc.restore();
    }
}

size_t CLaidOutTexts::sTileKeyHash::operator()(const sTileKey& key) const
{
    size_t h = static_cast<size_t>(key.font);
    for (const int64_t n : {static_cast<int64_t>(key.glyph), static_cast<int64_t>(key.x),
                            static_cast<int64_t>(key.y), static_cast<int64_t>(key.pen),
                            static_cast<int64_t>(key.back), static_cast<int64_t>(key.format),
                            static_cast<int64_t>(key.hints)}) {
        h = h * 1000003u ^ static_cast<size_t>(n);
    }
    return h;
}

void CLaidOutTexts::DrawOnFill(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                               const QColor& back)
{
    // A copy stands in for drawing where the painter only moves by whole
    // pixels (KeyFor).
    const std::optional<CCellPictures::sKey> device =
        Keepable(text, flags) ? CCellPictures::KeyFor(dc, back) : std::nullopt;
    if (!device.has_value()) {
        Draw(dc, rect, flags, text, font);
        return;
    }
    DrawOnFill(dc, rect, flags, text, font, back, *device);
}

void CLaidOutTexts::DrawOnFill(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                               const QColor& back, const CCellPictures::sKey& device)
{
    PutTogether(dc, rect, flags, text, font, back, device, nullptr);
}

bool CLaidOutTexts::FillAndDraw(QPainter& dc, const QRect& cell, const QRect& rect, int flags, const QString& text,
                                const QFont& font, const QColor& back, const CCellPictures::sKey& device)
{
    const std::optional<CCellPictures::sPlainPart> part = CCellPictures::PlainPart(dc, cell);
    if (!part || part->format != device.format || cell.isEmpty()) {
        dc.fillRect(cell, back);
        DrawOnFill(dc, rect, flags, text, font, back, device);
        return false;
    }
    // The pixels fillRect gives: an opaque colour as it is.
    const QRgb backPixel = back.rgba();
    std::fill(part->first, part->first + cell.width(), backPixel);
    for (int y = 1; y < cell.height(); ++y) {
        std::memcpy(part->first + y * part->line, part->first, static_cast<size_t>(cell.width()) * sizeof(QRgb));
    }
    const sFilled filled{*part, cell};
    PutTogether(dc, rect, flags, text, font, back, device, &filled);
    return true;
}

void CLaidOutTexts::PutTogether(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                                const QColor& back, const CCellPictures::sKey& device, const sFilled* filled)
{
    // In a plain pen only.
    const QPen& pen = dc.pen();
    if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern ||
        !Arrange(sCanvas{dc.device(), pen.color().rgba(), static_cast<int>(dc.renderHints()), device.resolution,
                         dc.combinedTransform()},
                 rect, flags, text, font, back, device)) {
        Draw(dc, rect, flags, text, font);
        return;
    }
    const sArranged& put = m_arranged;
    if (put.count == 0) {
        return;
    }
    const QRgb backPixel = back.rgba();
    const QRect& shown = put.shown;
    // Where no two glyphs' changed spans meet on a line, the spans are
    // copied straight into the painter's image where the painter draws
    // there plainly and the part lies inside its clip, else into the
    // scratch image. Glyphs whose spans meet are put together pixel by
    // pixel.
    if (!SpansMeet(put.copies.data(), put.count)) {
        if (shown.isEmpty()) {
            return;
        }
        // Into a part of the image just filled with the background (its
        // pixels need no filling again), else where PlainPart allows.
        if (filled != nullptr && filled->rect.contains(shown)) {
            const CCellPictures::sPlainPart& part = filled->part;
            PutSpans(part.first + (shown.y() - filled->rect.y()) * part.line + (shown.x() - filled->rect.x()),
                     part.line, false, backPixel);
            return;
        }
        if (const std::optional<CCellPictures::sPlainPart> part = CCellPictures::PlainPart(dc, shown);
            part && part->format == device.format) {
            PutSpans(part->first, part->line, true, backPixel);
            return;
        }
        Scratch(shown.size(), device.format);
        PutSpans(reinterpret_cast<QRgb*>(m_scratch.bits()),
                 m_scratch.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb)), true, backPixel);
        dc.drawImage(shown.topLeft(), m_scratch, QRect(QPoint(0, 0), shown.size()));
        return;
    }
    if (!Compose(backPixel, device.format)) {
        Draw(dc, rect, flags, text, font);
        return;
    }
    if (!shown.isEmpty()) {
        CCellPictures::CopyOpaque(dc, shown.topLeft(), m_scratch, shown.translated(-put.touched.topLeft()));
    }
}

bool CLaidOutTexts::WriteOnFill(QImage& image, const QRect& rect, int flags, const QString& text, const QFont& font,
                                const QColor& pen, const QColor& back, int hints, const CCellPictures::sKey& device)
{
    if (image.format() != static_cast<QImage::Format>(device.format) ||
        !Arrange(sCanvas{&image, pen.rgba(), hints, device.resolution, QTransform()}, rect, flags, text, font, back,
                 device)) {
        return false;
    }
    const sArranged& put = m_arranged;
    if (put.count == 0) {
        return true;
    }
    const QRect& shown = put.shown;
    const QRgb backPixel = back.rgba();
    const qsizetype line = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    if (!SpansMeet(put.copies.data(), put.count)) {
        if (shown.isEmpty()) {
            return true;
        }
        if (!image.rect().contains(shown)) {
            return false;
        }
        PutSpans(reinterpret_cast<QRgb*>(image.bits()) + shown.y() * line + shown.x(), line, false, backPixel);
        return true;
    }
    if (!Compose(backPixel, device.format)) {
        return false;
    }
    if (shown.isEmpty()) {
        return true;
    }
    if (!image.rect().contains(shown)) {
        return false;
    }
    const QPoint from = shown.topLeft() - put.touched.topLeft();
    const size_t bytes = static_cast<size_t>(shown.width()) * sizeof(QRgb);
    for (int y = 0; y < shown.height(); ++y) {
        std::memcpy(image.scanLine(shown.y() + y) + static_cast<size_t>(shown.x()) * sizeof(QRgb),
                    m_scratch.constScanLine(from.y() + y) + static_cast<size_t>(from.x()) * sizeof(QRgb), bytes);
    }
    return true;
}

// A place on a 64th of a pixel draws as its run's first place; any other
// keeps its own picture.
inline void CLaidOutTexts::SnapPlace(const sAxis& axis, int& within, int& pixel)
{
    constexpr int kPart = kWithinPixel / kPlaces;
    if (within % kPart != 0) {
        return;
    }
    const size_t place = static_cast<size_t>(within / kPart);
    pixel += axis.shift[place];
    within = axis.rep[place] * kPart;
}

void CLaidOutTexts::ClearTiles()
{
    m_tiles.clear();
    m_tileMemo.fill(sTileMemo{});
}

// A few bits mixed from the parts of a tile's key that differ between the
// glyphs of one text and between the colours of neighbouring cells.
inline size_t CLaidOutTexts::MemoSlot(const sTileKey& key)
{
    const uint32_t mixed = (key.glyph * 0x9e3779b1u) ^ (static_cast<uint32_t>(key.x) * 0x85ebca6bu) ^
                           (static_cast<uint32_t>(key.y) * 0xc2b2ae35u) ^ (key.pen * 0x27d4eb2fu) ^ key.back;
    return (mixed ^ (mixed >> 15)) % kTileMemo;
}

bool CLaidOutTexts::Arrange(const sCanvas& canvas, const QRect& rect, int flags, const QString& text,
                            const QFont& font, const QColor& back, const CCellPictures::sKey& device)
{
    if (!Keepable(text, flags)) {
        return false;
    }
    const sLaidOut& laid = Find(canvas.device, rect, flags, text, font, device.resolution);
    const QPointF origin = Origin(laid, rect);
    // A text clipped to rect is copied as far as rect goes.
    if (laid.layout != nullptr || canvas.toDevice.map(origin).x() < 0) {
        return false;
    }
    const QVarLengthArray<quint32, 16>& glyphs = laid.glyphs;
    const QVarLengthArray<QPointF, 16>& places = laid.places;
    const QRawFont& raw = laid.raw;
    // Find left the font's index in the key it found the text by.
    const uint64_t fontKey = static_cast<uint64_t>(static_cast<uint32_t>(m_lastKey.font)) << 32 |
                             static_cast<uint32_t>(device.resolution);
    if (m_tiles.size() + static_cast<size_t>(glyphs.size()) > kMostTiles) {
        ClearTiles();
    }
    sArranged& put = m_arranged;
    if (glyphs.size() > static_cast<qsizetype>(put.copies.size())) {
        return false;
    }
    const sPlaces& alike = PlacesFor(fontKey, raw, canvas, device.format);
    if (!alike.copies) {
        return false;
    }
    int touchedLeft = std::numeric_limits<int>::max();
    int touchedTop = std::numeric_limits<int>::max();
    int touchedRight = std::numeric_limits<int>::min();
    int touchedBottom = std::numeric_limits<int>::min();
    const QRgb backRgba = back.rgba();
    size_t count = 0;
    // A place's pixel and its place within that pixel along one axis, in
    // kWithinPixel parts, snapped to its run's first; false where it is
    // finer than the tiles' (the text is then drawn as it is).
    const auto within = [&](qreal at, const sAxis& axis, int& pixel, int& part) {
        // std::floor for a place well inside int's range, without its call
        // (a truncation, one less below zero).
        pixel = static_cast<int>(at);
        pixel -= pixel > at ? 1 : 0;
        const qreal parts = (at - pixel) * kWithinPixel;
        part = static_cast<int>(parts);
        if (parts != part) {
            return false;
        }
        if (alike.runs) {
            SnapPlace(axis, part, pixel);
        }
        return true;
    };
    // The glyphs of a line mostly share their place down: it is found once
    // for each place down they stand at.
    qreal lastDown = 0;
    int pixelY = 0;
    int withinY = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const qreal down = origin.y() + places[i].y();
        if (i == 0 || down != lastDown) {
            if (!within(down, alike.down, pixelY, withinY)) {
                return false;
            }
            lastDown = down;
        }
        QPoint pixel(0, pixelY);
        int withinX = 0;
        if (!within(origin.x() + places[i].x(), alike.across, pixel.rx(), withinX)) {
            return false;
        }
        const sTileKey key{fontKey, glyphs[i], withinX, withinY, canvas.pen, backRgba, device.format, canvas.hints};
        // Most glyphs were found for a text before: the memo answers them
        // without hashing the whole key.
        sTileMemo& memo = m_tileMemo[MemoSlot(key)];
        if (memo.tile == nullptr || !(memo.key == key)) {
            memo.tile = &Tile(key, raw, canvas);
            memo.key = key;
        }
        const sTile& tile = *memo.tile;
        if (!tile.copyable) {
            return false;
        }
        if (tile.box.isEmpty()) {
            continue;
        }
        const QPoint at = pixel + tile.place;
        put.copies[count] = {&tile, at, tile.box.translated(at)};
        const QRect& box = put.copies[count].box;
        touchedLeft = std::min(touchedLeft, box.left());
        touchedTop = std::min(touchedTop, box.top());
        touchedRight = std::max(touchedRight, box.right());
        touchedBottom = std::max(touchedBottom, box.bottom());
        ++count;
    }
    put.count = count;
    if (count > 0) {
        put.touched = QRect(QPoint(touchedLeft, touchedTop), QPoint(touchedRight, touchedBottom));
        put.shown = laid.clip ? put.touched.intersected(rect) : put.touched;
    }
    return true;
}

namespace {

// Copies count pixels (count > 0). A span is a few pixels, too few for a
// call or a loop to pay: up to eight are two moves of four or two pixels
// that meet or overlap in the middle (both read the same source, so the
// pixels they both write are the same).
inline void CopySpan(QRgb* to, const QRgb* from, int count)
{
    using Four = std::array<QRgb, 4>;
    using Two = std::array<QRgb, 2>;
    const auto move = [&]<class Part>(int at) {
        Part part;
        std::memcpy(&part, from + at, sizeof(Part));
        std::memcpy(to + at, &part, sizeof(Part));
    };
    if (count >= 4) {
        if (count > 8) {
            for (int at = 0; at + 4 < count; at += 4) {
                move.template operator()<Four>(at);
            }
        } else {
            move.template operator()<Four>(0);
        }
        move.template operator()<Four>(count - 4);
    } else if (count >= 2) {
        move.template operator()<Two>(0);
        move.template operator()<Two>(count - 2);
    } else {
        to[0] = from[0];
    }
}

} // namespace

// Each pixel a glyph changes is copied from its picture with the span it
// lies in (the span's other pixels are the background's, as drawing leaves
// them); first is shown's top left pixel. Filling, the background's first
// line is filled and copied to the others.
void CLaidOutTexts::PutSpans(QRgb* first, qsizetype line, bool fill, QRgb back) const
{
    const sArranged& put = m_arranged;
    const QRect& shown = put.shown;
    if (fill) {
        std::fill(first, first + shown.width(), back);
        for (int y = 1; y < shown.height(); ++y) {
            std::memcpy(first + y * line, first, static_cast<size_t>(shown.width()) * sizeof(QRgb));
        }
    }
    // Nothing cut off (what the text touches is all shown): each span is
    // copied whole.
    if (shown == put.touched) {
        for (size_t i = 0; i < put.count; ++i) {
            const sTile& tile = *put.copies[i].tile;
            const QPoint at = put.copies[i].at - shown.topLeft();
            const QRgb* const source = reinterpret_cast<const QRgb*>(tile.image.constBits());
            // A tile's margin may lie above or left of shown, so the offsets
            // are summed before indexing: only pixels inside shown are
            // addressed.
            const qsizetype origin = at.y() * line + at.x();
            const sTile::sRun* const end = tile.runs.data() + tile.runs.size();
            for (const sTile::sRun* run = tile.runs.data(); run != end; ++run) {
                // Read before the copy, which the compiler must take to
                // write over them (pixels and ints may share memory).
                const qsizetype to = origin + run->line * line + run->first;
                const qsizetype from = run->from;
                const int count = run->end - run->first;
                CopySpan(first + to, source + from, count);
            }
        }
        return;
    }
    for (size_t i = 0; i < put.count; ++i) {
        const sTile& tile = *put.copies[i].tile;
        const QPoint at = put.copies[i].at;
        const int top = std::max(tile.box.top(), shown.top() - at.y());
        const int bottom = std::min(tile.box.bottom(), shown.bottom() - at.y());
        if (top > bottom) {
            continue;
        }
        // Both in the tile's columns.
        const int low = shown.left() - at.x();
        const int high = shown.right() + 1 - at.x();
        const qsizetype imageLine = tile.image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
        const QRgb* source = reinterpret_cast<const QRgb*>(tile.image.constBits()) + top * imageLine;
        QRgb* target = first + (at.y() + top - shown.top()) * line;
        const int shift = at.x() - shown.left();
        const std::pair<int, int>* span = tile.spans.data() + top;
        for (int y = top; y <= bottom; ++y, ++span) {
            const int left = std::max(span->first, low);
            const int right = std::min(span->second, high);
            if (left < right) {
                CopySpan(target + (left + shift), source + left, right - left);
            }
            if (y < bottom) {
                source += imageLine;
                target += line;
            }
        }
    }
}

// The glyphs' pixels put together on the background in the scratch image
// (the part the text touches at its top left): each pixel a glyph changes
// takes that glyph's pixel drawn on the background alone, which is what
// drawing gives while no other glyph changes the same pixel. False where
// two glyphs change the same pixel (found after all are in; the scratch
// image is then left unshown).
bool CLaidOutTexts::Compose(QRgb back, int format)
{
    const sArranged& put = m_arranged;
    const QRect& touched = put.touched;
    const int width = touched.width();
    const int height = touched.height();
    Scratch(touched.size(), format);
    uchar* const scratch = m_scratch.bits();
    const qsizetype scratchLine = m_scratch.bytesPerLine();
    for (int y = 0; y < height; ++y) {
        auto* to = reinterpret_cast<QRgb*>(scratch + y * scratchLine);
        std::fill(to, to + width, back);
    }
    m_taken.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    uint8_t clash = 0;
    for (size_t i = 0; i < put.count; ++i) {
        const sTile& tile = *put.copies[i].tile;
        const QPoint at = put.copies[i].at - touched.topLeft();
        const uchar* const image = tile.image.constBits();
        const qsizetype imageLine = tile.image.bytesPerLine();
        const int imageWidth = tile.image.width();
        const int left = tile.box.left();
        const int span = tile.box.width();
        for (int y = tile.box.top(); y <= tile.box.bottom(); ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(image + y * imageLine) + left;
            const uint8_t* changes = tile.changed.data() + static_cast<size_t>(y) * imageWidth + left;
            auto* to = reinterpret_cast<QRgb*>(scratch + (at.y() + y) * scratchLine) + at.x() + left;
            uint8_t* taken = m_taken.data() + static_cast<size_t>(at.y() + y) * width + at.x() + left;
            for (int x = 0; x < span; ++x) {
                clash |= static_cast<uint8_t>(taken[x] & changes[x]);
                taken[x] |= changes[x];
                to[x] = changes[x] != 0 ? from[x] : to[x];
            }
        }
    }
    return clash == 0;
}

// Whether two of the glyphs change pixels of the same span on a line (their
// spans share a pixel).
bool CLaidOutTexts::SpansMeet(const sCopy* copies, size_t count)
{
    // Mostly each glyph's box starts right of every box before it: then no
    // two boxes share a column, nor do their spans.
    int reached = std::numeric_limits<int>::min();
    size_t apart = 0;
    for (; apart < count && copies[apart].box.left() > reached; ++apart) {
        reached = std::max(reached, copies[apart].box.right());
    }
    if (apart == count) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const sCopy& a = copies[i];
        for (size_t j = i + 1; j < count; ++j) {
            const sCopy& b = copies[j];
            const int top = std::max(a.box.top(), b.box.top());
            const int bottom = std::min(a.box.bottom(), b.box.bottom());
            if (a.box.left() > b.box.right() || b.box.left() > a.box.right() || top > bottom) {
                continue;
            }
            for (int y = top; y <= bottom; ++y) {
                const auto [aFrom, aTo] = a.tile->spans[static_cast<size_t>(y - a.at.y())];
                const auto [bFrom, bTo] = b.tile->spans[static_cast<size_t>(y - b.at.y())];
                if (aFrom < aTo && bFrom < bTo && aFrom + a.at.x() < bTo + b.at.x() && bFrom + b.at.x() < aTo + a.at.x()) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The scratch image only grows (a new one for each size would be made at
// nearly every text).
void CLaidOutTexts::Scratch(QSize size, int format)
{
    if (m_scratch.width() < size.width() || m_scratch.height() < size.height() ||
        m_scratch.format() != static_cast<QImage::Format>(format)) {
        m_scratch = QImage(std::max(size.width(), m_scratch.width()), std::max(size.height(), m_scratch.height()),
                           static_cast<QImage::Format>(format));
    }
}

// Glyphs drawn at every 64th of a pixel along one axis (the other on a whole
// pixel), side by side in one picture: a run of places whose pictures are
// the same is one the rasteriser does not tell apart. The run that holds
// 64/64 (the glyphs a whole pixel on) starts the next pixel. None when the
// glyphs draw alike at every place (they draw nothing to tell places by).
std::optional<CLaidOutTexts::sAxis> CLaidOutTexts::ProbeAxis(const QRawFont& raw, const QList<quint32>& glyphs,
                                                             const sCanvas& canvas, int format, bool across)
{
    QRectF bounds;
    for (const quint32 glyph : glyphs) {
        bounds = bounds.united(raw.boundingRect(glyph));
    }
    const qreal step = std::ceil(bounds.width()) + 8;
    const QSize size(static_cast<int>(step * static_cast<qreal>(glyphs.size())) + 16,
                     static_cast<int>(std::ceil(bounds.height())) + 18);
    QList<QPointF> positions;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        // On whole pixels: the places probed are the glyphs' own.
        positions.push_back(
            QPointF(8 + std::ceil(-bounds.left()) + step * static_cast<qreal>(i), 8 + std::ceil(-bounds.top())));
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    const auto drawAt = [&](qreal within) {
        QImage image(size, static_cast<QImage::Format>(format));
        SetResolution(image, canvas.resolution);
        image.fill(Qt::white);
        QPainter on(&image);
        on.setRenderHints(static_cast<QPainter::RenderHints>(canvas.hints));
        on.setPen(Qt::black);
        on.drawGlyphRun(across ? QPointF(within, 0) : QPointF(0, within), run);
        return image;
    };
    std::array<QImage, kPlaces + 1> drawn;
    for (int place = 0; place <= kPlaces; ++place) {
        drawn[static_cast<size_t>(place)] = drawAt(static_cast<qreal>(place) / kPlaces);
    }
    if (drawn[kPlaces] == drawn[0]) {
        return std::nullopt;
    }
    std::array<int, kPlaces + 1> first{};
    for (int place = 1; place <= kPlaces; ++place) {
        first[static_cast<size_t>(place)] =
            drawn[static_cast<size_t>(place)] == drawn[static_cast<size_t>(place - 1)] ? first[static_cast<size_t>(place - 1)]
                                                                                      : place;
    }
    sAxis axis;
    for (int place = 1; place <= kPlaces && !axis.alike; ++place) {
        axis.alike = first[static_cast<size_t>(place)] != place;
    }
    const int last = first[kPlaces];
    for (int place = 0; place < kPlaces; ++place) {
        const bool next = first[static_cast<size_t>(place)] == last;
        axis.rep[static_cast<size_t>(place)] = static_cast<uint8_t>(next ? 0 : first[static_cast<size_t>(place)]);
        axis.shift[static_cast<size_t>(place)] = next ? 1 : 0;
    }
    return axis;
}

const CLaidOutTexts::sPlaces& CLaidOutTexts::PlacesFor(uint64_t font, const QRawFont& raw, const sCanvas& canvas,
                                                       int format)
{
    std::vector<sPlaces>& known = m_places[font];
    const int hints = canvas.hints;
    for (const sPlaces& places : known) {
        if (places.hints == hints && places.format == format) {
            return places;
        }
    }
    sPlaces places;
    places.hints = hints;
    places.format = format;
    // Glyphs of round, straight and slanted strokes: a place the rasteriser
    // tells apart changes at least one of them.
    QList<quint32> glyphs;
    for (const quint32 glyph : raw.glyphIndexesForString(QStringLiteral("0oWe|/"))) {
        if (glyph != 0) {
            glyphs.push_back(glyph);
        }
    }
    if (!glyphs.isEmpty()) {
        const std::optional<sAxis> across = ProbeAxis(raw, glyphs, canvas, format, true);
        const std::optional<sAxis> down = across ? ProbeAxis(raw, glyphs, canvas, format, false) : std::nullopt;
        if (across && down) {
            places.across = *across;
            places.down = *down;
            places.runs = true;
        }
        places.copies = !across || across->alike;
    }
    known.push_back(places);
    return known.back();
}

// The glyph drawn alone at its place within a pixel on the background, and
// once more on a far colour: a pixel either changes is one the glyph
// touches (a touch too faint to show on the background still counts).
const CLaidOutTexts::sTile& CLaidOutTexts::Tile(const sTileKey& key, const QRawFont& raw, const sCanvas& canvas)
{
    auto found = m_tiles.find(key);
    if (found != m_tiles.end()) {
        return found->second;
    }
    const QPointF within(key.x / static_cast<qreal>(kWithinPixel), key.y / static_cast<qreal>(kWithinPixel));
    // Room to spare around the glyph's bounds (a slanted glyph leans out of
    // them): a glyph drawn across a picture's left or top edge is not
    // placed as it is inside.
    const QRectF bounds = raw.boundingRect(key.glyph);
    const qreal across = 4 + bounds.height() / 2;
    const QRectF ink = bounds.translated(within).adjusted(-across, -4, across, 4);
    const QRect room(QPoint(static_cast<int>(std::floor(ink.left())), static_cast<int>(std::floor(ink.top()))),
                     QPoint(static_cast<int>(std::ceil(ink.right())), static_cast<int>(std::ceil(ink.bottom()))));
    sTile tile;
    tile.place = room.topLeft();
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes({key.glyph});
    run.setPositions({QPointF(0, 0)});
    const QColor back = QColor::fromRgba(key.back);
    const QColor far = QColor::fromRgba(key.back ^ 0x00ffffffu);
    const auto drawOn = [&](const QColor& colour) {
        QImage image(room.size(), static_cast<QImage::Format>(key.format));
        SetResolution(image, canvas.resolution);
        image.fill(colour);
        QPainter on(&image);
        on.setRenderHints(static_cast<QPainter::RenderHints>(key.hints));
        on.setPen(QColor::fromRgba(key.pen));
        on.drawGlyphRun(within - QPointF(room.topLeft()), run);
        return image;
    };
    tile.image = drawOn(back);
    const QImage onFar = drawOn(far);
    // Both colours are opaque: their pixels read as they are in either format.
    const QRgb backPixel = key.back;
    const QRgb farPixel = key.back ^ 0x00ffffffu;
    QRect box;
    tile.changed.assign(static_cast<size_t>(room.width()) * static_cast<size_t>(room.height()), 0);
    tile.spans.assign(static_cast<size_t>(room.height()), {0, 0});
    for (int y = 0; y < room.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(tile.image.constScanLine(y));
        const auto* farLine = reinterpret_cast<const QRgb*>(onFar.constScanLine(y));
        auto& span = tile.spans[static_cast<size_t>(y)];
        for (int x = 0; x < room.width(); ++x) {
            if (line[x] != backPixel || farLine[x] != farPixel) {
                box = box.united(QRect(x, y, 1, 1));
                tile.changed[static_cast<size_t>(y) * room.width() + x] = 1;
                if (span.first == span.second) {
                    span.first = x;
                }
                span.second = x + 1;
            }
        }
    }
    const qsizetype imageLine = tile.image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    for (int y = 0; y < room.height(); ++y) {
        if (const auto [first, end] = tile.spans[static_cast<size_t>(y)]; first < end) {
            tile.runs.push_back({y, first, end, y * imageLine + first});
        }
    }
    // A glyph touching its picture's edge may reach further than the
    // picture: it is never copied.
    tile.copyable = box.isEmpty() || QRect(QPoint(1, 1), room.size() - QSize(2, 2)).contains(box);
    tile.box = box;
    return m_tiles.emplace(key, std::move(tile)).first->second;
}

const CLaidOutTexts::sLaidOut& CLaidOutTexts::Find(QPainter& dc, const QRect& rect, int flags, const QString& text,
                                                   const QFont& font)
{
    return Find(dc, rect, flags, text, font, Resolution(dc.device()));
}

const CLaidOutTexts::sLaidOut& CLaidOutTexts::Find(QPainter& dc, const QRect& rect, int flags, const QString& text,
                                                   const QFont& font, int resolution)
{
    return Find(dc.device(), rect, flags, text, font, resolution);
}

const CLaidOutTexts::sLaidOut& CLaidOutTexts::Find(QPaintDevice* device, const QRect& rect, int flags,
                                                   const QString& text, const QFont& font, int resolution)
{
    sKey key{};
    if (const sLaidOut* kept = Look(rect, flags, text, font, resolution, key)) {
        return *kept;
    }
    return Add(std::move(key), device, text, font, rect.size(), flags);
}

const CLaidOutTexts::sLaidOut* CLaidOutTexts::Look(const QRect& rect, int flags, const QString& text,
                                                   const QFont& font, int resolution, sKey& key)
{
    // A cell asks for its text several times while it is drawn (whether it
    // fits, whether it stays inside, then to draw it): the last text found
    // is compared before the table is searched (its font by the data a copy
    // of it shares; a font equal but not copied is looked up).
    if (m_last != nullptr && m_lastKey.width == rect.width() && m_lastKey.height == rect.height() &&
        m_lastKey.flags == flags && m_lastKey.resolution == resolution && m_lastKey.text == text &&
        m_fonts[static_cast<size_t>(m_lastKey.font)].isCopyOf(font)) {
        return m_last;
    }
    key = sKey{text, FontIndex(font), rect.width(), rect.height(), flags, resolution};
    if (m_last != nullptr && key == m_lastKey) {
        return m_last;
    }
    const auto found = m_laidOut.find(key);
    if (found == m_laidOut.end()) {
        return nullptr;
    }
    m_lastKey = key;
    m_last = &found->second;
    return m_last;
}

const CLaidOutTexts::sLaidOut& CLaidOutTexts::Add(sKey&& key, QPaintDevice* device, const QString& text,
                                                  const QFont& font, QSize room, int flags)
{
    std::optional<sLaidOut> built = FromGlyphs(text, key.font, key.resolution, font, device, room, flags);
    return Keep(std::move(key),
                built.has_value() ? std::move(*built) : LayOut(text, QFont(font, device), room, flags));
}

const CLaidOutTexts::sLaidOut& CLaidOutTexts::Keep(sKey&& key, sLaidOut&& laid)
{
    MakeRoom();
    const auto added = m_laidOut.emplace(key, std::move(laid)).first;
    m_lastKey = std::move(key);
    m_last = &added->second;
    return added->second;
}

bool CLaidOutTexts::FitsWhole(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                              int width)
{
    return Keepable(text, flags) && Find(dc, rect, flags, text, font).advance + 1 <= width;
}

CLaidOutTexts::sFit CLaidOutTexts::Fit(QPainter& dc, const QRect& rect, int flags, const QString& text,
                                       const QFont& font, int width, const QRect& bounds,
                                       const CCellPictures::sKey& device)
{
    if (!Keepable(text, flags)) {
        return {};
    }
    sKey key{};
    const sLaidOut* laid = Look(rect, flags, text, font, device.resolution, key);
    if (laid == nullptr) {
        // A text its kept glyphs would build (their advances summed as the
        // build sums them) that is too wide is cut: it is never drawn whole,
        // so it is not laid out.
        // Measured so, its advances give its cut at once. One walk of its
        // characters finds their glyphs for both the measure and the build.
        if (GlyphsMayBuild(text, font)) {
            sGlyphSet& set = SetFor(key.font, key.resolution, font, dc.device());
            const qsizetype count = text.size();
            QVarLengthArray<int, 64> slotOf(count);
            if (!WalkGlyphs(set, text, slotOf.data())) {
                laid = &Keep(std::move(key), LayOut(text, QFont(font, dc.device()), rect.size(), flags));
            } else {
                // As KeptAdvance measures: not a text whose letters beyond
                // Latin-1 might join (the build still builds it).
                std::array<qreal, kMostCut> each;
                const bool cuttable = dc.device() != nullptr && count >= 2 && count <= kMostCut;
                bool joins = false;
                qreal total = 0;
                for (qsizetype i = 0; i < count; ++i) {
                    joins = joins || (text[i].unicode() >= 0x0300 && text[i].isLetter());
                    const qreal advance = set.glyphs[static_cast<size_t>(slotOf[i])].advance;
                    if (cuttable) {
                        each[static_cast<size_t>(i)] = advance;
                    }
                    total += advance;
                }
                if (!joins && total + 1 > width) {
                    sFit fit;
                    if (cuttable) {
                        fit.cut = CutAt(set, text, each.data(), total, width);
                    }
                    return fit;
                }
                laid = &Keep(std::move(key), Build(set, slotOf.data(), count, rect.size(), flags));
            }
        } else {
            laid = &Add(std::move(key), dc.device(), text, font, rect.size(), flags);
        }
    }
    sFit fit;
    fit.whole = laid->advance + 1 <= width;
    fit.inside = Inside(*laid, rect, bounds);
    return fit;
}

bool CLaidOutTexts::FromKeptGlyphs(QPainter& dc, const QRect& rect, int flags, const QString& text,
                                   const QFont& font)
{
    return Keepable(text, flags) && Find(dc, rect, flags, text, font).layout == nullptr;
}

bool CLaidOutTexts::StaysInside(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                                const QRect& bounds)
{
    return StaysInside(dc, rect, flags, text, font, bounds, CCellPictures::sKey{.resolution = Resolution(dc.device())});
}

bool CLaidOutTexts::StaysInside(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                                const QRect& bounds, const CCellPictures::sKey& device)
{
    return bounds.contains(rect) && Keepable(text, flags) &&
           Inside(Find(dc, rect, flags, text, font, device.resolution), rect, bounds);
}

bool CLaidOutTexts::Inside(const sLaidOut& laid, const QRect& rect, const QRect& bounds)
{
    if (!bounds.contains(rect)) {
        return false;
    }
    // Clipped or not, the glyphs' ink decides: a text that overflows its
    // rect starts left of it, and glyphs placed left of a picture's edge are
    // not placed as on the device.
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
    return Aligned(area, flags, line.naturalTextWidth(), line.ascent() + line.descent());
}

QRectF CLaidOutTexts::Aligned(const QRectF& area, int flags, qreal width, qreal height)
{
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
// kept.
std::unique_ptr<QTextLayout> CLaidOutTexts::LayOutLine(const QString& text, const QFont& deviceFont)
{
    auto layout = std::make_unique<QTextLayout>(text, deviceFont);
    layout->setCacheEnabled(true);
    QTextOption option;
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    const qreal leading = QFontMetricsF(deviceFont).leading();
    qreal height = -leading;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(0x01000000);
        height = std::ceil(height + leading); // lines on whole pixels
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout->endLayout();
    return layout;
}

// The line's place in the rect: down as drawText's own bounding rect of the
// text puts it, across from the line's advance (as drawText aligns a line),
// and a clip where the text overflows the rect (drawText clips it there)
// and its glyphs' ink, with a pixel each side, reaches out of it: where the
// ink stays inside, the clip would change no pixel and is left out.
//
// drawText's line takes that place to a 64th of a pixel, cut toward zero (a
// centred line stands half a 64th off where the room and the line differ by
// an odd number of 64ths). The rect's corner is on a whole pixel, so the
// offset is kept cut down, which is the place's cut right of and below the
// painter's origin; left of or above it the cut is a 64th further on where
// it took anything (Origin).
void CLaidOutTexts::Place(sLaidOut& laid, const QRectF& bounds, const QRectF& ink, QSize room, int flags)
{
    const qreal across = (flags & Qt::AlignRight) != 0     ? room.width() - laid.advance
                         : (flags & Qt::AlignHCenter) != 0 ? (room.width() - laid.advance) / 2
                                                           : 0;
    // std::floor in 64ths, without its call (a truncation, one less below
    // zero); step is a 64th where the place was not on one.
    const auto cut = [&laid](qreal at, qreal& step) {
        const qreal parts = at * 64;
        qint64 whole = static_cast<qint64>(parts);
        whole -= static_cast<qreal>(whole) > parts ? 1 : 0;
        if (static_cast<qreal>(whole) == parts) {
            return at;
        }
        step = qreal(1) / 64;
        laid.stepped = true;
        return static_cast<qreal>(whole) / 64;
    };
    laid.offset = QPointF(cut(across, laid.step.rx()), cut(bounds.y(), laid.step.ry()));
    laid.ink = ink.translated(laid.offset);
    const QRectF area(QPointF(0, 0), QSizeF(room));
    laid.clip = !area.contains(bounds) && !ink.isNull() && !area.contains(laid.ink.adjusted(-1, -1, 1, 1));
}

CLaidOutTexts::sLaidOut CLaidOutTexts::LayOut(const QString& text, const QFont& deviceFont, QSize room, int flags)
{
    sLaidOut laid;
    laid.layout = LayOutLine(text, deviceFont);
    const QRectF bounds = Bounds(*laid.layout, QRectF(QPointF(0, 0), QSizeF(room)), flags, text, deviceFont);
    laid.advance = laid.layout->lineAt(0).horizontalAdvance();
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
    Place(laid, bounds, ink, room, flags);
    return laid;
}

int CLaidOutTexts::Slot(sGlyphSet& set, char16_t c)
{
    if (c >= kFirstAscii && c <= kLastAscii) {
        return c - kFirstAscii;
    }
    for (size_t i = 0; i < set.others.size(); ++i) {
        if (set.others[i] == c) {
            return static_cast<int>(kAscii + i);
        }
    }
    const QChar ch(c);
    const QChar::Direction direction = ch.direction();
    const bool leftToRight = direction == QChar::DirL || direction == QChar::DirEN || direction == QChar::DirES ||
                             direction == QChar::DirET || direction == QChar::DirCS || direction == QChar::DirWS ||
                             direction == QChar::DirON;
    if (set.others.size() >= kMostOthers || ch.isSurrogate() || !ch.isPrint() || ch.isMark() || !leftToRight ||
        ch.mirroredChar() != ch) {
        return -1;
    }
    set.others.push_back(c);
    return static_cast<int>(kAscii + set.others.size() - 1);
}

// A character is kept when laid out alone it is one glyph of the font the
// others came from, at the line's start, on the same baseline in a line of
// the same height.
bool CLaidOutTexts::KnowGlyph(sGlyphSet& set, int slot, char16_t c)
{
    sGlyph& glyph = set.glyphs[static_cast<size_t>(slot)];
    if (glyph.known != eKnown::Unknown) {
        return glyph.known == eKnown::Plain;
    }
    glyph.known = eKnown::Shaped;
    const std::unique_ptr<QTextLayout> layout = LayOutLine(QString(QChar(c)), set.deviceFont);
    const QList<QGlyphRun> runs = layout->glyphRuns();
    if (layout->lineCount() != 1 || runs.size() != 1 || runs[0].glyphIndexes().size() != 1 ||
        runs[0].positions().size() != 1) {
        return false;
    }
    const QTextLine line = layout->lineAt(0);
    const QRawFont raw = runs[0].rawFont();
    const QPointF place = runs[0].positions()[0];
    const qreal height = line.ascent() + line.descent();
    if (!set.raw.isValid()) {
        set.raw = raw;
        set.baseline = place.y();
        set.height = height;
        set.leading = line.leading();
    }
    // A line's natural width counts a character's advance as a whole
    // (a space's is left out at the end, where no kept text ends).
    if (!(raw == set.raw) || place != QPointF(0, set.baseline) || height != set.height ||
        (c != u' ' && line.naturalTextWidth() != line.horizontalAdvance())) {
        return false;
    }
    glyph.index = runs[0].glyphIndexes()[0];
    glyph.advance = line.horizontalAdvance();
    glyph.ink = raw.boundingRect(glyph.index);
    glyph.known = eKnown::Plain;
    return true;
}

// A pair is plain when laid out together its two kept glyphs stand one
// after the other: the font neither kerns nor joins them.
bool CLaidOutTexts::KnowPair(sGlyphSet& set, int first, int second, char16_t firstChar, char16_t secondChar)
{
    eKnown& known = set.pairs[static_cast<size_t>(first) * kKept + static_cast<size_t>(second)];
    if (known != eKnown::Unknown) {
        return known == eKnown::Plain;
    }
    known = eKnown::Shaped;
    const sGlyph& a = set.glyphs[static_cast<size_t>(first)];
    const sGlyph& b = set.glyphs[static_cast<size_t>(second)];
    const QChar both[] = {QChar(firstChar), QChar(secondChar)};
    const QString pair(both, 2);
    const std::unique_ptr<QTextLayout> layout = LayOutLine(pair, set.deviceFont);
    const QList<QGlyphRun> runs = layout->glyphRuns();
    if (layout->lineCount() != 1 || runs.size() != 1 || !(runs[0].rawFont() == set.raw)) {
        return false;
    }
    const QList<quint32> glyphs = runs[0].glyphIndexes();
    const QList<QPointF> places = runs[0].positions();
    if (glyphs != QList<quint32>{a.index, b.index} ||
        places != QList<QPointF>{QPointF(0, set.baseline), QPointF(a.advance, set.baseline)} ||
        layout->lineAt(0).horizontalAdvance() != a.advance + b.advance) {
        return false;
    }
    known = eKnown::Plain;
    return true;
}

inline int CLaidOutTexts::PlainSlot(sGlyphSet& set, int previous, char16_t previousChar, char16_t c)
{
    const int slot = c >= kFirstAscii && c <= kLastAscii ? c - kFirstAscii : Slot(set, c);
    if (slot < 0) {
        return -1;
    }
    const eKnown glyph = set.glyphs[static_cast<size_t>(slot)].known;
    if (glyph != eKnown::Plain && (glyph == eKnown::Shaped || !KnowGlyph(set, slot, c))) {
        return -1;
    }
    if (previous >= 0) {
        const eKnown pair = set.pairs[static_cast<size_t>(previous) * kKept + static_cast<size_t>(slot)];
        if (pair != eKnown::Plain && (pair == eKnown::Shaped || !KnowPair(set, previous, slot, previousChar, c))) {
            return -1;
        }
    }
    return slot;
}

CLaidOutTexts::sGlyphSet& CLaidOutTexts::SetFor(int font, int resolution, const QFont& userFont, QPaintDevice* device)
{
    const uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(font)) << 32 | static_cast<uint32_t>(resolution);
    std::unique_ptr<sGlyphSet>& set = m_glyphSets[key];
    if (set == nullptr) {
        set = std::make_unique<sGlyphSet>();
        set->deviceFont = QFont(userFont, device);
    }
    return *set;
}

bool CLaidOutTexts::Plain(const QFont& font)
{
    return !font.underline() && !font.overline() && !font.strikeOut() && font.letterSpacing() == 0 &&
           font.wordSpacing() == 0 && font.capitalization() == QFont::MixedCase;
}

// The cut QFontMetrics::elidedText gives on the right, from the kept
// glyphs' advances (the text laid out whole would place them so): the text
// itself when it fits width; else the characters before the one that
// brings their advances to the room beside an ellipsis (the main font's
// own), and the ellipsis. Nothing when a character, a pair or the ellipsis
// is not kept, or a character might join the next into one (a letter
// beyond Latin-1).
std::optional<QString> CLaidOutTexts::CutFromGlyphs(const QString& text, int font, int resolution,
                                                    const QFont& userFont, QPaintDevice* device, int width)
{
    if (device == nullptr || text.size() < 2 || text.size() > kMostCut || !Plain(userFont)) {
        return std::nullopt;
    }
    sGlyphSet& set = SetFor(font, resolution, userFont, device);
    std::array<qreal, kMostCut> advances;
    const std::optional<qreal> kept = KeptAdvance(set, text, advances.data());
    if (!kept) {
        return std::nullopt;
    }
    return CutAt(set, text, advances.data(), *kept, width);
}

std::optional<QString> CLaidOutTexts::CutAt(sGlyphSet& set, const QString& text, const qreal* advances, qreal total,
                                            int width)
{
    constexpr char16_t kEllipsis = 0x2026;
    if (total <= width) {
        return text;
    }
    const int ellipsis = Slot(set, kEllipsis);
    if (ellipsis < 0 || !KnowGlyph(set, ellipsis, kEllipsis)) {
        return std::nullopt;
    }
    if (set.mainFont == eKnown::Unknown) {
        set.mainFont = QRawFont::fromFont(set.deviceFont) == set.raw ? eKnown::Plain : eKnown::Shaped;
    }
    if (set.mainFont != eKnown::Plain) {
        return std::nullopt;
    }
    const qreal room = width - set.glyphs[static_cast<size_t>(ellipsis)].advance;
    if (room < 0) {
        return QString();
    }
    qreal reached = 0;
    qsizetype at = 0;
    qsizetype next = 0;
    do {
        at = next;
        ++next;
        reached += advances[at];
    } while (next < text.size() && reached < room);
    return text.left(at) + QChar(kEllipsis);
}

// The text built from its characters' kept glyphs, placed as LayOut places
// its line; nothing when a character or a pair of neighbours is not plain,
// or the font draws more than glyphs (lines, spacing, capitals).
std::optional<CLaidOutTexts::sLaidOut> CLaidOutTexts::FromGlyphs(const QString& text, int font, int resolution,
                                                                 const QFont& userFont, QPaintDevice* device,
                                                                 QSize room, int flags)
{
    if (!GlyphsMayBuild(text, userFont)) {
        return std::nullopt;
    }
    sGlyphSet& set = SetFor(font, resolution, userFont, device);
    // Slots first: a text that is not built costs no more than its walk.
    const qsizetype count = text.size();
    QVarLengthArray<int, 64> slotOf(count);
    if (!WalkGlyphs(set, text, slotOf.data())) {
        return std::nullopt;
    }
    return Build(set, slotOf.data(), count, room, flags);
}

bool CLaidOutTexts::WalkGlyphs(sGlyphSet& set, QStringView text, int* slotOf)
{
    int previous = -1;
    char16_t previousChar = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        previous = PlainSlot(set, previous, previousChar, c);
        if (previous < 0) {
            return false;
        }
        slotOf[i] = previous;
        previousChar = c;
    }
    return true;
}

CLaidOutTexts::sLaidOut CLaidOutTexts::Build(const sGlyphSet& set, const int* slotOf, qsizetype count, QSize room,
                                             int flags)
{
    sLaidOut laid(set.raw);
    laid.glyphs.resize(count);
    laid.places.resize(count);
    // The glyphs' bounds united as QRectF::united unites them (the same
    // sums, so the same bits), without a call for each.
    qreal inkX = 0;
    qreal inkY = 0;
    qreal inkW = 0;
    qreal inkH = 0;
    bool inked = false;
    qreal x = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const sGlyph& glyph = set.glyphs[static_cast<size_t>(slotOf[i])];
        laid.glyphs[i] = glyph.index;
        laid.places[i] = QPointF(x, set.baseline);
        if (!glyph.ink.isEmpty()) {
            const qreal left = glyph.ink.x() + x;
            const qreal top = glyph.ink.y() + set.baseline;
            const qreal width = glyph.ink.width();
            const qreal height = glyph.ink.height();
            if (!inked) {
                inkX = left;
                inkY = top;
                inkW = width;
                inkH = height;
                inked = true;
            } else {
                const qreal l = std::min(inkX, left);
                const qreal r = std::max(inkX + inkW, left + width);
                const qreal t = std::min(inkY, top);
                const qreal b = std::max(inkY + inkH, top + height);
                inkX = l;
                inkY = t;
                inkW = r - l;
                inkH = b - t;
            }
        }
        x += glyph.advance;
    }
    laid.advance = x;
    Place(laid, Aligned(QRectF(QPointF(0, 0), QSizeF(room)), flags, x, set.height),
          inked ? QRectF(inkX, inkY, inkW, inkH) : QRectF(), room, flags);
    return laid;
}

int CLaidOutTexts::FontIndex(const QFont& font)
{
    // Fonts that share their data compare at once; a grid draws in a few.
    // A font copied from a kept one shares its data: found without
    // comparing what the fonts ask for.
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts[i].isCopyOf(font)) {
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts[i] == font) {
            return static_cast<int>(i);
        }
    }
    if (m_fonts.size() >= kMostFonts) {
        m_last = nullptr;
        m_laidOut.clear();
        m_elided.clear();
        m_glyphSets.clear();
        ClearTiles();
        m_places.clear();
        m_fonts.clear();
    }
    m_fonts.push_back(font);
    return static_cast<int>(m_fonts.size() - 1);
}

void CLaidOutTexts::MakeRoom()
{
    if (Count() >= kMostKept) {
        m_last = nullptr;
        m_laidOut.clear();
        m_elided.clear();
    }
}

// The kept glyphs' advances summed as QFontMetrics sums them, in 64ths of a
// pixel, and rounded as it rounds (halves up). A text the kept glyphs do
// not build (a character or a pair that shapes otherwise, a letter beyond
// Latin-1 that might join its neighbours, a font that draws more than
// glyphs) is measured by the metrics.
int CLaidOutTexts::Advance(const QString& text, const QFont& font, QPaintDevice* device)
{
    if (device != nullptr && !text.isEmpty() && Plain(font)) {
        sGlyphSet& set = SetFor(FontIndex(font), Resolution(device), font, device);
        if (const std::optional<qreal> total = KeptAdvance(set, text)) {
            const qint64 parts = qRound64(*total * 64);
            return static_cast<int>((parts + 32) >> 6);
        }
    }
    return QFontMetrics(font, device).horizontalAdvance(text);
}

std::optional<QSizeF> CLaidOutTexts::LineSize(const QString& text, const QFont& font, QPaintDevice* device)
{
    if (device == nullptr || !Keepable(text, Qt::TextSingleLine) || !GlyphsMayBuild(text, font)) {
        return std::nullopt;
    }
    sGlyphSet& set = SetFor(FontIndex(font), Resolution(device), font, device);
    const std::optional<qreal> width = KeptAdvance(set, text);
    if (!width) {
        return std::nullopt;
    }
    return QSizeF(*width, std::ceil(set.height + std::max<qreal>(0, set.leading)));
}

std::optional<qreal> CLaidOutTexts::KeptAdvance(sGlyphSet& set, QStringView text, qreal* each)
{
    qreal total = 0;
    int previous = -1;
    char16_t previousChar = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x0300 && text[i].isLetter()) {
            return std::nullopt;
        }
        const int slot = PlainSlot(set, previous, previousChar, c);
        if (slot < 0) {
            return std::nullopt;
        }
        const qreal advance = set.glyphs[static_cast<size_t>(slot)].advance;
        if (each != nullptr) {
            each[i] = advance;
        }
        total += advance;
        previous = slot;
        previousChar = c;
    }
    return total;
}

} // namespace tw
