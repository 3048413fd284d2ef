// A chart window draws a change from what it kept of its last drawing: the
// texts laid out once give the pixels the painter's own text drawing gives,
// and after every kind of change the window shows the picture a drawing
// from nothing gives.
#include "platform/ui/UiApplication.h"
#include "platform/ui/chart/ChartLines.h"
#include "platform/ui/chart/ChartTexts.h"
#include "platform/ui/chart/ChartWidget.h"
#include "tests/support/PaintCount.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace tw;

QImage BlankStrip()
{
    QImage image(160, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// A picture of size in format on back, with under (none: one colour)
// drawn at at, then draw's drawing in font and pen.
QImage PaintedOn(QSize size, QImage::Format format, QRgb back, const std::function<void(QPainter&, QPointF)>& under,
                 QPointF at, const QFont& font, const QColor& pen, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, format);
    image.fill(back);
    QPainter painter(&image);
    if (under) {
        under(painter, at);
    }
    painter.setFont(font);
    painter.setPen(pen);
    draw(painter);
    painter.end();
    return image;
}

// Texts copied from their pictures, in fonts whose glyphs reach past their
// advance or below their line, one of them underlined.
const char* const kPictureTexts[] = {"101.5625", "09:36:07", "Wj/fy_"};
std::vector<QFont> PictureFonts()
{
    QFont underlined("DejaVu Sans", 9);
    underlined.setUnderline(true);
    return {QFont("Arial", 8), QFont("DejaVu Serif", 11, QFont::Bold, true), underlined};
}

TEST(ChartTexts, DrawnFromWhatWasKeptATextLooksAsThePainterDrawsIt)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    const char* texts[] = {"101.5625", "2024/05/01 09:31", "09:36:07", "-0.25", "1,234,567", "  spaced  ",
                           "Ünïcödé €", "x", "tab\there", "two\nlines", "שלום 12"};
    const QFont fonts[] = {QFont("Arial", 8), QFont("DejaVu Sans", 10, QFont::Bold),
                           QFont("DejaVu Serif", 9, QFont::Normal, true)};
    // Fractions of a pixel both ways, as axis positions come.
    const QPointF places[] = {{5, 20}, {5.25, 20.5}, {7.984375, 19.999}, {3.5078125, 21.0001}, {12.7, 15.3333},
                              {0.015625, 28.984375}, {-4.3, 18.75}};
    CChartTexts kept;
    for (const QFont& font : fonts) {
        for (const char* text : texts) {
            const QString value = QString::fromUtf8(text);
            for (const QPointF& at : places) {
                QImage expected = BlankStrip();
                double advance = 0;
                {
                    QPainter painter(&expected);
                    painter.setFont(font);
                    painter.setPen(QColor(20, 40, 160));
                    advance = QFontMetricsF(painter.font()).horizontalAdvance(value);
                    painter.drawText(at, value);
                }
                // The first draw lays the text out, the second draws what was kept.
                for (int pass = 0; pass < 2; ++pass) {
                    QImage got = BlankStrip();
                    {
                        QPainter painter(&got);
                        painter.setFont(font);
                        painter.setPen(QColor(20, 40, 160));
                        EXPECT_EQ(kept.Advance(painter, value), advance) << text;
                        kept.Draw(painter, at, value);
                    }
                    ASSERT_EQ(got, expected) << text << " in " << font.family().toStdString() << " at " << at.x()
                                             << "," << at.y() << " pass " << pass;
                }
            }
        }
    }
    EXPECT_LE(kept.Count(), CChartTexts::kMostKept);
}

// One text measured and drawn again and again, each time in another font
// or on a device of another resolution than the time before (the same
// text object, as an axis hands it from measuring to drawing): each time
// it takes the font and resolution it is drawn with.
TEST(ChartTexts, ATextInTurnInAnotherFontOrResolutionIsMeasuredAndDrawnInItsOwn)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    const QString text = QStringLiteral("09:36:07");
    struct sTurn {
        QFont font;
        int dpi;
    };
    const sTurn turns[] = {{QFont("Arial", 8), 96},           {QFont("Arial", 8, QFont::Bold), 96},
                           {QFont("Arial", 8), 96},           {QFont("Arial", 8), 144},
                           {QFont("DejaVu Serif", 11), 144},  {QFont("Arial", 8), 96}};
    const auto strip = [](int dpi) {
        QImage image = BlankStrip();
        image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
        image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
        return image;
    };
    CChartTexts kept;
    for (int round = 0; round < 2; ++round) {
        for (const sTurn& turn : turns) {
            SCOPED_TRACE(fmt::format("{} {} at {} dpi, round {}", turn.font.family().toStdString(),
                                     turn.font.bold() ? "bold" : "", turn.dpi, round));
            QImage expected = strip(turn.dpi);
            double advance = 0;
            {
                QPainter painter(&expected);
                painter.setFont(turn.font);
                advance = QFontMetricsF(painter.font()).horizontalAdvance(text);
                painter.drawText(QPointF(5.25, 20.5), text);
            }
            QImage got = strip(turn.dpi);
            {
                QPainter painter(&got);
                painter.setFont(turn.font);
                EXPECT_EQ(kept.Advance(painter, text), advance);
                kept.Draw(painter, QPointF(5.25, 20.5), text);
            }
            EXPECT_EQ(got, expected);
        }
    }
}

// A text's advance, taken from its laid-out line, is the font's own measure
// of it: over texts of digits, signs, letters that join or kern, accents and
// spaces, in several families, sizes, weights, slants and resolutions.
TEST(ChartTexts, AnAdvanceIsWhatTheFontMeasures)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    const QString alphabet = QString::fromUtf8("0123456789:./,- abcxyzWMijlAVTo%$()\u00dc\u00e9\u0416\u20acfiffl");
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    CChartTexts kept;
    for (const int dpi : {96, 144}) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
        image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
        for (const char* family : {"Arial", "DejaVu Sans", "DejaVu Serif", "Liberation Mono"}) {
            for (const double size : {7.5, 8.0, 11.0}) {
                for (int style = 0; style < 4; ++style) {
                    QFont font(family);
                    font.setPointSizeF(size);
                    font.setBold((style & 1) != 0);
                    font.setItalic((style & 2) != 0);
                    QPainter painter(&image);
                    painter.setFont(font);
                    for (int t = 0; t < 12; ++t) {
                        QString text;
                        for (int n = 1 + static_cast<int>(next() % 14); n > 0; --n) {
                            text += alphabet[static_cast<qsizetype>(next() % alphabet.size())];
                        }
                        ASSERT_EQ(kept.Advance(painter, text), QFontMetricsF(painter.font()).horizontalAdvance(text))
                            << text.toStdString() << " in " << family << " " << size << " style " << style << " at "
                            << dpi << " dpi";
                    }
                }
            }
        }
    }
}

