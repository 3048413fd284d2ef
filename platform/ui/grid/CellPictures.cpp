#include "platform/ui/grid/CellPictures.h"

#include <QPaintEngine>
#include <QRegion>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace tw {

CCellPictures& CCellPictures::Instance()
{
    static CCellPictures pictures;
    return pictures;
}

size_t CCellPictures::sKeyHash::operator()(const sKey& key) const
{
    // The text's UTF-16 units mixed in one at a time (FNV-1a): a cell's
    // text is a few characters, for which a general string hash costs
    // several times as much.
    size_t h = 14695981039346656037u;
    const QChar* const end = key.text.constData() + key.text.size();
    for (const QChar* c = key.text.constData(); c != end; ++c) {
        h = (h ^ c->unicode()) * 1099511628211u;
    }
    for (const int n : {key.size.width(), key.size.height(), key.place.x(), key.place.y(), key.place.width(),
                        key.place.height(), key.flags, static_cast<int>(key.back), static_cast<int>(key.pen),
                        key.font, key.format, key.resolution, static_cast<int>(key.cut)}) {
        h = h * 1000003u ^ static_cast<size_t>(n);
    }
    return h;
}

namespace {

// What KeyFor asks of a device (whether its pixel ratios are 1 and its
// resolution is the same both ways, and that resolution), kept for a widget
// and the image its painter draws on: the image's cache key changes at each
// painter's start on it and at anything that changes it, so the answer
// holds for one paint.
struct sAsked {
    const QPaintDevice* device = nullptr;
    qint64 image = 0;
    bool plain = false;
    int resolution = 0;
};

bool Opaque(const QImage& image)
{
    if (image.format() == QImage::Format_RGB32) {
        return true;
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255) {
                return false;
            }
        }
    }
    return true;
}

// Whether outer holds all of inner, inner not empty: QRect::contains for
// such a rect, without a call.
inline bool Holds(const QRect& outer, const QRect& inner)
{
    return outer.left() <= inner.left() && outer.top() <= inner.top() && outer.right() >= inner.right() &&
           outer.bottom() >= inner.bottom();
}

// Whether one of region's rectangles holds all of part (part not empty).
bool InOneRect(const QRegion& region, const QRect& part)
{
    // A paint's cells come in the order of its region's rectangles: the
    // search starts at the one that held the last part, and goes on from
    // there round to it.
    static qsizetype last = 0;
    const QRect* const first = region.begin();
    const qsizetype count = region.end() - first;
    const qsizetype start = last < count ? last : 0;
    for (qsizetype i = start; i < count; ++i) {
        if (Holds(first[i], part)) {
            last = i;
            return true;
        }
    }
    for (qsizetype i = 0; i < start; ++i) {
        if (Holds(first[i], part)) {
            last = i;
            return true;
        }
    }
    return false;
}

// The image a painter draws on plainly: the raster engine's, of RGB32 or
// premultiplied pixels (the backing store's, a pixmap's or an image painted
// on), source over at full opacity, the painter's whole transform (a
// widget's place in its window's backing store included) moving by whole
// pixels only, so that glyphs keep their places within a pixel. Null for
// any other painter.
const QImage* AskPlainImage(QPainter& painter)
{
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0) {
        return nullptr;
    }
    const QPaintDevice* target = engine->paintDevice();
    if (target == nullptr || target->devType() != QInternal::Image) {
        return nullptr;
    }
    const QTransform& transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy())) {
        return nullptr;
    }
    const auto* image = static_cast<const QImage*>(target);
    const QImage::Format format = image->format();
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied ? image : nullptr;
}

// The hold of the CSteadyPainter made last that still lives.
CCellPictures::CSteadyPainter::sHeld steady;

const QImage* PlainImage(QPainter& painter)
{
    return &painter == steady.painter && steady.taken ? steady.image : AskPlainImage(painter);
}

} // namespace

