#include "platform/ui/BandedScrollBars.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionComplex>
#include <QStyleOptionSlider>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tw {

namespace {

// Lower than the rows at which the raster engine splits its work.
constexpr int kBand = 40;
// Rows beside a handle's end a style's shadow or outline may reach.
constexpr int kEdge = 2;

// What a scroll bar's picture depends on: where the style puts its parts
// (the handle, the pages, the arrows) and how they are to look; a bar
// whose range or value moved without moving any part (one more row in a
// long list) draws the same pixels. Whether the value stands at either end
// is kept too, for a style that draws an arrow with nothing left to scroll
// differently.
struct sBarLook {
    QSize size;
    qreal ratio = 1;
    int orientation = 0;
    std::array<QRect, 6> parts;
    bool atMinimum = false;
    bool atMaximum = false;
    int state = 0;
    int subControls = 0;
    int activeSubControls = 0;
    int direction = 0;
    qint64 palette = 0;

    bool operator==(const sBarLook&) const = default;
};

sBarLook LookOf(const QStyle& style, const QStyleOptionSlider& bar, const QWidget* widget, qreal ratio)
{
    sBarLook look{bar.rect.size(),
                  ratio,
                  static_cast<int>(bar.orientation),
                  {},
                  bar.sliderPosition <= bar.minimum,
                  bar.sliderPosition >= bar.maximum,
                  static_cast<int>(bar.state),
                  static_cast<int>(bar.subControls),
                  static_cast<int>(bar.activeSubControls),
                  static_cast<int>(bar.direction),
                  bar.palette.cacheKey()};
    size_t i = 0;
    for (const QStyle::SubControl part : {QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarGroove,
                                          QStyle::SC_ScrollBarAddPage, QStyle::SC_ScrollBarSubPage,
                                          QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine}) {
        look.parts[i++] = style.subControlRect(QStyle::CC_ScrollBar, &bar, part, widget);
    }
    return look;
}

// The application's style, but for a scroll bar drawn through band images.
// The bands make up one picture of the bar, kept per bar: a bar painted
// again with an unchanged look (its window repainted over it) copies the
// picture in bands instead of drawing every band again. A bar whose handle
// alone moved changes only about the handle: along a bar the style draws
// even (ends, and alike rows between), only the rows about the ends that
// moved, which the picture's own rows then give, once a move drawn both
// ways came out the same.
class CBandedScrollBarStyle final : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const QRect area = option->rect;
        const bool across = area.width() > area.height(); // a horizontal bar: bands side by side
        const int length = across ? area.width() : area.height();
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr || length <= kBand || painter->device() == nullptr) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatioF();
        // The bands along the bar, in the bar's own coordinates.
        std::vector<QRect> bands;
        for (int start = 0; start < length; start += kBand) {
            const int size = std::min(kBand, length - start);
            bands.push_back(across ? QRect(start, 0, size, area.height()) : QRect(0, start, area.width(), size));
        }
        sPicture& kept = PictureOf(widget);
        const sBarLook look = LookOf(*this, *bar, widget, ratio);
        if (kept.image.isNull() || !(kept.look == look)) {
            // Only the handle moved (the bar grew or scrolled): the rows its
            // ends left and reached change where the picture's rows are even
            // along the bar (see EvenAlong), else the bands the handle left
            // and entered; the rest of the picture stays.
            std::vector<QRect> changed;
            bool moved = false;
            // The rows the handle's ends carry along, where the picture can
            // be put together from its own rows (see EndsCarried).
            std::optional<std::vector<QRgb>> carried;
            if (!kept.image.isNull()) {
                if (kept.even) {
                    moved = EndsMoved(kept.look, look, area, changed);
                    if (moved && kept.travels >= 0) {
                        carried = EndsCarried(kept.image, kept.look, look, area, changed);
                    }
                } else if (const std::optional<QRect> handle = HandleMovedOnly(kept.look, look, area, across)) {
                    moved = true;
                    std::copy_if(bands.begin(), bands.end(), std::back_inserter(changed),
                                 [&](const QRect& band) { return handle->intersects(band); });
                }
            }
            if (!moved) {
                changed = bands;
            }
            kept.look = look;
            if (carried && kept.travels > 0) {
                PutRows(kept.image, changed, *carried);
            } else {
                Draw(kept, control, option, widget, area, across, ratio, moved, changed);
                // Whether the ends' rows travel with them is seen the first
                // time both ways can be compared: the style's drawing is kept.
                if (carried) {
                    kept.travels = SameRows(kept.image, changed, *carried) ? 1 : -1;
                } else if (!moved) {
                    kept.travels = 0;
                }
            }
        }
        for (const QRect& part : bands) {
            painter->drawImage(QRectF(part.translated(area.topLeft())), kept.image,
                               QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
        }
    }