// A label's text drawn in its box: measured and laid out once, it gives the
// pixels drawText in that box gives, whether the box is just the text's
// size, wider (the alignment places each line), narrower (drawText clips)
// or lower than its lines.
TEST(ChartTexts, ALabelDrawnFromWhatWasKeptLooksAsDrawTextInItsBoxDrawsIt)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    const char* texts[] = {"Tick Price: 101.50", "trailing   ", "   leading", "two\nlines", "wide first line\nx  ",
                           "x  \nwide second line", "a\r\nb\n\nc", "tab\there", "Ünïcödé €", "שלום 12", "W"};
    const QFont fonts[] = {QFont("Arial", 8), QFont("DejaVu Serif", 11, QFont::Normal, true)};
    const int aligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    // Room beside and below the text's own size.
    struct sRoom {
        QPointF at;
        double dw;
        double dh;
    };
    const sRoom rooms[] = {{{4, 3}, 0, 0},       {{5.25, 3.5}, 0, 0},    {{7.984375, 2.015625}, 0, 0},
                           {{-2.3, 1.75}, 0, 0}, {{6.5, 4}, 17.25, 3},   {{3, 2.5}, -9.5, 0},
                           {{4.75, 3}, 0, -5.5}, {{4, 3}, -0.5, -1},     {{5.5, 2}, 3, -17}};
    CChartTexts kept;
    for (const QFont& font : fonts) {
        for (const char* text : texts) {
            const QString value = QString::fromUtf8(text);
            for (const int align : aligns) {
                const QSizeF size = QFontMetricsF(font).boundingRect(QRectF(0, 0, 10000, 10000), align, value).size();
                EXPECT_EQ(kept.BlockSize(font, align, value), size) << text;
                EXPECT_EQ(kept.BlockSize(font, align, value), size) << text;
                for (const sRoom& room : rooms) {
                    // Padded and unpadded as a label's box is, so the sums round as there.
                    const double pad = 3;
                    const QRectF box =
                        QRectF(room.at - QPointF(pad, pad), size + QSizeF(room.dw + 2 * pad, room.dh + 2 * pad))
                            .adjusted(pad, pad, -pad, -pad);
                    QImage expected(200, 80, QImage::Format_ARGB32_Premultiplied);
                    expected.fill(Qt::white);
                    {
                        QPainter painter(&expected);
                        painter.setFont(font);
                        painter.setPen(QColor(20, 40, 160));
                        painter.drawText(box, align, value);
                    }
                    // The first draw lays the text out, the second draws what was kept.
                    for (int pass = 0; pass < 2; ++pass) {
                        QImage got(200, 80, QImage::Format_ARGB32_Premultiplied);
                        got.fill(Qt::white);
                        {
                            QPainter painter(&got);
                            painter.setFont(font);
                            painter.setPen(QColor(20, 40, 160));
                            kept.DrawBlock(painter, box, align, value);
                        }
                        ASSERT_EQ(got, expected) << text << " in " << font.family().toStdString() << " align "
                                                 << align << " box " << box.x() << "," << box.y() << " "
                                                 << box.width() << "x" << box.height() << " pass " << pass;
                    }
                }
            }
        }
    }
}

// A one-line text drawn again at one place on one opaque colour is copied
// from its picture: on either pixel format, on light and dark colours, in
// fonts whose glyphs reach past their advance, at places within a pixel
// both ways, it gives the pixels the painter's own drawing gives. Where the
// pixels under it are not all one colour (a line through it, another fill
// under part of it) it is drawn, even with a pen of the background's own
// colour, which changes nothing on that colour but covers the line.
TEST(ChartTexts, ATextCopiedFromItsPictureLooksAsThePainterDrawsItThere)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    const std::vector<QFont> fonts = PictureFonts();
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};
    struct sColours {
        QRgb back;
        QColor pen;
    };
    const sColours colours[] = {{qRgb(255, 255, 255), QColor(20, 40, 160)},
                                {qRgb(224, 255, 255), QColor(0, 0, 0)},
                                {qRgb(16, 16, 32), QColor(250, 250, 120)},
                                {qRgb(255, 255, 255), QColor(255, 255, 255)}};
    const QPointF places[] = {{20, 24}, {20.25, 24.5}, {31.984375, 23.999}, {17.3, 25.0001}, {22.7, 21.3333}};
    struct sUnder {
        const char* what;
        std::function<void(QPainter&, QPointF)> draw; // nothing: one colour
    };
    const sUnder unders[] = {
        {"one colour", {}},
        {"a line through it",
         [](QPainter& painter, QPointF at) {
             painter.setPen(QColor(200, 0, 0));
             painter.drawLine(QPointF(at.x() + 6, 0), QPointF(at.x() + 6, 40));
         }},
        {"another fill under its right part",
         [](QPainter& painter, QPointF at) { painter.fillRect(QRectF(at.x() + 12, 0, 200, 40), QColor(240, 240, 240)); }},
    };
    CChartTexts kept;
    for (const QImage::Format format : formats) {
        for (const QFont& font : fonts) {
            for (const char* text : kPictureTexts) {
                const QString value = QString::fromUtf8(text);
                for (const QPointF& at : places) {
                    // One place, its pictures on each colour kept beside each other.
                    for (const sColours& colour : colours) {
                        for (const sUnder& under : unders) {
                            const auto paint = [&](const std::function<void(QPainter&)>& draw) {
                                return PaintedOn(QSize(200, 40), format, colour.back, under.draw, at, font, colour.pen, draw);
                            };
                            const QImage expected = paint([&](QPainter& painter) { painter.drawText(at, value); });
                            // Measured and copied, then copied from what was kept.
                            for (int pass = 0; pass < 3; ++pass) {
                                const size_t copies = kept.Copies();
                                const QImage got = paint([&](QPainter& painter) { kept.Draw(painter, at, value); });
                                ASSERT_EQ(got, expected)
                                    << text << " in " << font.family().toStdString() << " on " << std::hex
                                    << colour.back << " format " << std::dec << format << " at " << at.x() << ","
                                    << at.y() << " under " << under.what << " pass " << pass;
                                EXPECT_EQ(kept.Copies() - copies, under.draw ? 0U : 1U)
                                    << text << " under " << under.what << " pass " << pass;
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_LE(kept.Places(), CChartTexts::kMostPlaces);
}

// A text moved on across a pixel in steps finer than a 64th of one (an
// axis label whose tick moves, a value label whose range changed), each
// way and with the painter moved by whole pixels, is copied from its
// pictures every time and gives the pixels the painter's own drawing gives
// at that exact place: its places are 64ths of a pixel, so a sweep across
// one pixel makes at most 64 of them each way it moves.
TEST(ChartTexts, ATextMovedOnByAnyFractionOfAPixelIsCopiedFromThePictureOfItsPlace)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    const std::vector<QFont> fonts = PictureFonts();
    struct sSweep {
        const char* what;
        QPointF from; // moved on by k/997 of a pixel along step
        QPointF step;
        QPoint moved; // the painter's whole-pixel translation
        size_t places; // at most
    };
    const sSweep sweeps[] = {{"across", {20, 24.5}, {1, 0}, {0, 0}, 64},
                             {"down", {20.25, 24}, {0, 1}, {0, 0}, 64},
                             {"both ways, the painter moved", {17.6, 21.3}, {1, 1}, {3, 2}, 128},
                             {"across from left of the painter's origin, the painter moved", {-2.7, 20.5}, {1, 0},
                              {30, 4}, 64}};
    const QColor pen(20, 40, 160);
    constexpr int kSteps = 997;
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const QFont& font : fonts) {
            for (const char* text : kPictureTexts) {
                const QString value = QString::fromUtf8(text);
                for (const sSweep& sweep : sweeps) {
                    CChartTexts kept;
                    for (int k = 0; k < kSteps; ++k) {
                        const QPointF at = sweep.from + sweep.step * (static_cast<double>(k) / kSteps);
                        const auto paint = [&](const std::function<void(QPainter&)>& draw) {
                            return PaintedOn(QSize(200, 40), format, qRgb(255, 255, 255), {}, at, font, pen,
                                             [&](QPainter& painter) {
                                                 painter.translate(sweep.moved);
                                                 draw(painter);
                                             });
                        };
                        const QImage expected = paint([&](QPainter& painter) { painter.drawText(at, value); });
                        const size_t copies = kept.Copies();
                        const QImage got = paint([&](QPainter& painter) { kept.Draw(painter, at, value); });
                        ASSERT_EQ(got, expected) << text << " in " << font.family().toStdString() << " format "
                                                 << format << " " << sweep.what << " step " << k;
                        ASSERT_EQ(kept.Copies() - copies, 1U) << text << " " << sweep.what << " step " << k;
                    }
                    EXPECT_LE(kept.Places(), sweep.places) << text << " in " << font.family().toStdString() << " "
                                                  << sweep.what;
                }
            }
        }
    }
}

// A label's lines moved on across a pixel in steps finer than a 64th of
// one are copied from their pictures and give the pixels drawText in that
// box gives there.
TEST(ChartTexts, ALabelMovedOnByAnyFractionOfAPixelIsCopiedFromThePicturesOfItsPlaces)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    const QString value = QStringLiteral("Tick Price: 101.50\nVolume: 1,200");
    const QFont font("Arial", 8);
    const QColor pen(20, 40, 160);
    constexpr int kSteps = 997;
    for (const int align : {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter}) {
        CChartTexts kept;
        const QSizeF size = kept.BlockSize(font, align, value) + QSizeF(7.5, 0);
        for (int k = 0; k < kSteps; ++k) {
            const double f = static_cast<double>(k) / kSteps;
            const QRectF box(QPointF(20 + f, 6 + f), size);
            const auto paint = [&](const std::function<void(QPainter&)>& draw) {
                return PaintedOn(QSize(240, 60), QImage::Format_RGB32, qRgb(255, 255, 255), {}, box.topLeft(), font,
                                 pen, draw);
            };
            const QImage expected = paint([&](QPainter& painter) { painter.drawText(box, align, value); });
            const size_t copies = kept.Copies();
            const QImage got = paint([&](QPainter& painter) { kept.DrawBlock(painter, box, align, value); });
            ASSERT_EQ(got, expected) << "align " << align << " step " << k;
            ASSERT_EQ(kept.Copies() - copies, 2U) << "align " << align << " step " << k;
        }
        // Each line's start runs across one pixel both ways.
        EXPECT_LE(kept.Places(), 2U * 128U) << "align " << align;
    }
}

// One pixel of another colour anywhere about a text's place, on its edge
// rows and columns among them: under the text's pixels it has the text
// drawn, beside them it leaves the text copied, and either way the pixels
// are the painter's own. Drawn at the same place on a background of each
// colour in turn, so that the pixel row compared with the image is made
// for one colour and then for another.
TEST(ChartTexts, APixelOfAnotherColourAnywhereUnderATextHasItDrawn)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    const QString text = QStringLiteral("09:36:07");
    const QFont font("Arial", 8);
    const QPointF at(20.375, 24.5);
    const QColor pen(20, 40, 160);
    const QRgb backs[] = {qRgb(255, 255, 255), qRgb(224, 255, 255)};
    CChartTexts kept;
    size_t drawn = 0;
    size_t copied = 0;
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (int y = 8; y < 34; ++y) {
            for (int x = 14; x < 80; ++x) {
                for (const QRgb back : backs) {
                    const auto under = [x, y](QPainter& painter, QPointF) {
                        painter.fillRect(QRect(x, y, 1, 1), QColor(200, 0, 0));
                    };
                    const QImage expected = PaintedOn(QSize(100, 40), format, back, under, at, font, pen,
                                                      [&](QPainter& painter) { painter.drawText(at, text); });
                    const size_t copies = kept.Copies();
                    const QImage got = PaintedOn(QSize(100, 40), format, back, under, at, font, pen,
                                                 [&](QPainter& painter) { kept.Draw(painter, at, text); });
                    ASSERT_EQ(got, expected) << "a pixel at " << x << "," << y << " format " << format;
                    (kept.Copies() > copies ? copied : drawn) += 1;
                }
            }
        }
    }
    // Both ways were taken: pixels under the text and pixels beside it.
    EXPECT_GT(drawn, 0U);
    EXPECT_GT(copied, 0U);
}