CCellPictures::CSteadyPainter::CSteadyPainter(QPainter& painter, bool paint) : m_outer(steady)
{
    // A plain painter held already, still drawing on the same engine with
    // the same composition, opacity and move, draws on the image it did.
    if (m_outer.painter == &painter && m_outer.image != nullptr && painter.paintEngine() == m_outer.engine &&
        painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() == 1.0) {
        const QTransform& transform = painter.deviceTransform();
        if (transform.type() <= QTransform::TxTranslate && transform.dx() == m_outer.dx &&
            transform.dy() == m_outer.dy) {
            steady.taken = !paint;
            return;
        }
    }
    sHeld held;
    held.painter = &painter;
    held.image = AskPlainImage(painter);
    if (held.image != nullptr) {
        const QTransform& transform = painter.deviceTransform();
        held.engine = painter.paintEngine();
        held.dx = transform.dx();
        held.dy = transform.dy();
    }
    held.taken = !paint;
    steady = held;
}

CCellPictures::CSteadyPainter::~CSteadyPainter()
{
    steady = m_outer;
}

std::optional<CCellPictures::sKey> CCellPictures::KeyFor(QPainter& painter, const QColor& back)
{
    const QPaintDevice* device = painter.device();
    const QImage* target = back.alpha() == 255 && device != nullptr ? PlainImage(painter) : nullptr;
    if (target == nullptr) {
        return std::nullopt;
    }
    const QImage& image = *target;
    const QImage::Format format = image.format();
    const auto ask = [&](sAsked& asked) {
        asked.plain = device->devicePixelRatioF() == 1.0 && image.devicePixelRatioF() == 1.0 &&
                      device->logicalDpiX() == device->logicalDpiY();
        asked.resolution = device->logicalDpiY();
    };
    // A widget is asked through its window and screen, once per paint (its
    // window's backing store, painted on, takes a new cache key at each
    // paint); any other device answers at once.
    sAsked here;
    static sAsked kept;
    sAsked* asked = &here;
    if (device->devType() != QInternal::Widget) {
        ask(here);
    } else {
        if (kept.device != device || kept.image != image.cacheKey()) {
            kept.device = device;
            kept.image = image.cacheKey();
            ask(kept);
        }
        asked = &kept;
    }
    if (!asked->plain) {
        return std::nullopt;
    }
    sKey key;
    key.back = back.rgba();
    key.format = static_cast<int>(format);
    key.resolution = asked->resolution;
    return key;
}

std::optional<CCellPictures::sPlainPart> CCellPictures::PlainPart(QPainter& painter, const QRect& part)
{
    const QImage* target = part.isEmpty() ? nullptr : PlainImage(painter);
    if (target == nullptr) {
        return std::nullopt;
    }
    const QImage& image = *target;
    QPaintEngine* engine = painter.paintEngine();
    // Into the image's pixels through the painter's whole transform.
    const QTransform& toDevice = painter.deviceTransform();
    const QRect onDevice = part.translated(static_cast<int>(toDevice.dx()), static_cast<int>(toDevice.dy()));
    if (!Holds(image.rect(), onDevice)) {
        return std::nullopt;
    }
    // The paint's region (in the image's pixels) and the painter's own clip
    // (in its coordinates) must each hold all of part.
    if (const QRegion system = engine->systemClip(); !system.isEmpty() && !InOneRect(system, onDevice)) {
        return std::nullopt;
    }
    if (painter.hasClipping() && !InOneRect(painter.clipRegion(), part)) {
        return std::nullopt;
    }
    // The painter's engine writes these same pixels; reading them as
    // constant leaves the image undetached.
    const qsizetype line = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    auto* pixels = reinterpret_cast<QRgb*>(const_cast<uchar*>(image.constBits()));
    return sPlainPart{pixels + onDevice.y() * line + onDevice.x(), line, static_cast<int>(image.format())};
}

