#include "platform/ui/chart/ChartTexts.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace tw {

namespace {

// A painter whose texts land on the device as they are laid out.
bool Keeps(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    return device != nullptr && device->devType() == QInternal::Image &&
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
    return (qHash(key.text) * 1000003u ^ static_cast<size_t>(key.font)) * 1000003u ^
           static_cast<size_t>(key.resolution);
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
        m_fonts.clear();
    }
    m_fonts.push_back(font);
    return static_cast<int>(m_fonts.size() - 1);
}

const CChartTexts::sKept* CChartTexts::Find(QPainter& painter, const QString& text)
{
    if (!Keeps(painter)) {
        return nullptr;
    }
    const QFont& font = painter.font(); // as the painter resolved it for its device
    sKey key{text, FontIndex(font), painter.device()->logicalDpiY()};
    auto found = m_kept.find(key);
    if (found != m_kept.end()) {
        return &found->second;
    }
    if (m_kept.size() >= kMostKept) {
        m_kept.clear();
    }
    sKept kept;
    kept.advance = QFontMetricsF(font).horizontalAdvance(text);
    if (LaysOutAsOneLine(text)) {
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
    }
    return &m_kept.emplace(std::move(key), std::move(kept)).first->second;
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
    kept->layout->lineAt(0).draw(&painter, QPointF(baseline.x(), baseline.y() - kept->ascent));
}

} // namespace tw