// Texts and axis lines drawn on an image whose paint has a region of its
// own of two rectangles (a window painting part of itself): each inside one
// rectangle, across an edge or outside the region gives the pixels the
// painter's own drawing gives there (none outside the region), on either
// pixel format, when first met and when drawn from what was kept.
TEST(ChartTexts, TextsAndLinesInsideAPaintsRegionLookAsThePainterDrawsThem)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    const QRegion region = QRegion(10, 5, 70, 30) + QRegion(120, 22, 70, 30);
    struct sText {
        const char* where;
        QPointF at;
        const char* text;
    };
    const sText places[] = {{"inside the first", {16.25, 24.5}, "09:36"},
                            {"across the first's right edge", {62.5, 24.5}, "101.25"},
                            {"outside both", {88.75, 14.5}, "99.5"},
                            {"across the second's top", {130.375, 27.75}, "10:02:07"},
                            {"inside the second", {126.5, 44.25}, "103.75"}};
    struct sLine {
        const char* where;
        QPointF from, to;
    };
    const sLine lines[] = {{"inside the first", {12, 30.5}, {70, 30.5}},
                           {"across the gap", {30, 8.5}, {170, 8.5}},
                           {"outside both", {95.5, 2}, {95.5, 58}},
                           {"down the second", {150.5, 10}, {150.5, 50}}};
    const auto paint = [&](QImage::Format format, const std::function<void(QPainter&)>& draw) {
        QImage image(200, 60, format);
        image.fill(QColor(240, 240, 240));
        image.paintEngine()->setSystemClip(region);
        {
            QPainter painter(&image);
            painter.setFont(QFont("Arial", 8));
            painter.setPen(QColor(20, 40, 160));
            draw(painter);
        }
        image.paintEngine()->setSystemClip(QRegion());
        return image;
    };
    CChartTexts texts;
    CChartLines kept;
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        const QImage expected = paint(format, [&](QPainter& painter) {
            for (const sText& text : places) {
                painter.drawText(text.at, QString::fromUtf8(text.text));
            }
            for (const sLine& line : lines) {
                painter.drawLine(line.from, line.to);
            }
        });
        const QImage outside = paint(format, [](QPainter&) {});
        for (int pass = 0; pass < 2; ++pass) {
            const size_t copies = texts.Copies();
            const size_t fills = kept.Fills();
            const QImage got = paint(format, [&](QPainter& painter) {
                for (const sText& text : places) {
                    texts.Draw(painter, text.at, QString::fromUtf8(text.text));
                }
                for (const sLine& line : lines) {
                    kept.Draw(painter, line.from, line.to);
                }
            });
            ASSERT_EQ(got, expected) << "format " << format << " pass " << pass;
            // Texts were copied from their pictures and lines filled.
            EXPECT_GT(texts.Copies(), copies);
            EXPECT_GT(kept.Fills(), fills);
        }
        // Nothing was drawn outside the region.
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 200; ++x) {
                if (!region.contains(QPoint(x, y))) {
                    ASSERT_EQ(expected.pixel(x, y), outside.pixel(x, y)) << x << "," << y;
                }
            }
        }
    }
}

