#include "platform/ui/grid/CellPictures.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace tw {

CCellPictures& CCellPictures::Instance()
{
    static CCellPictures pictures;
    return pictures;
}

size_t CCellPictures::sKeyHash::operator()(const sKey& key) const
{
    size_t h = qHash(key.text);
    for (const int n : {key.size.width(), key.size.height(), key.place.x(), key.place.y(), key.place.width(),
                        key.place.height(), key.flags, static_cast<int>(key.back), static_cast<int>(key.pen),
                        key.font, key.format, key.resolution}) {
        h = h * 1000003u ^ static_cast<size_t>(n);
    }
    return h;
}

std::optional<CCellPictures::sKey> CCellPictures::KeyFor(QPainter& painter, const QColor& back)
{
    QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster || back.alpha() != 255 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0) {
        return std::nullopt;
    }
    // The pixels drawn land on an image: the backing store's, a pixmap's or
    // an image painted on.
    const QPaintDevice* target = engine->paintDevice();
    const QPaintDevice* device = painter.device();
    if (target == nullptr || device == nullptr || target->devType() != QInternal::Image ||
        device->devicePixelRatioF() != 1.0 || target->devicePixelRatioF() != 1.0) {
        return std::nullopt;
    }
    // Moved by whole pixels only: the glyphs' places within a pixel stay.
    const QTransform transform = painter.combinedTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy())) {
        return std::nullopt;
    }
    const QImage::Format format = static_cast<const QImage*>(target)->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) {
        return std::nullopt;
    }
    if (device->logicalDpiX() != device->logicalDpiY()) {
        return std::nullopt;
    }
    sKey key;
    key.back = back.rgba();
    key.format = static_cast<int>(format);
    key.resolution = device->logicalDpiY();
    return key;
}

int CCellPictures::FontIndex(const QFont& font)
{
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts[i] == font) {
            return static_cast<int>(i);
        }
    }
    if (m_fonts.size() >= kMostFonts) {
        m_pictures.clear();
        m_seen.clear();
        m_fonts.clear();
    }
    m_fonts.push_back(font);
    return static_cast<int>(m_fonts.size() - 1);
}

void CCellPictures::Draw(QPainter& painter, const QPoint& topLeft, sKey&& key,
                         const std::function<void(QPainter&)>& draw)
{
    auto found = m_pictures.find(key);
    if (found == m_pictures.end()) {
        if (m_pictures.size() >= kMostKept) {
            m_pictures.clear();
        }
        QImage picture(key.size, static_cast<QImage::Format>(key.format));
        // The picture's resolution is the device's, so that fonts take the
        // same size on both.
        const int perMetre = static_cast<int>(std::lround(key.resolution / 0.0254));
        picture.setDotsPerMeterX(perMetre);
        picture.setDotsPerMeterY(perMetre);
        picture.fill(QColor::fromRgba(key.back));
        {
            QPainter on(&picture);
            on.setRenderHints(painter.renderHints());
            draw(on);
        }
        found = m_pictures.emplace(std::move(key), std::move(picture)).first;
    }
    painter.drawImage(topLeft, found->second);
}

bool CCellPictures::DrawSeen(QPainter& painter, const QPoint& topLeft, sKey&& key,
                             const std::function<void(QPainter&)>& draw)
{
    if (const auto found = m_pictures.find(key); found != m_pictures.end()) {
        painter.drawImage(topLeft, found->second);
        return true;
    }
    if (m_seen.size() >= kMostSeen) {
        m_seen.clear();
    }
    if (m_seen.insert(sKeyHash{}(key)).second) {
        return false;
    }
    Draw(painter, topLeft, std::move(key), draw);
    return true;
}

} // namespace tw
