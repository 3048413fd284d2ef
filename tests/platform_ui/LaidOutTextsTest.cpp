// Cell texts laid out once: drawn from what was kept they give the pixels
// the painter's own text drawing gives, whatever the alignment, font and
// room; cut texts are the font metrics' own; what is kept stays bounded.
#include "platform/ui/UiApplication.h"
#include "platform/ui/grid/CellPictures.h"
#include "platform/ui/grid/LaidOutTexts.h"

#include "tests/support/Screenshots.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStaticText>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <optional>
#include <string>

namespace {

using namespace tw;

class LaidOutTexts : public ::testing::Test {
protected:
    CUiApplication ui{CUiApplication::Mode::Offscreen};
};

QImage Blank()
{
    QImage image(220, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// A blank image of dpi dots per inch.
QImage BlankAt(int dpi)
{
    QImage device = Blank();
    const int perMetre = static_cast<int>(std::lround(dpi / 0.0254));
    device.setDotsPerMeterX(perMetre);
    device.setDotsPerMeterY(perMetre);
    return device;
}

TEST_F(LaidOutTexts, DrawnFromWhatWasKeptATextLooksAsThePainterDrawsIt)
{
    const char* texts[] = {"123.45", "KRNX", "-0.25%", "1,234,567", "10:00:01", "A long text that does not fit its cell",
                           "x", "  spaced  ", "Ünïcödé €", "12.5 ↑", "tab\there", "two\nlines"};
    const QFont fonts[] = {QFont("DejaVu Sans", 9), QFont("DejaVu Sans", 10, QFont::Bold),
                           QFont("DejaVu Sans Mono", 8), QFont("DejaVu Serif", 11, QFont::Normal, true)};
    const int flagsList[] = {Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                             Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                             Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap};
    CLaidOutTexts kept;
    QImage lastPair;
    for (const QFont& font : fonts) {
        for (const char* text : texts) {
            for (const int flags : flagsList) {
                for (const QSize room : {QSize(7, 20), QSize(33, 17), QSize(60, 20), QSize(91, 23), QSize(200, 20)}) {
                    const QRect rect(QPoint(5, 7), room);
                    const QString value = QString::fromUtf8(text);
                    QImage expected = Blank();
                    {
                        QPainter painter(&expected);
                        painter.setFont(font);
                        painter.setPen(QColor(20, 40, 160));
                        painter.drawText(rect, flags, value);
                    }
                    // The first draw lays the text out, the second draws what was kept.
                    for (int pass = 0; pass < 2; ++pass) {
                        QImage got = Blank();
                        {
                            QPainter painter(&got);
                            painter.setFont(font);
                            painter.setPen(QColor(20, 40, 160));
                            kept.Draw(painter, rect, flags, value, font);
                        }
                        ASSERT_EQ(got, expected) << text << " in " << font.family().toStdString() << " flags "
                                                 << flags << " room " << room.width() << "x" << room.height()
                                                 << " pass " << pass;
                        lastPair = got;
                    }
                }
            }
        }
    }
    lastPair.save(QString::fromStdString(twtest::ScreenshotPath("laid_out_text.png")));
}

// A text of kept glyphs is cut from their advances, one of another kind
// by the font metrics: either way the cut is the font metrics' own, at
// every width from nothing to more than the text takes, in several fonts
// (one whose pairs kern, one italic, a fallback face) and resolutions.
TEST_F(LaidOutTexts, ACutTextIsTheFontMetricsOwnAtEveryWidth)
{
    const char* texts[] = {"4999990.12", "123.45", "KRNX", "-0.0125", "10:00:01", "Tower AVAV", "office",
                           "↑↓↑↓·↑", "Ünïcödé €", "12 שקל", "ab", "W W W ", " 99"};
    const QFont fonts[] = {QFont("DejaVu Sans", 9), QFont("DejaVu Sans Mono", 8, QFont::Bold),
                           QFont("DejaVu Serif", 11, QFont::Normal, true), QFont("Arial", 10)};
    for (const int dpi : {96, 120}) {
        QImage device = BlankAt(dpi);
        CLaidOutTexts kept;
        for (const QFont& font : fonts) {
            const QFontMetrics metrics(font, &device);
            for (const char* text : texts) {
                const QString value = QString::fromUtf8(text);
                for (int width = 0; width <= metrics.horizontalAdvance(value) + 2; ++width) {
                    ASSERT_EQ(kept.Elided(value, font, &device, width),
                              metrics.elidedText(value, Qt::ElideRight, width))
                        << text << " in " << font.family().toStdString() << " at " << dpi << " dpi, width " << width;
                }
            }
        }
    }
}

// A one-line text's size from its kept glyphs is the size a static text
// laid out in the device's font has (its natural width, its line's height
// with the leading, rounded up), in several fonts and resolutions; a text
// the kept glyphs do not build, or that ends in a space, a tab or a break,
// has none.
TEST_F(LaidOutTexts, AKeptLinesSizeIsItsStaticTextsSize)
{
    // Texts of digits and points are built in every font here; letters
    // may kern (then they are not), and where built they are measured too.
    const char* built[] = {"4999990.12", "123.45", "-0.0125", "10:00:01", " 99"};
    const char* maybe[] = {"KRNX", "Tower AVAV", "x", "Ünïcödé €"};
    const char* none[] = {"", "W W W ", "tab\there", "two\nlines"};
    const QFont fonts[] = {QFont("DejaVu Sans", 9), QFont("DejaVu Sans Mono", 8, QFont::Bold),
                           QFont("DejaVu Serif", 11, QFont::Normal, true)};
    for (const int dpi : {96, 120}) {
        QImage device = BlankAt(dpi);
        CLaidOutTexts kept;
        for (const QFont& font : fonts) {
            const auto check = [&](const char* text, bool mustBuild) {
                const QString value = QString::fromUtf8(text);
                QStaticText laidOut(value);
                laidOut.setTextFormat(Qt::PlainText);
                laidOut.prepare(QTransform(), QFont(font, &device));
                const std::optional<QSizeF> size = kept.LineSize(value, font, &device);
                const std::string what = std::string(text) + " in " + font.family().toStdString() + " at " +
                                         std::to_string(dpi) + " dpi";
                EXPECT_TRUE(size.has_value() || !mustBuild) << what;
                if (size.has_value()) {
                    EXPECT_EQ(*size, laidOut.size()) << what;
                }
            };
            for (const char* text : built) {
                check(text, true);
            }
            for (const char* text : maybe) {
                check(text, false);
            }
            for (const char* text : none) {
                EXPECT_FALSE(kept.LineSize(QString::fromUtf8(text), font, &device).has_value()) << text;
            }
        }
    }
}

// One look at a text says whether it fits whole and, where it does, whether
// it stays inside: each as FitsWhole and StaysInside say it; where it does
// not and the look gives the cut, the cut is the font metrics' own.
TEST_F(LaidOutTexts, OneMeasureSaysWhatFitsWholeAndStaysInsideEachSay)
{
    const char* texts[] = {"123.45", "KRNX", "jgyq|", "Ünïcödé €", "A long heading that is cut", "W W W ",
                           "tab\there"};
    const QFont fonts[] = {QFont("DejaVu Sans", 9), QFont("DejaVu Serif", 14, QFont::Normal, true)};
    const int flagsList[] = {Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap};
    // The room's height against the cell's: a tall font's glyphs reach out
    // of a short cell.
    const QSize rooms[] = {QSize(5, 20), QSize(41, 20), QSize(80, 14), QSize(400, 20)};
    CLaidOutTexts kept;
    QImage device = Blank();
    QPainter on(&device);
    const std::optional<CCellPictures::sKey> key = CCellPictures::KeyFor(on, Qt::white);
    ASSERT_TRUE(key.has_value());
    int whole = 0;
    int inside = 0;
    int wholeOutside = 0;
    int cutGiven = 0;
    for (const QFont& font : fonts) {
        for (const char* text : texts) {
            for (const int flags : flagsList) {
                for (const QSize room : rooms) {
                    const QString value = QString::fromUtf8(text);
                    const QRect rect(QPoint(3, 1), room);
                    const QRect cell(0, 0, room.width() + 6, 22);
                    // Fit is asked first, before the others lay the text out.
                    const CLaidOutTexts::sFit fit = kept.Fit(on, rect, flags, value, font, room.width(), cell, *key);
                    const bool fits = kept.FitsWhole(on, rect, flags, value, font, room.width());
                    const bool stays = kept.StaysInside(on, rect, flags, value, font, cell, *key);
                    const std::string name = std::string(text) + " in " + font.family().toStdString() + ", room " +
                                             std::to_string(room.width()) + "x" + std::to_string(room.height()) +
                                             ", flags " + std::to_string(flags);
                    EXPECT_EQ(fit.whole, fits) << name;
                    if (fits) {
                        EXPECT_EQ(fit.inside, stays) << name;
                        EXPECT_FALSE(fit.cut.has_value()) << name;
                    }
                    if (fit.cut) {
                        EXPECT_EQ(*fit.cut,
                                  QFontMetrics(font, &device).elidedText(value, Qt::ElideRight, room.width()))
                            << name;
                        ++cutGiven;
                    }
                    whole += fits ? 1 : 0;
                    inside += stays ? 1 : 0;
                    wholeOutside += fits && !stays ? 1 : 0;
                }
            }
        }
    }
    // Each answer comes both ways somewhere in the table.
    EXPECT_GT(whole, 0);
    EXPECT_GT(inside, 0);
    EXPECT_GT(wholeOutside, 0);
    EXPECT_GT(cutGiven, 0);
    EXPECT_LT(whole, static_cast<int>(std::size(fonts) * std::size(texts) * std::size(flagsList) * std::size(rooms)));
    EXPECT_LT(inside, static_cast<int>(std::size(fonts) * std::size(texts) * std::size(flagsList) * std::size(rooms)));
}

TEST_F(LaidOutTexts, ACutTextIsTheFontMetricsOwnAndWhatIsKeptStaysBounded)
{
    CLaidOutTexts kept;
    QImage device = Blank();
    const QFont font("DejaVu Sans", 9);
    for (const int width : {0, 10, 35, 80, 400}) {
        const QString text = "A long heading that is cut";
        EXPECT_EQ(kept.Elided(text, font, &device, width), QFontMetrics(font, &device).elidedText(text, Qt::ElideRight, width))
            << width;
        EXPECT_EQ(kept.Elided(text, font, &device, width), QFontMetrics(font, &device).elidedText(text, Qt::ElideRight, width))
            << width << ", again";
    }
    // A text said to fit whole is what the font metrics' cut gives back.
    int whole = 0;
    int cut = 0;
    {
        QPainter on(&device);
        for (const char* text : {"123.45", "KRNX", "10:00:01.123", "A long heading that is cut", "W W W "}) {
            for (const int width : {5, 20, 41, 52, 63, 80, 400}) {
                const QString value = QString::fromUtf8(text);
                const QRect rect(3, 3, width, 20);
                const int flags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine;
                if (kept.FitsWhole(on, rect, flags, value, font, width)) {
                    EXPECT_EQ(QFontMetrics(font, &device).elidedText(value, Qt::ElideRight, width), value)
                        << text << " in " << width;
                    ++whole;
                } else {
                    ++cut;
                }
            }
        }
    }
    EXPECT_GT(whole, 0);
    EXPECT_GT(cut, 0);
    // Many different texts: the store never holds more than its bound, and
    // a text drawn after it started again still looks right.
    QPainter painter(&device);
    painter.setFont(font);
    for (size_t i = 0; i < 3 * CLaidOutTexts::kMostKept; ++i) {
        kept.Draw(painter, QRect(0, 0, 100, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                  QString::number(i), font);
        ASSERT_LE(kept.Count(), CLaidOutTexts::kMostKept);
    }
    painter.end();
    QImage expected = Blank();
    QImage got = Blank();
    {
        QPainter a(&expected);
        a.setFont(font);
        a.drawText(QRect(3, 3, 100, 20), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, "98.76");
        QPainter b(&got);
        b.setFont(font);
        kept.Draw(b, QRect(3, 3, 100, 20), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, "98.76", font);
    }
    EXPECT_EQ(got, expected);
}

} // namespace