// A label's lines drawn again in one box on one opaque colour (a pane's
// title) are copied from their pictures, each line from its own, and give
// the pixels drawText in that box gives: on either pixel format, on light
// and dark colours, for each alignment, at places within a pixel. Where the
// pixels under a line are not all one colour that line is drawn, and a box
// its lines leave (drawText clips them) draws them all.
TEST(ChartTexts, ALabelsLinesCopiedFromTheirPicturesLookAsDrawTextInItsBoxDrawsThem)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    const char* texts[] = {"Tick Price: 101.50", "two\nlines", "wide first line\nx  ", "a\n\nc"};
    const QFont fonts[] = {QFont("Arial", 8), QFont("DejaVu Serif", 11, QFont::Bold, true)};
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};
    struct sColours {
        QRgb back;
        QColor pen;
    };
    const sColours colours[] = {{qRgb(255, 255, 255), QColor(20, 40, 160)}, {qRgb(16, 16, 32), QColor(250, 250, 120)}};
    const QPointF places[] = {{20, 6}, {20.25, 6.5}, {31.984375, 5.999}, {17.3, 7.0001}};
    const int aligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    struct sUnder {
        const char* what;
        std::function<void(QPainter&, QPointF)> draw; // nothing: one colour
        int copied; // lines from their pictures: -1 every one, 0 none, 1 some or none
    };
    const sUnder unders[] = {
        {"one colour", {}, -1},
        {"a line through it",
         [](QPainter& painter, QPointF at) {
             painter.setPen(QColor(200, 0, 0));
             painter.drawLine(QPointF(at.x() + 9, 0), QPointF(at.x() + 9, 60));
         },
         1},
        {"stripes of another colour",
         [](QPainter& painter, QPointF) {
             for (int x = 0; x < 240; x += 2) {
                 painter.fillRect(QRect(x, 0, 1, 60), QColor(128, 128, 128));
             }
         },
         0},
    };
    struct sRoom {
        const char* what;
        double dw;
        double dh;
        bool clipped;
    };
    const sRoom rooms[] = {{"its size", 0, 0, false}, {"wider", 21.5, 2, false}, {"narrower", -9.5, 0, true}};
    CChartTexts kept;
    for (const QImage::Format format : formats) {
        for (const QFont& font : fonts) {
            for (const char* text : texts) {
                const QString value = QString::fromUtf8(text);
                const QStringList split = value.split(u'\n');
                const size_t lines = static_cast<size_t>(split.size());
                // An empty line touches no pixel: there is nothing under it.
                const size_t empty = static_cast<size_t>(std::count(split.begin(), split.end(), QString()));
                for (const int align : aligns) {
                    const QSizeF size = kept.BlockSize(font, align, value);
                    for (const sRoom& room : rooms) {
                        for (const QPointF& at : places) {
                            const QRectF box(at, size + QSizeF(room.dw, room.dh));
                            for (const sColours& colour : colours) {
                                for (const sUnder& under : unders) {
                                    const auto paint = [&](const std::function<void(QPainter&)>& draw) {
                                        return PaintedOn(QSize(240, 60), format, colour.back, under.draw, at, font, colour.pen, draw);
                                    };
                                    const QImage expected =
                                        paint([&](QPainter& painter) { painter.drawText(box, align, value); });
                                    for (int pass = 0; pass < 3; ++pass) {
                                        const size_t copies = kept.Copies();
                                        const QImage got =
                                            paint([&](QPainter& painter) { kept.DrawBlock(painter, box, align, value); });
                                        ASSERT_EQ(got, expected)
                                            << text << " in " << font.family().toStdString() << " on " << std::hex
                                            << colour.back << std::dec << " format " << format << " align " << align
                                            << " in a box " << room.what << " at " << at.x() << "," << at.y()
                                            << " under " << under.what << " pass " << pass;
                                        const size_t copied = kept.Copies() - copies;
                                        if (room.clipped) {
                                            EXPECT_EQ(copied, 0U) << text << " in a box " << room.what;
                                        } else if (under.copied == 0) {
                                            EXPECT_EQ(copied, empty) << text << " under " << under.what;
                                        } else if (under.copied < 0) {
                                            EXPECT_EQ(copied, lines) << text << " pass " << pass;
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_LE(kept.Places(), CChartTexts::kMostPlaces);
}

// An axis line or tick filled from the pixels kept for it gives the pixels
// drawing it gives, over what was drawn under it: across and down, short
// and long, forwards and backwards, from places within a pixel both ways,
// in pens of one, two and no width (cosmetic), on either pixel format. A
// pen that blends (translucent, or antialiased) or is patterned is drawn.
TEST(ChartLines, ALineFilledFromItsKeptPixelsLooksAsThePainterDrawsIt)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    struct sRun {
        QPointF from, to;
    };
    const sRun runs[] = {{{10, 30}, {190, 30}},       {{10.5, 30.25}, {190.5, 30.25}}, {{58, 5}, {58, 55}},
                         {{57.7, 4.6}, {57.7, 55.1}}, {{40.25, 12.5}, {37.25, 12.5}}, {{120.9, 44.4}, {120.9, 47.4}},
                         {{20.3, 50.8}, {80.6, 9.1}}, {{100, 20}, {100, 20}}};
    struct sPen {
        const char* what;
        QPen pen;
        bool antialiased;
        bool fills;
    };
    QPen wide(QColor(0, 128, 0), 2);
    wide.setCapStyle(Qt::FlatCap);
    QPen cosmetic(QColor(10, 20, 30), 0);
    QPen dashed(QColor(0, 0, 0), 1, Qt::DashLine);
    const sPen pens[] = {{"the axes' pen", QPen(QColor(0, 0, 0)), false, true},
                         {"a light pen", QPen(QColor(250, 250, 120)), false, true},
                         {"two wide, flat ends", wide, false, true},
                         {"cosmetic", cosmetic, false, true},
                         {"translucent", QPen(QColor(200, 0, 0, 120)), false, false},
                         {"dashed", dashed, false, false},
                         {"antialiased", QPen(QColor(0, 0, 0)), true, false}};
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};
    CChartLines kept;
    for (const QImage::Format format : formats) {
        for (const sPen& pen : pens) {
            for (const sRun& run : runs) {
                const auto paint = [&](const std::function<void(QPainter&)>& draw) {
                    QImage image(200, 60, format);
                    image.fill(QColor(240, 240, 240));
                    QPainter painter(&image);
                    // Something under the line: a fill and a grid line across it.
                    painter.fillRect(QRectF(0, 0, 60.5, 60), QColor(20, 30, 90));
                    painter.setPen(QColor(255, 0, 0));
                    painter.drawLine(QPointF(0, 29.5), QPointF(200, 29.5));
                    painter.setPen(pen.pen);
                    painter.setRenderHint(QPainter::Antialiasing, pen.antialiased);
                    draw(painter);
                    painter.end();
                    return image;
                };
                const QImage expected = paint([&](QPainter& painter) { painter.drawLine(run.from, run.to); });
                for (int pass = 0; pass < 2; ++pass) {
                    const size_t fills = kept.Fills();
                    const QImage got = paint([&](QPainter& painter) { kept.Draw(painter, run.from, run.to); });
                    ASSERT_EQ(got, expected) << pen.what << " from " << run.from.x() << "," << run.from.y() << " to "
                                             << run.to.x() << "," << run.to.y() << " format " << format << " pass "
                                             << pass;
                    EXPECT_EQ(kept.Fills() - fills, pen.fills ? 1U : 0U) << pen.what;
                }
            }
        }
    }
}

// A pane as the chart program keeps one: a line of prices, a grid, numbers
// on the value axis, time labels, a title.
void BuildPane(CChartControl& chart)
{
    chart.SetWindowSize(420, 260);
    CChartPlotArea& plot = chart.ChartArea().PlotArea();
    plot.Left().SetValue(58);
    plot.Right().SetValue(23);
    plot.Top().SetValue(20);
    plot.Bottom().SetValue(24);
    chart.Interior().SetBackgroundColor(0xF0F0F0);
    CChartData& data = chart.ChartGroups().Item(1).Data();
    data.SetNumPoints(1, 40);
    for (int p = 1; p <= 40; ++p) {
        data.SetY(1, p, 100 + 0.37 * ((p * 7) % 11) - 0.21 * (p % 5));
    }
    chart.ChartGroups().Item(1).Styles().Item(1).Line().SetColor(0x0000C0);
    CChartAxis& x = chart.ChartArea().Axes().Item("x");
    x.Min().SetValue(1);
    x.Max().SetValue(40.5);
    x.MajorGrid().Spacing().SetValue(8);
    x.MajorGrid().Style().SetPattern(chart::kLineDotted);
    x.SetAnnotationMethod(chart::kAnnotateValueLabels);
    for (int p = 1; p <= 40; p += 8) {
        x.ValueLabels().Add(p, fmt::format("09:{:02}:{:02}", 30 + p / 6, p % 60));
    }
    CChartAxis& y = chart.ChartArea().Axes().Item("y");
    y.Min().SetValue(99.0);
    y.Max().SetValue(104.0);
    y.NumSpacing().SetValue(0.5);
    y.Precision().SetValue(2);
    y.MajorGrid().Spacing().SetValue(1);
    y.MajorGrid().Style().SetPattern(chart::kLineShortDash);
    CChartLabel& title = chart.ChartLabels().Add();
    title.Text().SetText("Tick Price: 101.25");
    title.SetAnchor(chart::kAnchorSouthEast);
    title.AttachCoord().SetX(58);
    title.AttachCoord().SetY(2);
}

// What a live pane takes most: nothing new, its last price, a tick moving
// every point on, its title, its value axis range.
std::vector<std::pair<const char*, std::function<void()>>> LiveChanges(CChartControl& chart)
{
    CChartData& data = chart.ChartGroups().Item(1).Data();
    return {
        {"nothing", [] {}},
        {"the last price", [&data] { data.SetY(1, 40, 102.75); }},
        {"a tick: every point one on", [&data] {
             for (int p = 1; p < 40; ++p) {
                 data.SetY(1, p, data.Y(1, p + 1));
             }
             data.SetY(1, 40, 101.5);
         }},
        {"the title", [&chart] { chart.ChartLabels().Item(1).Text().SetText("Tick Price: 101.50"); }},
        {"the value axis range", [&chart] { chart.ChartArea().Axes().Item("y").Max().SetValue(104.5); }},
    };
}

TEST(ChartWidget, AfterEveryKindOfChangeTheWindowShowsWhatADrawingFromNothingGives)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    CChartWidget widget;
    widget.resize(420, 260);
    BuildPane(widget.Control());
    widget.show();
    CChartControl& chart = widget.Control();
    CChartData& data = chart.ChartGroups().Item(1).Data();
    CChartAxis& x = chart.ChartArea().Axes().Item("x");
    CChartAxis& y = chart.ChartArea().Axes().Item("y");
    std::vector<std::pair<const char*, std::function<void()>>> changes = LiveChanges(chart);
    changes.insert(changes.end(), {
        {"the time axis moving on with its records", [&] {
             x.Min().SetValue(3);
             x.Max().SetValue(42.5);
         }},
        {"the time axis range", [&] { x.Max().SetValue(43.5); }},
        {"the grid spacing", [&] { x.MajorGrid().Spacing().SetValue(5); }},
        {"the grid colour", [&] { y.MajorGrid().Style().SetColor(0x00A000); }},
        {"the grid width", [&] { y.MajorGrid().Style().SetWidth(2); }},
        {"the grid pattern", [&] { x.MajorGrid().Style().SetPattern(chart::kLineSolid); }},
        {"the window background", [&] { chart.Interior().SetBackgroundColor(0xFFFFE0); }},
        {"the chart area background", [&] { chart.ChartArea().Interior().SetBackgroundColor(0xE0FFFF); }},
        {"the plot background", [&] { chart.ChartArea().PlotArea().Interior().SetBackgroundColor(0xFFE0FF); }},
        {"the plot margin", [&] { chart.ChartArea().PlotArea().Left().SetValue(70); }},
        {"the chart area", [&] { chart.ChartArea().Location().Top().SetValue(6); }},
        {"the window size", [&] { widget.resize(380, 240); }},
        {"the last price again", [&] { data.SetY(1, 40, 99.25); }},
    });
    for (const auto& [what, change] : changes) {
        change();
        const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(shown, widget.Render()) << "after " << what;
    }
}

// A pane as BuildPane makes it, at a place of its own inside a window.
struct sPaneInWindow {
    QWidget window;
    CChartWidget& widget;

    sPaneInWindow() : widget(*new CChartWidget(&window))
    {
        window.resize(470, 300);
        widget.setGeometry(13, 21, 420, 260);
        BuildPane(widget.Control());
        window.show();
    }
    // The pane's pixels in the window's backing store.
    QImage Stored() const
    {
        const QPaintDevice* device = window.backingStore()->paintDevice();
        EXPECT_EQ(device->devType(), QInternal::Image);
        return static_cast<const QImage*>(device)->copy(widget.geometry()).convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
    }
};

// A pane inside a window paints straight into the window's backing store,
// at its place there: after every change the backing store holds what a
// drawing from nothing gives, its lines filled from their kept pixels and
// its texts copied from their pictures; while batched, a paint (into the
// backing store or grabbed) shows the last drawing, drawn again from the
// control as it was then.
TEST(ChartWidget, APaneDrawnStraightIntoItsWindowShowsWhatADrawingFromNothingGives)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    sPaneInWindow pane;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane.window));
    CChartWidget* widget = &pane.widget;
    CChartControl& chart = widget->Control();
    CChartData& data = chart.ChartGroups().Item(1).Data();
    const auto shown = [&] {
        widget->repaint();
        return pane.Stored();
    };
    const size_t fills = CChartLines::Instance().Fills();
    const size_t copies = CChartTexts::Instance().Copies();
    std::vector<std::pair<const char*, std::function<void()>>> changes = LiveChanges(chart);
    changes.insert(changes.end(), {
        {"the plot background", [&] { chart.ChartArea().PlotArea().Interior().SetBackgroundColor(0xFFE0FF); }},
        {"bars", [&] { chart.ChartGroups().Item(1).SetChartType(chart::kTypeBar); }},
        {"the window size", [&] { widget->resize(380, 240); }},
    });
    for (const auto& [what, change] : changes) {
        change();
        ASSERT_EQ(shown(), widget->Render()) << "after " << what;
    }
    EXPECT_GT(CChartLines::Instance().Fills(), fills);
    EXPECT_GT(CChartTexts::Instance().Copies(), copies);

    const QImage last = widget->Render();
    const int renders = widget->RenderCount();
    chart.SetIsBatched(true);
    data.SetY(1, 40, 99.25);
    chart.Interior().SetBackgroundColor(0x000080);
    EXPECT_EQ(shown(), last);
    EXPECT_EQ(widget->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), last);
    EXPECT_EQ(widget->RenderCount(), renders);
    chart.SetIsBatched(false);
    EXPECT_EQ(shown(), widget->Render());
    EXPECT_NE(shown(), last);

    // A font of the window's own changes none of the chart's texts.
    QFont own = widget->font();
    own.setStyleStrategy(QFont::NoAntialias);
    own.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    widget->setFont(own);
    EXPECT_EQ(shown(), widget->Render());
}

// A change repaints only where the pane's pixels may differ from those its
// window shows; once the window has painted, its backing store holds what
// a drawing from nothing gives, after every kind of change, the ones that
// touch a small part (the last price, the title, a label moved or hidden,
// the value axis) painted in part. A drawing into another device (a grab)
// between a change and its paint, a paint in part while batched, and a
// paint in part with nothing changed leave the window as right.
TEST(ChartWidget, AChangePaintsOnlyWhereItsPixelsMayDifferAndTheWindowShowsWhatADrawingFromNothingGives)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    sPaneInWindow pane;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane.window));
    CChartWidget* widget = &pane.widget;
    twtest::PaintRegions paints(*widget);
    CChartControl& chart = widget->Control();
    CChartData& data = chart.ChartGroups().Item(1).Data();
    CChartAxis& x = chart.ChartArea().Axes().Item("x");
    CChartAxis& y = chart.ChartArea().Axes().Item("y");
    CChartLabel& title = chart.ChartLabels().Item(1);
    // The paints the changes asked for, then the pane's pixels in the
    // window's backing store.
    const auto shown = [&] {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
        }
        return pane.Stored();
    };
    ASSERT_EQ(shown(), widget->Render()) << "at first";
    const QRegion whole(widget->rect());
    struct sChange {
        const char* what;
        std::function<void()> change;
        bool inPart; // painted in part
    };
    std::vector<sChange> changes;
    // The value axis range moves the grid's lines: the backgrounds change.
    for (const auto& [what, change] : LiveChanges(chart)) {
        changes.push_back({what, change, std::string(what) != "nothing" && std::string(what) != "the value axis range"});
    }
    // Every point one on, a new last price: each drawing over the pixels
    // the one before drew, the line crossing its old place.
    const auto tick = [&](double last) {
        for (int p = 1; p < 40; ++p) {
            data.SetY(1, p, data.Y(1, p + 1));
        }
        data.SetY(1, 40, last);
    };
    // Every point of high, low, open and close one on, the first bar moved last.
    const auto tickBars = [&] {
        for (int s = 1; s <= 4; ++s) {
            const double first = data.Y(s, 1);
            for (int p = 1; p < 40; ++p) {
                data.SetY(s, p, data.Y(s, p + 1));
            }
            data.SetY(s, 40, first);
        }
    };
    CChartStyle& line = chart.ChartGroups().Item(1).Styles().Item(1);
    changes.insert(changes.end(), {
        {"a tick up to the top", [&] { tick(103.9); }, true},
        {"a tick down to the bottom", [&] { tick(99.1); }, true},
        {"a tick to the middle", [&] { tick(101.4); }, true},
        {"a tick that leaves the last price", [&] { tick(101.4); }, true},
        {"a hole in the line", [&] { data.SetY(1, 20, CChartData::kHoleValue); }, true},
        {"a tick over the hole", [&] { tick(102.3); }, true},
        {"the hole filled", [&] { data.SetY(1, 19, 100.2); }, true},
        {"symbols on the line", [&] {
             line.Symbol().SetShape(chart::kShapeBox);
             line.Symbol().SetColor(0x008000);
             line.Symbol().SetSize(7);
         }, true},
        {"a tick with symbols", [&] { tick(99.6); }, true},
        {"symbols taken off", [&] { line.Symbol().SetShape(chart::kShapeNone); }, true},
        {"a wider line", [&] { line.Line().SetWidth(3); }, true},
        {"a tick in the wider line", [&] { tick(103.2); }, true},
        {"the line as it was", [&] { line.Line().SetWidth(1); }, true},
        {"the time labels", [&] {
             x.ValueLabels().RemoveAll();
             for (int p = 1; p <= 40; p += 8) {
                 x.ValueLabels().Add(p, fmt::format("09:{:02}:{:02}", 31 + p / 6, (p * 7) % 60));
             }
         }, true},
        {"the title's colour", [&] { title.Interior().SetForegroundColor(0x0000FF); }, true},
        {"the title moved", [&] { title.AttachCoord().SetX(150); }, true},
        {"a label attached to a point", [&] {
             CChartLabel& label = chart.ChartLabels().Add();
             label.Text().SetText("High 103.10");
             label.SetAttachMethod(chart::kAttachDataCoord);
             label.AttachDataCoord().SetX(12);
             label.AttachDataCoord().SetY(103.1);
             label.Interior().SetBackgroundColor(0xFFFFE0);
             label.Border().SetType(chart::kBorderPlain);
             label.Border().SetWidth(2);
         }, true},
        {"the title hidden", [&] { title.SetIsShowing(false); }, true},
        {"the title shown again", [&] { title.SetIsShowing(true); }, true},
        {"the value axis font", [&] { y.Font().SetSize(10); }, true},
        {"the value axis numbers", [&] { y.Precision().SetValue(3); }, true},
        {"the right value axis shown", [&] {
             CChartAxis& y2 = chart.ChartArea().Axes().Item("y2");
             y2.SetIsShowing(true);
             y2.Min().SetValue(0);
             y2.Max().SetValue(50);
             y2.NumSpacing().SetValue(10);
         }, true},
        {"bars", [&] { chart.ChartGroups().Item(1).SetChartType(chart::kTypeBar); }, true},
        {"the last bar", [&] { data.SetY(1, 40, 103.5); }, true},
        {"a tick of the bars", [&] { tick(99.4); }, true},
        {"a hole in the bars", [&] { data.SetY(1, 30, CChartData::kHoleValue); }, true},
        {"a tick over the hole in the bars", [&] { tick(102.8); }, true},
        {"the axes' colour", [&] { chart.ChartArea().Interior().SetForegroundColor(0x800000); }, true},
        {"the time axis moving on with its records", [&] {
             x.Min().SetValue(3);
             x.Max().SetValue(42.5);
         }, false},
        {"the plot background", [&] { chart.ChartArea().PlotArea().Interior().SetBackgroundColor(0xFFE0FF); }, false},
        {"a grab between a change and its paint", [&] {
             data.SetY(1, 39, 100.5);
             EXPECT_FALSE(widget->grab().isNull());
         }, true},
        {"a paint in part while batched", [&] {
             chart.SetIsBatched(true);
             data.SetY(1, 38, 101.75);
             title.Text().SetText("Tick Price: 101.75");
             widget->repaint(QRect(60, 0, 80, 30));
             chart.SetIsBatched(false);
         }, true},
        {"a grab while batched", [&] {
             chart.SetIsBatched(true);
             data.SetY(1, 37, 102.25);
             EXPECT_FALSE(widget->grab().isNull());
             widget->repaint(QRect(0, 0, 420, 40));
             chart.SetIsBatched(false);
         }, true},
        {"a paint in part with nothing changed", [&] { widget->repaint(QRect(100, 100, 50, 50)); }, true},
        {"the last price after it", [&] { data.SetY(1, 40, 100.25); }, true},
        {"the window size", [&] { widget->resize(380, 240); }, false},
        {"the last price at the new size", [&] { data.SetY(1, 40, 102.5); }, true},
        {"the crosshair on a point", [&] {
             CChartMarker& marker = chart.ChartArea().Markers().Item("x");
             marker.SetMethod(chart::kMarkerDataIndex);
             marker.Index().SetPoint(17);
             marker.SetIsShowing(true);
         }, true},
        {"the crosshair moved", [&] { chart.ChartArea().Markers().Item("x").Index().SetPoint(33); }, true},
        {"a tick under the crosshair", [&] { tick(100.9); }, true},
        {"the crosshair moved back", [&] { chart.ChartArea().Markers().Item("x").Index().SetPoint(5); }, true},
        {"a line again under the crosshair", [&] { chart.ChartGroups().Item(1).SetChartType(chart::kTypePlot); }, true},
        {"a tick of the line under the crosshair", [&] { tick(103.6); }, true},
        {"the crosshair hidden", [&] { chart.ChartArea().Markers().Item("x").SetIsShowing(false); }, true},
        {"bars again", [&] { chart.ChartGroups().Item(1).SetChartType(chart::kTypeBar); }, true},
        {"a new high on the right value axis", [&] {
             chart.ChartArea().Axes().Item("y2").Max().SetValue(80);
         }, true},
        {"the last price as the value axis's label", [&] {
             y.SetAnnotationMethod(chart::kAnnotateValueLabels);
             y.ValueLabels().Add(102.5, "102.50");
         }, true},
        {"the last price label moved", [&] {
             y.ValueLabels().RemoveAll();
             y.ValueLabels().Add(101.25, "101.25");
         }, true},
        {"a larger time axis font", [&] { x.Font().SetSize(13); }, true},
        {"the time axis font's face", [&] { x.Font().SetName("Courier New"); }, true},
        {"a label of several lines", [&] {
             CChartLabel& label = chart.ChartLabels().Add();
             label.Text().SetText("Open 101.00\nHigh 103.10\nLow 99.80");
             label.AttachCoord().SetX(200);
             label.AttachCoord().SetY(120);
         }, true},
        {"a label removed", [&] { chart.ChartLabels().Remove(2); }, true},
        {"the value axis hidden", [&] { y.SetIsShowing(false); }, true},
        {"areas", [&] { chart.ChartGroups().Item(1).SetChartType(chart::kTypeArea); }, true},
        {"a peak in the areas", [&] { data.SetY(1, 25, 103.8); }, true},
        {"a tick of the areas", [&] { tick(100.4); }, true},
        {"price bars", [&] {
             data.SetNumSeries(4);
             for (int p = 1; p <= 40; ++p) {
                 const double open = data.Y(1, p);
                 const double close = open + ((p % 3) - 1) * 0.4;
                 data.SetY(1, p, std::max(open, close) + 0.3);
                 data.SetY(2, p, std::min(open, close) - 0.3);
                 data.SetY(3, p, open);
                 data.SetY(4, p, close);
             }
             chart.ChartGroups().Item(1).SetChartType(chart::kTypeHiLoOpenClose);
         }, true},
        {"a tick of the price bars", [&] { tickBars(); }, true},
        {"candles", [&] { chart.ChartGroups().Item(1).SetChartType(chart::kTypeCandle); }, true},
        {"a tick of the candles", [&] { tickBars(); }, true},
    });
    for (const sChange& change : changes) {
        paints.regions.clear();
        change.change();
        ASSERT_EQ(shown(), widget->Render()) << "after " << change.what;
        if (change.inPart) {
            ASSERT_FALSE(paints.regions.empty()) << change.what;
            const QRegion last = paints.regions.back();
            EXPECT_FALSE(QRegion(widget->rect()).subtracted(last).isEmpty()) << change.what << " painted it all";
        }
    }
}

