// The texts a chart is drawn with, laid out once. A chart is drawn again
// for every change of its series, with mostly the same axis numbers, time
// labels and titles as before, and shaping a text is most of what measuring
// or drawing it costs. CChartTexts keeps each text laid out by the text,
// the painter's font and the device's resolution, and measures and draws
// it from there with the pixels QPainter::drawText gives. Only a painter
// that draws on an image without scaling (an image painted on, or the
// backing store a window paints into) uses what is kept; any other (a
// printer's, a scaled one) and texts of more than one line or with tabs or
// right-to-left letters are measured and drawn as they come. A label's
// block of lines in its box (drawText in a rect) is kept as well: its size
// as the font measures it and its lines laid out as drawText lays them out.
//
// A one-line text, or a line of a label's block, drawn again in the same
// place on one opaque colour (an axis number on the chart's background, a
// pane's title) is copied from a picture of it:
// the text drawn once on that colour at the same place within a pixel,
// which gives the pixels drawing it there gives. A place within a pixel is
// the 64th of a pixel the layout places the text's glyphs from, so a label
// that moves on by less than that meets the picture it already has. Only where every pixel
// the text would touch already holds that one colour, on an image painted
// without clipping, scaling or blending of its own; anything else is drawn.
// A place gets its picture the first time it comes: the time labels of a
// pane that moves on with its ticks change their texts every few drawings,
// and drawing a label straight once before its picture costs more over
// those few drawings than the pictures that are never copied again.
//
// Bounded: at kMostKept texts or kMostFonts fonts it drops them all and
// starts again, and at kMostPlaces places it drops the pictures. UI thread
// only, as all drawing.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;
class QTextLayout;

namespace tw {

class CChartTexts {
public:
    static constexpr size_t kMostKept = 1024;
    static constexpr size_t kMostFonts = 32;
    static constexpr size_t kMostPlaces = 512;

    CChartTexts();
    ~CChartTexts();
    CChartTexts(const CChartTexts&) = delete;
    CChartTexts& operator=(const CChartTexts&) = delete;

    static CChartTexts& Instance();

    // QFontMetricsF(painter.font()).horizontalAdvance(text).
    double Advance(QPainter& painter, const QString& text);
    // painter.drawText(baseline, text), in the painter's font and pen.
    void Draw(QPainter& painter, const QPointF& baseline, const QString& text);

    // QFontMetricsF(font).boundingRect(QRectF(0, 0, 10000, 10000), align, text).size(),
    // for align one of Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter.
    QSizeF BlockSize(const QFont& font, int align, const QString& text);
    // painter.drawText(rect, align, text), for the same aligns, in the
    // painter's font and pen, clipped to rect where drawText clips.
    void DrawBlock(QPainter& painter, const QRectF& rect, int align, const QString& text);

    size_t Count() const { return m_kept.size(); }
    // How many drawn places (and their pictures) are kept.
    size_t Places() const { return m_places.size(); }
    // How many texts were drawn by copying their pictures.
    size_t Copies() const { return m_copies; }

private:
    struct sKey {
        QString text;
        int font;
        int resolution;
        int align = 0; // 0: one line drawn from its baseline; else a block
        size_t textHash = 0; // qHash(text), worked out once for every map the text is looked up in
        bool operator==(const sKey&) const = default;
    };
    struct sKeyHash {
        size_t operator()(const sKey& key) const;
    };
    struct sKept {
        double advance = 0;
        int font = 0;        // its key's
        size_t textHash = 0; // its key's
        int align = 0;       // its key's
        std::unique_ptr<QTextLayout> layout; // none: drawn as it comes
        double ascent = 0; // a block's: the bottom of the line before its last
        QSizeF size;       // a block's: the lines' widest width and their height
    };
    // A text's place on a device: within a pixel, of its line's top left.
    struct sPlaceKey {
        QString text;
        size_t textHash; // qHash(text)
        int font;
        int align; // a block's key's, 0 for one line
        int line;  // of the block, 0 for one line
        int resolution;
        int x, y; // parts of a pixel in 64ths, from 0 up to 63
        int format;
        int hints;
        bool operator==(const sPlaceKey&) const = default;
    };
    struct sPlaceKeyHash {
        size_t operator()(const sPlaceKey& key) const;
    };
    struct sPicture {
        QColor pen;
        QRgb back;
        QImage image; // the pixels of box, the text drawn on back
    };
    struct sPlace {
        bool measured = false; // false: its pixels are not yet found
        bool copyable = false; // the text's pixels lie inside the picture drawn
        QRect box;             // the pixels the text touches, from its top left pixel
        std::vector<sPicture> pictures;
    };
    static constexpr size_t kMostPictures = 4; // per place
    // Line lineIndex of kept, of that advance, drawn by line.draw(&painter,
    // at) from a picture of it; false when it is to be drawn.
    bool DrawKept(QPainter& painter, const QString& text, const sKept& kept, int lineIndex, double advance,
                  const QPointF& at);

    // The resolution of the painter's device, and whether the image it
    // draws on has the same (a picture drawn on an image like it then
    // gives the pixels the painter gives).
    struct sResolution {
        const void* device = nullptr;
        qint64 imageKey = 0;
        int y = 0;
        bool image = false;
    };
    const sResolution& Resolution(const QPainter& painter);

    const sKept* Find(QPainter& painter, const QString& text);
    const sKept* FindBlock(QPainter& painter, int align, const QString& text);
    // A one-line text laid out in font, kept under key.
    sKept& Lay(sKey key, const QFont& font);
    sKept& Emplace(sKey key, sKept kept);
    int FontIndex(const QFont& font);

    std::unordered_map<sKey, sKept, sKeyHash> m_kept;
    // The one-line text found last: a label is measured and then drawn, in
    // the same font on the same device.
    const sKept* m_last = nullptr;
    QString m_lastText;
    int m_lastResolution = 0;
    std::vector<QFont> m_fonts;
    std::unordered_map<sPlaceKey, sPlace, sPlaceKeyHash> m_places;
    size_t m_copies = 0;
    sResolution m_resolution;
    std::vector<QRgb> m_backRow; // pixels of one colour, to compare a row of the image with
};

} // namespace tw