private:
    struct sPicture;

    // Draws the parts changed of the bar's picture through the style (all
    // of it when not moved), and keeps what is known of its pixels.
    void Draw(sPicture& kept, ComplexControl control, const QStyleOptionComplex* option, const QWidget* widget,
              const QRect& area, bool across, qreal ratio, bool moved, const std::vector<QRect>& changed) const
    {
        const sBarLook& look = kept.look;
        // An opaque picture stays opaque where its bands are not drawn again.
        const bool wasOpaque = moved && kept.image.format() == QImage::Format_RGB32;
        QRect drawn; // the bands drawn again, in the picture's pixels
        if (moved) {
            kept.image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
        } else {
            kept.image = QImage(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            kept.image.setDevicePixelRatio(ratio);
            kept.image.fill(Qt::transparent);
        }
        for (const QRect& part : changed) {
            QImage band(part.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            band.setDevicePixelRatio(ratio);
            band.fill(Qt::transparent);
            {
                QPainter bandPainter(&band);
                bandPainter.translate(-(part.topLeft() + area.topLeft()));
                QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
            }
            QPainter into(&kept.image);
            into.setCompositionMode(QPainter::CompositionMode_Source);
            into.drawImage(part.topLeft(), band);
            // (a pixel more each side, for a ratio that rounds)
            drawn |= QRect(QPointF(part.topLeft() * ratio).toPoint(), QSizeF(QSizeF(part.size()) * ratio).toSize())
                         .adjusted(-1, -1, 1, 1);
        }
        // Known from a picture drawn whole or whose handle was drawn
        // again whole (a picture that showed no page, or a handle too
        // short to tell, is asked again at the next move).
        if (!moved || !kept.even) {
            kept.even = !across && ratio == 1 && EvenAlong(kept.image, look, area);
        }
        // A picture with no see-through pixel is kept as one without an
        // alpha channel: copied, its rows are moved as they are, not
        // blended pixel by pixel (the same pixels either way).
        if (Opaque(kept.image, wasOpaque ? drawn : kept.image.rect())) {
            kept.image.reinterpretAsFormat(QImage::Format_RGB32);
        }
    }

    // Where the bar's picture changes from old to now (in the bar's own
    // coordinates), when the handle's place is all that changed: the old and
    // the new handle with a margin, and an arrow whose end the value
    // reached or left; nothing when anything else changed.
    static std::optional<QRect> HandleMovedOnly(const sBarLook& old, const sBarLook& now, const QRect& area,
                                                bool across)
    {
        sBarLook same = now;
        same.parts[0] = old.parts[0]; // the handle
        same.parts[2] = old.parts[2]; // the pages either side of it
        same.parts[3] = old.parts[3];
        same.atMinimum = old.atMinimum;
        same.atMaximum = old.atMaximum;
        if (!(same == old)) {
            return std::nullopt;
        }
        QRect changed = old.parts[0] | now.parts[0];
        if (old.atMinimum != now.atMinimum) {
            changed |= now.parts[5];
        }
        if (old.atMaximum != now.atMaximum) {
            changed |= now.parts[4];
        }
        changed = changed.translated(-area.topLeft());
        return across ? QRect(changed.left() - kEdge, 0, changed.width() + 2 * kEdge, area.height())
                      : QRect(0, changed.top() - kEdge, area.width(), changed.height() + 2 * kEdge);
    }

    // Within a vertical bar's picture, whether every row of the handle
    // farther than kEdge from its ends is the same, and so every row of
    // each page farther than kEdge from the handle (and clear of the
    // groove's ends):
    // the style draws its parts as ends and an even middle (no grip, no
    // gradient along the bar), so that a handle moved along the bar changes
    // only the rows near its ends, old and new.
    static bool EvenAlong(const QImage& image, const sBarLook& look, const QRect& area)
    {
        const QRect handle = look.parts[0].translated(-area.topLeft());
        const QRect groove = look.parts[1].translated(-area.topLeft());
        if (handle.isEmpty() || groove.isEmpty() || !groove.contains(handle)) {
            return false;
        }
        // The rows compared, or nothing when two rows are not the same.
        const auto even = [&image](int top, int bottom) -> std::optional<int> {
            top = std::max(top, 0);
            bottom = std::min(bottom, image.height() - 1);
            const size_t bytes = static_cast<size_t>(image.width()) * sizeof(QRgb);
            for (int y = top + 1; y <= bottom; ++y) {
                if (std::memcmp(image.constScanLine(y), image.constScanLine(top), bytes) != 0) {
                    return std::nullopt;
                }
            }
            return std::max(0, bottom - top + 1);
        };
        // The handle and at least one page must show rows enough to tell.
        const std::optional<int> inHandle = even(handle.top() + kEdge, handle.bottom() - kEdge);
        // (the groove's own ends, which never move, are left out)
        constexpr int kGrooveEnd = 2 * kEdge;
        const std::optional<int> above = even(groove.top() + kGrooveEnd, handle.top() - kEdge - 1);
        const std::optional<int> below = even(handle.bottom() + kEdge + 1, groove.bottom() - kGrooveEnd);
        return inHandle && above && below && *inHandle >= 2 && std::max(*above, *below) >= 2;
    }

    // Whether a handle's ends lie apart: rows between the rows about them.
    static bool Long(const QRect& handle) { return handle.bottom() - handle.top() >= 2 * kEdge + 2; }

    // Where a vertical bar whose picture is even along it (EvenAlong)
    // changes from old to now, when the handle's place is all that changed:
    // the rows about its top end, old and new, and about its bottom end
    // (each where it moved), and an arrow whose end the value reached or
    // left, each across the bar, in the bar's own coordinates (changed, in
    // pieces no longer than a band). False when anything else changed.
    static bool EndsMoved(const sBarLook& old, const sBarLook& now, const QRect& area, std::vector<QRect>& changed)
    {
        if (!HandleMovedOnly(old, now, area, false)) {
            return false;
        }
        const QRect was = old.parts[0].translated(-area.topLeft());
        const QRect is = now.parts[0].translated(-area.topLeft());
        if (was.isEmpty() || is.isEmpty()) {
            return false;
        }
        // An end that stayed where it was, on a handle whose ends lie apart
        // before and after, shows the same rows.
        const bool apart = Long(was) && Long(is);
        std::vector<std::pair<int, int>> rows; // first and last
        if (was.top() != is.top() || !apart) {
            rows.emplace_back(std::min(was.top(), is.top()) - kEdge, std::max(was.top(), is.top()) + kEdge);
        }
        if (was.bottom() != is.bottom() || !apart) {
            rows.emplace_back(std::min(was.bottom(), is.bottom()) - kEdge,
                              std::max(was.bottom(), is.bottom()) + kEdge);
        }
        const auto arrow = [&](const QRect& part) {
            const QRect rect = part.translated(-area.topLeft());
            rows.emplace_back(rect.top(), rect.bottom());
        };
        if (old.atMinimum != now.atMinimum) {
            arrow(now.parts[5]);
        }
        if (old.atMaximum != now.atMaximum) {
            arrow(now.parts[4]);
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::pair<int, int>> merged;
        for (auto [first, last] : rows) {
            first = std::max(first, 0);
            last = std::min(last, area.height() - 1);
            if (first > last) {
                continue;
            }
            if (!merged.empty() && first <= merged.back().second + 1) {
                merged.back().second = std::max(merged.back().second, last);
            } else {
                merged.emplace_back(first, last);
            }
        }
        changed.clear();
        for (const auto& [first, last] : merged) {
            for (int start = first; start <= last; start += kBand) {
                changed.emplace_back(0, start, area.width(), std::min(kBand, last + 1 - start));
            }
        }
        return true;
    }

    // The rows of changed (whole rows of a vertical bar, top to bottom) as
    // the picture of an even bar (EvenAlong) shows them with the handle at
    // now: where each of the handle's ends that moved lies clear of the
    // groove's end, old and new, and the handle's ends lie apart, the rows
    // about an end are those about its old place, moved along with it, and
    // every other row a page's or the handle's middle row. Nothing where
    // that does not hold, or an arrow's look changed too.
    static std::optional<std::vector<QRgb>> EndsCarried(const QImage& image, const sBarLook& old, const sBarLook& now,
                                                        const QRect& area, const std::vector<QRect>& changed)
    {
        if (changed.empty() || old.atMinimum != now.atMinimum || old.atMaximum != now.atMaximum) {
            return std::nullopt;
        }
        const QRect was = old.parts[0].translated(-area.topLeft());
        const QRect is = now.parts[0].translated(-area.topLeft());
        const QRect groove = now.parts[1].translated(-area.topLeft());
        constexpr int kGrooveEnd = 2 * kEdge;
        // Each end that moved stays clear of the groove's end on its side.
        const bool topMoved = was.top() != is.top();
        const bool bottomMoved = was.bottom() != is.bottom();
        for (const QRect& handle : {was, is}) {
            if (!Long(handle) || (topMoved && handle.top() - kEdge - 1 < groove.top() + kGrooveEnd) ||
                (bottomMoved && handle.bottom() + kEdge + 1 > groove.bottom() - kGrooveEnd)) {
                return std::nullopt;
            }
        }
        const int width = image.width();
        if (image.height() != area.height() || width != area.width()) {
            return std::nullopt;
        }
        // The row of the picture as it stands that row y shows with the
        // handle at is.
        const auto from = [&](int y) {
            if (y < is.top() - kEdge) {
                return was.top() - kEdge - 1; // above the handle
            }
            if (y <= is.top() + kEdge) {
                return y - is.top() + was.top(); // about the top end
            }
            if (y < is.bottom() - kEdge) {
                return (was.top() + was.bottom()) / 2; // the handle's middle
            }
            if (y <= is.bottom() + kEdge) {
                return y - is.bottom() + was.bottom(); // about the bottom end
            }
            return was.bottom() + kEdge + 1; // below the handle
        };
        std::vector<QRgb> rows;
        for (const QRect& part : changed) {
            if (part.left() != 0 || part.width() != width) {
                return std::nullopt;
            }
            for (int y = part.top(); y <= part.bottom(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(from(y)));
                rows.insert(rows.end(), line, line + width);
            }
        }
        return rows;
    }

    // Puts rows (as EndsCarried gives them) into the picture's rows of changed.
    static void PutRows(QImage& image, const std::vector<QRect>& changed, const std::vector<QRgb>& rows)
    {
        const size_t bytes = static_cast<size_t>(image.width()) * sizeof(QRgb);
        const QRgb* row = rows.data();
        for (const QRect& part : changed) {
            for (int y = part.top(); y <= part.bottom(); ++y, row += image.width()) {
                std::memcpy(image.scanLine(y), row, bytes);
            }
        }
    }

    // Whether the picture's rows of changed are rows.
    static bool SameRows(const QImage& image, const std::vector<QRect>& changed, const std::vector<QRgb>& rows)
    {
        const size_t bytes = static_cast<size_t>(image.width()) * sizeof(QRgb);
        const QRgb* row = rows.data();
        for (const QRect& part : changed) {
            for (int y = part.top(); y <= part.bottom(); ++y, row += image.width()) {
                if (std::memcmp(image.constScanLine(y), row, bytes) != 0) {
                    return false;
                }
            }
        }
        return true;
    }

    // Whether the picture's pixels within rect are all opaque.
    static bool Opaque(const QImage& image, const QRect& rect)
    {
        const QRect within = rect & image.rect();
        for (int y = within.top(); y <= within.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = within.left(); x <= within.right(); ++x) {
                if (qAlpha(line[x]) != 255) {
                    return false;
                }
            }
        }
        return true;
    }

    struct sPicture {
        sBarLook look;
        QImage image;
        bool even = false; // see EvenAlong
        // Whether the rows about the handle's ends travel with them (see
        // EndsCarried): 1 seen to, -1 seen not to, 0 not known yet.
        int travels = 0;
    };

    // The bar's kept picture (made empty on first use), dropped with the bar.
    sPicture& PictureOf(const QWidget* widget) const
    {
        auto found = m_pictures.find(widget);
        if (found == m_pictures.end()) {
            found = m_pictures.emplace(widget, sPicture{}).first;
            if (widget != nullptr) {
                QObject::connect(widget, &QObject::destroyed, this, [this, widget] { m_pictures.erase(widget); });
            }
        }
        return found->second;
    }

    mutable std::unordered_map<const QWidget*, sPicture> m_pictures;
};

QStyle* BandedStyle()
{
    static QPointer<CBandedScrollBarStyle> style;
    if (style == nullptr) {
        style = new CBandedScrollBarStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void DrawScrollBarsInBands(QAbstractScrollArea& area)
{
    DrawScrollBarInBands(*area.verticalScrollBar());
    DrawScrollBarInBands(*area.horizontalScrollBar());
}

void DrawScrollBarInBands(QScrollBar& bar)
{
    bar.setStyle(BandedStyle());
}

} // namespace tw