// A widget of the window over the pane (a line dragged across it, shown,
// moved and hidden in the same turn of the event loop as a change of the
// pane) leaves none of its pixels in the backing store once the pane has
// painted: the pane does not take the pixels where it lies or lay for its
// own.
TEST(ChartWidget, AWidgetOverThePaneLeavesNoneOfItsPixelsWhenItGoes)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    sPaneInWindow pane;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane.window));
    CChartWidget* widget = &pane.widget;
    CChartData& data = widget->Control().ChartGroups().Item(1).Data();
    QWidget over(&pane.window);
    over.setAutoFillBackground(true);
    QPalette palette = over.palette();
    palette.setColor(QPalette::Window, QColor(128, 128, 128));
    over.setPalette(palette);
    over.hide();
    const auto shown = [&] {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
        }
        return pane.Stored();
    };
    // Inside the plot near its top, where the line does not reach, in the
    // window's pixels (the pane is at 13, 21).
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"shown", [&] {
             over.setGeometry(200, 46, 180, 2);
             over.show();
         }},
        {"hidden as the last price changes", [&] {
             over.hide();
             data.SetY(1, 40, 102.75);
         }},
        {"shown again", [&] {
             over.setGeometry(200, 52, 180, 2);
             over.show();
         }},
        {"moved as the last price changes", [&] {
             over.move(210, 49);
             data.SetY(1, 40, 100.5);
         }},
        {"hidden again as the last price changes", [&] {
             over.hide();
             data.SetY(1, 40, 101.25);
         }},
        {"shown elsewhere", [&] {
             over.setGeometry(150, 60, 180, 2);
             over.show();
         }},
        {"moved off its place as the last price changes", [&] {
             over.move(150, 66);
             data.SetY(1, 40, 102.25);
         }},
        {"gone, a tick after", [&] {
             for (int p = 1; p < 40; ++p) {
                 data.SetY(1, p, data.Y(1, p + 1));
             }
             data.SetY(1, 40, 103.25);
         }},
    };
    // The pane's pixels but where the widget over it lies.
    const auto outside = [&](QImage image) {
        if (over.isVisible()) {
            QPainter painter(&image);
            painter.fillRect(over.geometry().translated(-widget->pos()), Qt::black);
        }
        return image;
    };
    ASSERT_EQ(shown(), widget->Render()) << "at first";
    for (const auto& [what, step] : steps) {
        step();
        ASSERT_EQ(outside(shown()), outside(widget->Render())) << "the widget over it " << what;
    }
}

