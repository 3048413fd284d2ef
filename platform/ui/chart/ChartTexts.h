// The texts a chart is drawn with, laid out once. A chart is drawn again
// for every change of its series, with mostly the same axis numbers, time
// labels and titles as before, and shaping a text is most of what measuring
// or drawing it costs. CChartTexts keeps each text laid out by the text,
// the painter's font and the device's resolution, and measures and draws
// it from there with the pixels QPainter::drawText gives. Only a painter
// that draws on an image without scaling uses what is kept; any other (a
// printer's, a scaled one) and texts of more than one line or with tabs or
// right-to-left letters are measured and drawn as they come. A label's
// block of lines in its box (drawText in a rect) is kept as well: its size
// as the font measures it and its lines laid out as drawText lays them out.
//
// Bounded: at kMostKept texts or kMostFonts fonts it drops them all and
// starts again. UI thread only, as all drawing.
#pragma once

#include <QFont>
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

private:
    struct sKey {
        QString text;
        int font;
        int resolution;
        int align = 0; // 0: one line drawn from its baseline; else a block
        bool operator==(const sKey&) const = default;
    };
    struct sKeyHash {
        size_t operator()(const sKey& key) const;
    };
    struct sKept {
        double advance = 0;
        std::unique_ptr<QTextLayout> layout; // none: drawn as it comes
        double ascent = 0; // a block's: the bottom of the line before its last
        QSizeF size;       // a block's: the lines' widest width and their height
    };
    const sKept* Find(QPainter& painter, const QString& text);
    const sKept* FindBlock(QPainter& painter, int align, const QString& text);
    sKept& Emplace(sKey key, sKept kept);
    int FontIndex(const QFont& font);

    std::unordered_map<sKey, sKept, sKeyHash> m_kept;
    std::vector<QFont> m_fonts;
};

} // namespace tw
