// The texts a chart is drawn with, laid out once. A chart is drawn again
// for every change of its series, with mostly the same axis numbers, time
// labels and titles as before, and shaping a text is most of what measuring
// or drawing it costs. CChartTexts keeps each text laid out by the text,
// the painter's font and the device's resolution, and measures and draws
// it from there with the pixels QPainter::drawText gives. Only a painter
// that draws on an image without scaling uses what is kept; any other (a
// printer's, a scaled one) and texts of more than one line or with tabs or
// right-to-left letters are measured and drawn as they come.
//
// Bounded: at kMostKept texts or kMostFonts fonts it drops them all and
// starts again. UI thread only, as all drawing.
#pragma once

#include <QFont>
#include <QPointF>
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

    size_t Count() const { return m_kept.size(); }

private:
    struct sKey {
        QString text;
        int font;
        int resolution;
        bool operator==(const sKey&) const = default;
    };
    struct sKeyHash {
        size_t operator()(const sKey& key) const;
    };
    struct sKept {
        double advance = 0;
        std::unique_ptr<QTextLayout> layout; // none: drawn as it comes
        double ascent = 0;
    };
    const sKept* Find(QPainter& painter, const QString& text);
    int FontIndex(const QFont& font);

    std::unordered_map<sKey, sKept, sKeyHash> m_kept;
    std::vector<QFont> m_fonts;
};

} // namespace tw