// The window's picture is drawn on an opaque picture, a drawing from
// nothing on a premultiplied one: every kind of mark, the translucent fill
// of an area chart among them, gives the same pixels on both.
TEST(ChartWidget, EveryChartTypeOnTheWindowIsWhatADrawingFromNothingGives)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    for (const int type : {chart::kTypePlot, chart::kTypeBar, chart::kTypeArea, chart::kTypeHiLoOpenClose,
                           chart::kTypeCandle}) {
        SCOPED_TRACE(type);
        CChartWidget widget;
        widget.resize(420, 260);
        BuildPane(widget.Control());
        CChartGroup& group = widget.Control().ChartGroups().Item(1);
        ASSERT_TRUE(group.SetChartType(type));
        CChartData& data = group.Data();
        data.SetNumSeries(4);
        data.SetNumPoints(1, 40);
        for (int p = 1; p <= 40; ++p) {
            const double open = 100 + 0.37 * ((p * 7) % 11) - 0.21 * (p % 5);
            const double close = open + ((p % 3) - 1) * 0.4;
            data.SetY(1, p, std::max(open, close) + 0.3);
            data.SetY(2, p, std::min(open, close) - 0.3);
            data.SetY(3, p, open);
            data.SetY(4, p, close);
        }
        group.Styles().Item(1).Line().SetColor(0x0000C0);
        group.Styles().Item(1).Line().SetWidth(2);
        group.Styles().Item(1).Symbol().SetShape(chart::kShapeBox);
        group.Styles().Item(1).Symbol().SetColor(0x008000);
        widget.show();
        const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(shown, widget.Render());
    }
}