void CCellPictures::CopyOpaque(QPainter& painter, const QPoint& topLeft, const QImage& image, const QRect& from)
{
    // Under a painter's own clip the image is drawn: asking the painter for
    // its clip costs more than drawing the image costs beyond copying its
    // lines.
    if (const std::optional<sPlainPart> part =
            painter.hasClipping() ? std::nullopt : PlainPart(painter, QRect(topLeft, from.size()));
        part && part->format == static_cast<int>(image.format())) {
        const size_t bytes = static_cast<size_t>(from.width()) * sizeof(QRgb);
        const qsizetype imageLine = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
        const QRgb* source = reinterpret_cast<const QRgb*>(image.constBits()) + from.y() * imageLine + from.x();
        for (qsizetype y = 0; y < from.height(); ++y) {
            std::memcpy(part->first + y * part->line, source + y * imageLine, bytes);
        }
        return;
    }
    if (from == image.rect()) {
        painter.drawImage(topLeft, image);
    } else {
        painter.drawImage(topLeft, image, from);
    }
}

int CCellPictures::FontIndex(const QFont& font)
{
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
        m_pictures.clear();
        m_seen.clear();
        m_fonts.clear();
        // A cell noted as drawn straight is keyed by its font's index,
        // which another font is about to take.
        m_drawn.clear();
    }
    m_fonts.push_back(font);
    return static_cast<int>(m_fonts.size() - 1);
}

int CCellPictures::BegunHints()
{
    static const int hints = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const QPainter painter(&image);
        return static_cast<int>(painter.renderHints());
    }();
    return hints;
}

const CCellPictures::sPicture& CCellPictures::Make(QPainter& painter, sLookUp&& key,
                                                   const std::function<bool(QImage&)>* write,
                                                   const std::function<void(QPainter&)>& draw)
{
    if (m_pictures.size() >= kMostKept) {
        m_pictures.clear();
    }
    sPicture picture;
    picture.image = QImage(key.key.size, static_cast<QImage::Format>(key.key.format));
    // The picture's resolution is the device's, so that fonts take the
    // same size on both.
    const int perMetre = static_cast<int>(std::lround(key.key.resolution / 0.0254));
    picture.image.setDotsPerMeterX(perMetre);
    picture.image.setDotsPerMeterY(perMetre);
    picture.image.fill(QColor::fromRgba(key.key.back));
    if (write == nullptr || !(*write)(picture.image)) {
        QPainter on(&picture.image);
        on.setRenderHints(painter.renderHints());
        draw(on);
    }
    // Drawn over an opaque fill it is opaque, unless draw painted otherwise.
    picture.opaque = Opaque(picture.image);
    return m_pictures.emplace(std::move(key), std::move(picture)).first->second;
}

// An opaque picture is copied into the painter's image where it may be;
// any other is drawn.
void CCellPictures::Put(QPainter& painter, const QPoint& topLeft, const sPicture& picture)
{
    if (picture.opaque) {
        CopyOpaque(painter, topLeft, picture.image, picture.image.rect());
    } else {
        painter.drawImage(topLeft, picture.image);
    }
}

CCellPictures::sLookUp CCellPictures::LookUp(sKey&& key)
{
    const size_t hash = sKeyHash{}(key);
    return sLookUp{hash, std::move(key)};
}

bool CCellPictures::CopyKept(QPainter& painter, const QPoint& topLeft, const sLookUp& lookUp)
{
    const auto found = m_pictures.find(lookUp);
    if (found == m_pictures.end()) {
        return CopyDrawn(painter, topLeft, lookUp);
    }
    Put(painter, topLeft, found->second);
    return true;
}

void CCellPictures::Draw(QPainter& painter, const QPoint& topLeft, sKey&& key,
                         const std::function<void(QPainter&)>& draw)
{
    sLookUp lookUp = LookUp(std::move(key));
    const auto found = m_pictures.find(lookUp);
    Put(painter, topLeft, found != m_pictures.end() ? found->second : Make(painter, std::move(lookUp), nullptr, draw));
}

