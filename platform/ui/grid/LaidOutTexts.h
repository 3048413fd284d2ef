// The texts grid cells are drawn with, laid out once. Cells are drawn again
// and again with the same texts in the same places, and laying a text out
// (shaping it, measuring it for an ellipsis) is most of what drawing it
// costs. CLaidOutTexts keeps each laid-out text by the text, the font, the
// device's resolution and the room the text has, and draws it from there
// with the pixels QPainter::drawText gives; a text of more than one line,
// or with tabs or breaks, is drawn as it comes.
//
// Bounded: when it holds kMostKept texts (or kMostFonts fonts) it drops
// them all and starts again. UI thread only, as all drawing; Instance() is
// the one the grid's cells share.
#pragma once

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

class QPaintDevice;
class QPainter;
class QRect;
class QSize;
class QTextLayout;

namespace tw {

class CLaidOutTexts {
public:
    static constexpr size_t kMostKept = 2048;
    static constexpr size_t kMostFonts = 64;

    CLaidOutTexts();
    ~CLaidOutTexts();
    CLaidOutTexts(const CLaidOutTexts&) = delete;
    CLaidOutTexts& operator=(const CLaidOutTexts&) = delete;

    static CLaidOutTexts& Instance();

    // The text cut to width with an ellipsis at its end, as the font
    // measures it on the device (QFontMetrics::elidedText).
    QString Elided(const QString& text, const QFont& font, QPaintDevice* device, int width);
    // Draws text into rect as dc.drawText(rect, flags, text) does with font
    // set on dc, in dc's pen.
    void Draw(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font);

    // Whether text drawn into rect is narrower than width by a pixel or more,
    // so that Elided would give it back whole (it is then laid out for Draw).
    bool FitsWhole(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font, int width);
    // Whether every pixel Draw(dc, rect, flags, text, font) would touch lies
    // within bounds: its glyphs' ink, with a pixel each side, is inside.
    bool StaysInside(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                     const QRect& bounds);

    // How many laid-out and cut texts are kept.
    size_t Count() const { return m_laidOut.size() + m_elided.size(); }

private:
    struct sKey {
        QString text;
        int font;
        int width;
        int height;
        int flags;
        int resolution;
        bool operator==(const sKey&) const = default;
    };
    struct sKeyHash {
        size_t operator()(const sKey& key) const;
    };
    struct sLaidOut {
        std::unique_ptr<QTextLayout> layout;
        QPointF offset; // of the line's origin from the rect's top left
        bool clip = false;
        QRectF ink;     // the glyphs' bounds, from the rect's top left
        qreal advance = 0;
    };

    static bool Keepable(const QString& text, int flags);
    const sLaidOut& Find(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font);
    static sLaidOut LayOut(const QString& text, const QFont& deviceFont, QSize room, int flags);
    static QRectF Bounds(const QTextLayout& layout, const QRectF& area, int flags, const QString& text,
                         const QFont& deviceFont);
    int FontIndex(const QFont& font);
    void MakeRoom();

    std::vector<QFont> m_fonts; // the keys name a font by its place here
    std::unordered_map<sKey, sLaidOut, sKeyHash> m_laidOut;
    std::unordered_map<sKey, QString, sKeyHash> m_elided;
};

} // namespace tw