// Every value a point can have no position by (the hole value, a number
// that is not finite, in its X or in its Y) breaks a line and leaves a bar
// out as the hole value in Y does; the other series keeps the point when
// only its own Y has none.
TEST(ChartWidget, EveryKindOfHoleIsDrawnAsTheHoleValue)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    const double hole = CChartData::kHoleValue;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct sHole {
        const char* what;
        bool inX;
        double value;
    };
    const sHole holes[] = {{"NaN in Y", false, nan},  {"infinity in Y", false, inf}, {"-infinity in Y", false, -inf},
                           {"the hole in X", true, hole}, {"NaN in X", true, nan},     {"infinity in X", true, inf}};
    const auto draw = [](int type, const std::function<void(CChartData&)>& punch) {
        CChartControl chart;
        BuildPane(chart);
        CChartGroup& group = chart.ChartGroups().Item(1);
        EXPECT_TRUE(group.SetChartType(type));
        CChartData& data = group.Data();
        data.SetNumSeries(2);
        data.SetNumPoints(1, 40);
        for (int p = 1; p <= 40; ++p) {
            data.SetX(1, p, p);
            data.SetY(1, p, 100 + 0.37 * ((p * 7) % 11) - 0.21 * (p % 5));
            data.SetY(2, p, 101 + 0.29 * ((p * 5) % 7));
        }
        group.Styles().Item(2).Line().SetColor(0x00A000);
        punch(data);
        QImage image(chart.WindowWidth(), chart.WindowHeight(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        PaintChart(chart, painter);
        return image;
    };
    // Points 1 (the line's first), 7, 8 (two together), 21 and 40 (its last).
    const int points[] = {1, 7, 8, 21, 40};
    for (const int type : {chart::kTypePlot, chart::kTypeBar}) {
        for (const sHole& h : holes) {
            SCOPED_TRACE(fmt::format("type {}, {}", type, h.what));
            const QImage expected = draw(type, [&](CChartData& data) {
                for (const int p : points) {
                    data.SetY(1, p, hole);
                    if (h.inX) {
                        data.SetY(2, p, hole);
                    }
                }
            });
            const QImage drawn = draw(type, [&](CChartData& data) {
                for (const int p : points) {
                    h.inX ? data.SetX(1, p, h.value) : data.SetY(1, p, h.value);
                }
            });
            EXPECT_EQ(drawn, expected);
            EXPECT_NE(drawn, draw(type, [](CChartData&) {}));
        }
    }
}

// Bars written straight into the image give the pixels the painter's own
// fills give: edges on every kind of fraction of a pixel (a half among
// them), empty and reversed rectangles, fills reaching past the clip, on a
// painter moved by whole pixels and by a part of one, antialiased or not,
// in an opaque or translucent colour, on either kind of opaque picture,
// inside a paint's region or none.
TEST(ChartFills, ABarWrittenStraightLooksAsThePainterFillsIt)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    std::vector<QRectF> bars = {QRectF(QPointF(10.5, 20.5), QPointF(15.5, 50.5)),
                                QRectF(QPointF(10.49999, 20.50001), QPointF(15.50001, 49.49999)),
                                QRectF(QPointF(30.2, 12.7), QPointF(30.4, 44.9)),
                                QRectF(QPointF(41, 5), QPointF(46, 55)),
                                QRectF(QPointF(60.25, 30), QPointF(60.25, 40)),
                                QRectF(70.6, 50.2, -4.3, -20.9),
                                QRectF(QPointF(2.7, 1.2), QPointF(9.6, 58.8)),
                                QRectF(QPointF(150.4, 33.3), QPointF(199.5, 70.1)),
                                QRectF(QPointF(-20.2, 10.6), QPointF(4.4, 20.5))};
    for (int k = 0; k < 60; ++k) {
        const double x = 80 + 1.13 * k;
        const double top = 8 + 0.37 * ((k * 29) % 97);
        bars.emplace_back(QPointF(x + 0.125 * (k % 8), top), QPointF(x + 0.6 + 0.25 * (k % 5), 51.5 - 0.0625 * (k % 9)));
    }
    struct sPainter {
        const char* what;
        QPointF shift;
        bool antialiased;
    };
    const sPainter painters[] = {{"plain", {0, 0}, false},
                                 {"moved by whole pixels", {3, -2}, false},
                                 {"moved by part of a pixel", {0.5, 0.25}, false},
                                 {"antialiased", {0, 0}, true}};
    const QRectF clip(4.6, 6.5, 170.8, 47.2);
    // The paint's region (a window painting part of itself): none, two
    // rectangles about the whole clip, two that cut through it.
    struct sRegion {
        const char* what;
        QRegion region;
    };
    const sRegion regions[] = {{"no region", QRegion()},
                               {"a region about the clip", QRegion(0, 0, 200, 30) + QRegion(0, 30, 190, 30)},
                               {"a region cutting the clip", QRegion(0, 0, 90, 60) + QRegion(120, 20, 80, 40)}};
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const sPainter& how : painters) {
            for (const QColor& colour : {QColor(0, 0, 255), QColor(200, 0, 0, 120)}) {
                for (const sRegion& region : regions) {
                    const auto paint = [&](bool straight) {
                        QImage image(200, 60, format);
                        image.fill(QColor(240, 240, 240));
                        image.paintEngine()->setSystemClip(region.region);
                        {
                            QPainter painter(&image);
                            painter.translate(how.shift);
                            painter.setRenderHint(QPainter::Antialiasing, how.antialiased);
                            painter.setClipRect(clip);
                            painter.setPen(Qt::NoPen);
                            CChartFills fills(painter, clip);
                            for (const QRectF& bar : bars) {
                                straight ? fills.Fill(bar, colour) : painter.fillRect(bar, colour);
                            }
                        }
                        image.paintEngine()->setSystemClip(QRegion());
                        return image;
                    };
                    EXPECT_EQ(paint(true), paint(false)) << how.what << ", colour alpha " << colour.alpha()
                                                         << ", format " << format << ", " << region.what;
                }
            }
        }
    }
}