bool CCellPictures::DrawSeen(QPainter& painter, const QPoint& topLeft, sKey&& key,
                             const std::function<void(QPainter&)>& draw)
{
    return DrawSeen(painter, topLeft, LookUp(std::move(key)), {}, draw);
}

bool CCellPictures::DrawSeen(QPainter& painter, const QPoint& topLeft, sKey&& key,
                             const std::function<bool(QImage&)>& write, const std::function<void(QPainter&)>& draw)
{
    return DrawSeen(painter, topLeft, LookUp(std::move(key)), write, draw);
}

bool CCellPictures::DrawSeen(QPainter& painter, const QPoint& topLeft, sLookUp&& lookUp,
                             const std::function<bool(QImage&)>& write, const std::function<void(QPainter&)>& draw)
{
    if (CopyKept(painter, topLeft, lookUp)) {
        return true;
    }
    if (m_seen.size() >= kMostSeen) {
        m_seen.clear();
    }
    if (m_seen.insert(lookUp.hash).second) {
        m_pendingAt = topLeft;
        m_pending = std::move(lookUp);
        return false;
    }
    Put(painter, topLeft, Make(painter, std::move(lookUp), write ? &write : nullptr, draw));
    return true;
}

void CCellPictures::DrewStraight(QPainter& painter)
{
    if (!m_pending) {
        return;
    }
    std::optional<sLookUp> pending = std::exchange(m_pending, std::nullopt);
    const QImage* image = PlainImage(painter);
    if (image == nullptr) {
        return;
    }
    const sPaint paint{painter.device(), image->cacheKey()};
    if (paint != m_drawnIn) {
        m_drawn.clear();
        m_drawnIn = paint;
    }
    if (m_drawn.size() >= kMostDrawn) {
        return;
    }
    const QTransform& toDevice = painter.deviceTransform();
    const QRect onImage = QRect(m_pendingAt, pending->key.size)
                              .translated(static_cast<int>(toDevice.dx()), static_cast<int>(toDevice.dy()));
    if (!Holds(image->rect(), onImage) || onImage.isEmpty()) {
        return;
    }
    m_drawn.push_back(sDrawn{std::move(*pending), onImage});
}

bool CCellPictures::CopyDrawn(QPainter& painter, const QPoint& topLeft, const sLookUp& lookUp)
{
    if (m_drawn.empty()) {
        return false;
    }
    const auto drawn = std::find_if(m_drawn.begin(), m_drawn.end(), [&](const sDrawn& d) { return d.lookUp == lookUp; });
    if (drawn == m_drawn.end()) {
        return false;
    }
    const QRect to(topLeft, lookUp.key.size);
    const std::optional<sPlainPart> part = PlainPart(painter, to);
    if (!part) {
        return false;
    }
    // PlainPart found the painter drawing on an image.
    const auto* image = static_cast<const QImage*>(painter.paintEngine()->paintDevice());
    if (sPaint{painter.device(), image->cacheKey()} != m_drawnIn) {
        return false;
    }
    const QTransform& toDevice = painter.deviceTransform();
    const QRect onImage = to.translated(static_cast<int>(toDevice.dx()), static_cast<int>(toDevice.dy()));
    if (onImage == drawn->onImage) {
        return true; // the same cell drawn again: its pixels are already there
    }
    if (onImage.intersects(drawn->onImage)) {
        return false;
    }
    const qsizetype line = part->line;
    const QRgb* from = reinterpret_cast<const QRgb*>(image->constBits()) + drawn->onImage.y() * line + drawn->onImage.x();
    const size_t bytes = static_cast<size_t>(to.width()) * sizeof(QRgb);
    for (qsizetype y = 0; y < to.height(); ++y) {
        std::memcpy(part->first + y * line, from + y * line, bytes);
    }
    return true;
}

} // namespace tw