// Bars of every width from one pixel to some twenty (the rows written a
// few pixels at a time, the last ones of a row together), each from every
// place within a pixel and of one to a few rows, side by side: each sets
// the pixels the painter's own fill sets, none beside them.
TEST(ChartFills, BarsOfEveryWidthSetThePixelsThePainterSets)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    const QRectF clip(0, 0, 400, 100);
    const auto paint = [&](bool straight) {
        QImage image(400, 100, QImage::Format_RGB32);
        image.fill(QColor(240, 240, 240));
        {
            QPainter painter(&image);
            painter.setClipRect(clip);
            painter.setPen(Qt::NoPen);
            CChartFills fills(painter, clip);
            double x = 1.25;
            for (int width = 1; width <= 21; ++width) {
                const CChartFills::sColour colour(QColor(0, 10 * width, 200));
                for (const double part : {0.0, 0.25, 0.5, 0.75}) {
                    const QRectF bar(QPointF(x + part, 10 + 20 * part), QPointF(x + part + width, 13 + 20 * part + width % 3));
                    straight ? fills.Fill(bar, colour) : painter.fillRect(bar, colour.colour);
                    x += 0.5;
                }
                x += width + 1;
            }
        }
        return image;
    };
    EXPECT_EQ(paint(true), paint(false));
}

} // namespace

namespace {

// The axes of a pane, their lines filled from the pixels kept for them and
// their numbers and time labels copied from their pictures, over value
// scales, axis fonts and backgrounds, at three drawings one after another:
// the window shows what a drawing from nothing gives (a painter that clips
// draws every line and text as it comes).
TEST(ChartWidget, AxesDrawnFromTheirTextsPicturesAreWhatADrawingFromNothingGives)
{
    CUiApplication ui(CUiApplication::Mode::Offscreen);
    struct sScale {
        double low, high, step;
        int precision;
    };
    const sScale scales[] = {{99.0, 104.0, 0.5, 2}, {99.13, 103.87, 0.25, 3}, {-2.5, 2.5, 1, 1}, {1000, 125000, 20000, 0}};
    struct sFont {
        const char* name;
        double size;
        bool bold, italic;
    };
    const sFont fonts[] = {{"Arial", 8, false, false}, {"DejaVu Serif", 10.5, true, true}, {"DejaVu Sans Mono", 7, false, false}};
    struct sBackground {
        COLORREF window, area;
    };
    const sBackground backgrounds[] = {{0xF0F0F0, CLR_DEFAULT}, {0xFFFFFF, 0x302010}, {0x000000, 0xE0FFFF}};
    CChartTexts& texts = CChartTexts::Instance();
    for (const sScale& scale : scales) {
        for (const sFont& font : fonts) {
            for (const sBackground& background : backgrounds) {
                SCOPED_TRACE(fmt::format("scale {}..{} by {}, font {} {}, backgrounds {:06x} {:06x}", scale.low,
                                         scale.high, scale.step, font.name, font.size, background.window,
                                         background.area));
                CChartWidget widget;
                widget.resize(420, 260);
                CChartControl& chart = widget.Control();
                BuildPane(chart);
                chart.Interior().SetBackgroundColor(background.window);
                chart.Interior().SetForegroundColor(background.window == 0 ? 0xFFFFFF : 0x000000);
                chart.ChartArea().Interior().SetBackgroundColor(background.area);
                CChartAxis& y = chart.ChartArea().Axes().Item("y");
                y.Min().SetValue(scale.low);
                y.Max().SetValue(scale.high);
                y.NumSpacing().SetValue(scale.step);
                y.Precision().SetValue(scale.precision);
                for (const char* name : {"x", "y"}) {
                    CChartFont& axisFont = chart.ChartArea().Axes().Item(name).Font();
                    axisFont.SetName(font.name);
                    axisFont.SetSize(font.size);
                    axisFont.SetBold(font.bold);
                    axisFont.SetItalic(font.italic);
                }
                CChartData& data = chart.ChartGroups().Item(1).Data();
                for (int p = 1; p <= 40; ++p) {
                    data.SetY(1, p, scale.low + (scale.high - scale.low) * (0.2 + 0.6 * ((p * 7) % 11) / 11.0));
                }
                widget.show();
                const size_t copies = texts.Copies();
                const size_t fills = CChartLines::Instance().Fills();
                for (int drawing = 0; drawing < 3; ++drawing) {
                    data.SetY(1, 40, scale.low + (scale.high - scale.low) * (0.3 + 0.2 * drawing));
                    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
                    QImage expected(420, 260, QImage::Format_ARGB32_Premultiplied);
                    expected.fill(Qt::white);
                    {
                        QPainter painter(&expected);
                        painter.setClipRect(expected.rect());
                        PaintChart(chart, painter);
                    }
                    ASSERT_EQ(shown, expected) << "drawing " << drawing;
                }
                EXPECT_GT(texts.Copies(), copies);
                EXPECT_GT(CChartLines::Instance().Fills(), fills);
            }
        }
    }
}

} // namespace
