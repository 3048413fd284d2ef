// Cells copied from their pictures: a picture put on an image gives the
// pixels drawing the cell straight onto it gives, whatever the text, font,
// alignment, colours, place, pixel format and resolution; painters a copy
// cannot stand in for are refused; pixels written straight into the
// painter's image land where drawing puts them and nowhere its clip or the
// paint's region leaves out; a text said to stay inside its cell touches no
// pixel outside it; what is kept stays bounded.
#include "platform/ui/UiApplication.h"
#include "platform/ui/grid/CellPictures.h"
#include "platform/ui/grid/LaidOutTexts.h"

#include "tests/support/Screenshots.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegion>
#include <QTest>
#include <QTextLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tw;

class CellPictures : public ::testing::Test {
protected:
    CUiApplication ui{CUiApplication::Mode::Offscreen};
};

QImage Target(QImage::Format format, int dpi)
{
    QImage image(240, 48, format);
    const int perMetre = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(perMetre);
    image.setDotsPerMeterY(perMetre);
    image.fill(QColor(90, 90, 90));
    return image;
}

// The pixel formats and resolutions a cell is drawn at: the window's,
// a see-through picture's, and a screen of another resolution.
struct sTarget {
    QImage::Format format;
    int dpi;
};
const sTarget kTargets[] = {
    {QImage::Format_RGB32, 96}, {QImage::Format_ARGB32_Premultiplied, 96}, {QImage::Format_RGB32, 120}};

// A target with cell filled with back, then draw run with the cell's font
// and pen, clipped to the cell unless told not to be (as the grid clips).
template <class Draw>
QImage DrawnCell(QImage::Format format, int dpi, const QRect& cell, const QColor& back, const QFont& font,
                 const QColor& pen, bool clip, Draw&& draw)
{
    QImage image = Target(format, dpi);
    QPainter painter(&image);
    painter.fillRect(cell, back);
    if (clip) {
        painter.setClipRect(cell);
    }
    painter.setFont(font);
    painter.setPen(pen);
    draw(painter);
    painter.end();
    return image;
}

// The cell's picture copied in through painter: draw(on, place) paints the
// text into a picture being made, place being the text's room within the
// cell. False when the painter takes no picture.
template <class Draw>
bool CopyCell(QPainter& painter, CCellPictures& pictures, const QRect& cell, const QRect& textRect, int flags,
              const QString& value, const QColor& back, const QFont& font, const QColor& pen, Draw&& draw)
{
    std::optional<CCellPictures::sKey> key = CCellPictures::KeyFor(painter, back);
    if (!key) {
        return false;
    }
    key->text = value;
    key->size = cell.size();
    key->place = textRect.translated(-cell.topLeft());
    key->flags = flags;
    key->pen = pen.rgba();
    key->font = pictures.FontIndex(font);
    const QRect place = key->place;
    pictures.Draw(painter, cell.topLeft(), std::move(*key), [&](QPainter& on) {
        on.setFont(font);
        on.setPen(pen);
        draw(on, place);
    });
    return true;
}

// A target with the cell's picture copied in (see CopyCell). None when the
// painter takes no picture.
template <class Draw>
std::optional<QImage> CopiedCell(QImage::Format format, int dpi, CCellPictures& pictures, const QRect& cell,
                                 const QRect& textRect, int flags, const QString& value, const QColor& back,
                                 const QFont& font, const QColor& pen, Draw&& draw)
{
    QImage image = Target(format, dpi);
    QPainter painter(&image);
    if (!CopyCell(painter, pictures, cell, textRect, flags, value, back, font, pen, draw)) {
        return std::nullopt;
    }
    painter.end();
    return image;
}

TEST_F(CellPictures, ACopiedPictureLooksAsTheCellDrawnStraight)
{
    const char* texts[] = {"123.45", "KRNX", "10:00:01", "A long text that does not fit its cell", "Ünïcödé €",
                           "jgyq|"};
    const QFont fonts[] = {QFont("DejaVu Sans", 9), QFont("DejaVu Sans Mono", 8, QFont::Bold),
                           QFont("DejaVu Serif", 11, QFont::Normal, true)};
    const int flagsList[] = {Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                             Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine};
    const QColor backs[] = {QColor(255, 255, 255), QColor(20, 40, 120)};
    const QColor pens[] = {QColor(200, 0, 0), QColor(255, 255, 0)};
    CCellPictures pictures;
    CLaidOutTexts laidOut;
    int skipped = 0;
    QImage last;
    for (const sTarget& target : kTargets) {
        for (const QFont& font : fonts) {
            for (const char* text : texts) {
                for (const int flags : flagsList) {
                    for (const QRect cell : {QRect(0, 0, 70, 22), QRect(13, 7, 61, 24), QRect(100, 3, 131, 20)}) {
                        const QColor back = backs[(cell.x() + flags) % 2];
                        const QColor pen = pens[(cell.y() + flags) % 2];
                        const QString value = QString::fromUtf8(text);
                        const QRect textRect = cell.adjusted(3, 0, -3, 0);
                        // Cells are copied only where their text stays inside
                        // (the grid asks, a depth list's text fits its room).
                        {
                            QImage probe = Target(target.format, target.dpi);
                            QPainter painter(&probe);
                            if (!laidOut.StaysInside(painter, textRect, flags, value, font, cell)) {
                                ++skipped;
                                continue;
                            }
                        }
                        const QImage expected = DrawnCell(target.format, target.dpi, cell, back, font, pen, true,
                                                          [&](QPainter& on) { on.drawText(textRect, flags, value); });
                        // The first time the picture is drawn, the second it is copied.
                        for (int pass = 0; pass < 2; ++pass) {
                            const std::optional<QImage> copied =
                                CopiedCell(target.format, target.dpi, pictures, cell, textRect, flags, value, back, font, pen,
                                           [&](QPainter& on, const QRect& place) { on.drawText(place, flags, value); });
                            ASSERT_TRUE(copied.has_value());
                            const QImage& got = *copied;
                            ASSERT_EQ(got, expected)
                                << text << " in " << font.family().toStdString() << " flags " << flags << " cell "
                                << cell.x() << "," << cell.y() << " " << cell.width() << "x" << cell.height()
                                << " format " << target.format << " at " << target.dpi << " dpi, pass " << pass;
                            last = got;
                        }
                    }
                }
            }
        }
    }
    // The long text fits no cell, a descender at the bottom little; most others fit.
    EXPECT_LT(skipped, 3 * 3 * 6 * 3 * 3 / 2);
    last.save(QString::fromStdString(twtest::ScreenshotPath("cell_picture.png")));
}

// A text that changes at every update is built from its characters' kept
// glyphs; the cell, copied from its picture, drawn straight or copied glyph
// by glyph onto its background, must give the pixels the painter's own
// text drawing gives. Texts that shape (a
// kerned or joined pair), or have a character outside the kept ones, are
// laid out whole and must look the same too.
TEST_F(CellPictures, ACellBuiltFromKeptGlyphsLooksAsTheCellDrawnStraight)
{
    struct sText {
        const char* text;
        bool mayBuild; // no character is one that is always laid out (a mark, a right-to-left letter)
    };
    const sText texts[] = {{"123.45", true},       {"-0.0125", true},     {"+1,234,567", true},
                           {"10:00:01", true},     {"KRNX", true},        {"WAVY", true},
                           {"Tower AV", true},     {"office fjord", true}, {"25.5%", true},
                           {"B/A 3 x 12", true},   {"12.5 ↑", true},      {"↑↓↑·↓↓", true},
                           {"Ünïcödé €", true},    {"株価 12", true},     {" 99.5", true},
                           {"A long text that does not fit its cell", true},
                           {"12 שקל", false},      {"cafe\u0301 1", false}, {"(1.5)", true}};
    const QFont fonts[] = {QFont("DejaVu Sans", 9), QFont("DejaVu Sans Mono", 8, QFont::Bold),
                           QFont("DejaVu Serif", 11, QFont::Normal, true), QFont("DejaVu Sans", 13), QFont("DejaVu Sans", 20)};
    const int flagsList[] = {Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                             Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine};
    const QColor back(250, 250, 240);
    const QColor pen(10, 20, 200);
    int fromGlyphs = 0;
    int shaped = 0;
    for (const sTarget& target : kTargets) {
        // Each target starts with nothing kept: its glyphs are found there.
        CCellPictures pictures;
        CLaidOutTexts laidOut;
        for (const QFont& font : fonts) {
            for (const sText& text : texts) {
                for (const int flags : flagsList) {
                    for (const QRect cell : {QRect(0, 0, 70, 22), QRect(13, 7, 61, 24), QRect(100, 3, 131, 20)}) {
                        const QString value = QString::fromUtf8(text.text);
                        const QRect textRect = cell.adjusted(3, 0, -3, 0);
                        const QImage expected = DrawnCell(target.format, target.dpi, cell, back, font, pen, true,
                                                          [&](QPainter& on) { on.drawText(textRect, flags, value); });
                        bool stays = false;
                        {
                            QImage probe = Target(target.format, target.dpi);
                            QPainter painter(&probe);
                            const bool built = laidOut.FromKeptGlyphs(painter, textRect, flags, value, font);
                            if (!text.mayBuild) {
                                EXPECT_FALSE(built) << text.text;
                            }
                            ++(built ? fromGlyphs : shaped);
                            stays = laidOut.StaysInside(painter, textRect, flags, value, font, cell);
                        }
                        const auto where = [&] {
                            return std::string(text.text) + " in " + font.family().toStdString() + " " +
                                   std::to_string(font.pointSize()) + " flags " + std::to_string(flags) + " cell " +
                                   std::to_string(cell.x()) + "," + std::to_string(cell.y()) + " format " +
                                   std::to_string(target.format) + " at " + std::to_string(target.dpi) + " dpi";
                        };
                        // Straight onto the target, clipped to the cell as the grid clips.
                        {
                            const QImage got = DrawnCell(target.format, target.dpi, cell, back, font, pen, true, [&](QPainter& on) {
                                laidOut.Draw(on, textRect, flags, value, font);
                            });
                            ASSERT_EQ(got, expected) << where() << ", drawn straight";
                        }
                        // Onto its filled background, its glyphs' pictures put
                        // together (the first pass draws them): unclipped where
                        // the text stays inside, else clipped to the cell.
                        for (int pass = 0; pass < 2; ++pass) {
                            const QImage got = DrawnCell(target.format, target.dpi, cell, back, font, pen, !stays, [&](QPainter& on) {
                                laidOut.DrawOnFill(on, textRect, flags, value, font, back);
                            });
                            ASSERT_EQ(got, expected) << where() << ", on its fill, pass " << pass;
                        }
                        if (!stays) {
                            continue;
                        }
                        // Copied from a picture, drawn the first pass, kept the second.
                        for (int pass = 0; pass < 2; ++pass) {
                            const std::optional<QImage> copied =
                                CopiedCell(target.format, target.dpi, pictures, cell, textRect, flags, value, back, font, pen,
                                           [&](QPainter& on, const QRect& place) { laidOut.DrawOnFill(on, place, flags, value, font, back); });
                            ASSERT_TRUE(copied.has_value());
                            const QImage& got = *copied;
                            ASSERT_EQ(got, expected) << where() << ", copied, pass " << pass;
                        }
                    }
                }
            }
        }
    }
    // Most texts here are plain; the ones that are not are laid out whole.
    EXPECT_GT(fromGlyphs, shaped);
    EXPECT_GT(shaped, 0);
}

// A new picture is written with no painter: its text put together from kept
// glyphs straight into the filled picture shows the pixels drawing the text
// onto it gives, whatever the text, font, alignment, pixel format,
// resolution and render hints; where that cannot be done (a text laid out
// whole, glyphs that change the same pixel) nothing of the picture changes.
TEST_F(CellPictures, APictureWrittenWithoutAPainterLooksAsItsTextDrawn)
{
    const char* texts[] = {"123.45", "-0.0125", "+1,234,567", "10:00:01", "KRNX", "Tower AV", "office fjord",
                           "12.5 ↑", "↑↓↑·↓↓", "Ünïcödé €", "jgyq|", "(1.5)", "cafe\u0301 1", "12 שקל", "fi ffl"};
    const QFont fonts[] = {QFont("DejaVu Sans", 9), QFont("DejaVu Sans Mono", 8, QFont::Bold),
                           QFont("DejaVu Serif", 11, QFont::Normal, true), QFont("DejaVu Sans", 20)};
    const int flagsList[] = {Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine};
    const int hintsList[] = {CCellPictures::BegunHints(), CCellPictures::BegunHints() | QPainter::Antialiasing};
    const QColor back(250, 250, 240);
    const QColor pen(10, 20, 200);
    const QSize size(130, 30);
    const QRect textRect(3, 0, size.width() - 6, size.height());
    int written = 0;
    int drawn = 0;
    for (const sTarget& target : kTargets) {
        CLaidOutTexts laidOut;
        for (const int hints : hintsList) {
            for (const QFont& font : fonts) {
                for (const char* text : texts) {
                    for (const int flags : flagsList) {
                        const QString value = QString::fromUtf8(text);
                        QImage blank(size, target.format);
                        const int perMetre = static_cast<int>(std::lround(target.dpi / 0.0254));
                        blank.setDotsPerMeterX(perMetre);
                        blank.setDotsPerMeterY(perMetre);
                        blank.fill(back);
                        CCellPictures::sKey device;
                        device.format = static_cast<int>(target.format);
                        device.resolution = target.dpi;
                        QImage expected = blank.copy();
                        {
                            QPainter on(&expected);
                            on.setRenderHints(static_cast<QPainter::RenderHints>(hints));
                            on.setFont(font);
                            on.setPen(pen);
                            on.drawText(textRect, flags, value);
                        }
                        const std::string where = std::string(text) + " in " + font.family().toStdString() + " " +
                                                  std::to_string(font.pointSize()) + " flags " + std::to_string(flags) +
                                                  " hints " + std::to_string(hints) + " format " +
                                                  std::to_string(target.format) + " at " + std::to_string(target.dpi);
                        bool stays = false;
                        {
                            QImage probe = blank.copy();
                            QPainter painter(&probe);
                            stays = laidOut.StaysInside(painter, textRect, flags, value, font, QRect(QPoint(0, 0), size));
                        }
                        QImage got = blank.copy();
                        if (laidOut.WriteOnFill(got, textRect, flags, value, font, pen, back, hints, device)) {
                            ++written;
                            // The grid writes pictures of texts that stay inside their cells.
                            if (stays) {
                                ASSERT_EQ(got, expected) << where;
                            }
                        } else {
                            ++drawn;
                            ASSERT_EQ(got, blank) << where << ": refused, yet written";
                        }
                    }
                }
            }
        }
    }
    // Most of these texts are written; some are drawn (kerned or joined
    // letters, an italic's overlapping glyphs, a large font's outlines).
    EXPECT_GT(written, drawn);
    EXPECT_GT(drawn, 0);
}

// One set of kept texts putting texts together for targets of both pixel
// formats in turn, each text wider or narrower, taller or lower than the one
// before: every one shows the pixels drawing it gives (what the text before
// left in the picture it is put together in shows nowhere).
TEST_F(CellPictures, TextsPutTogetherOneAfterAnotherEachLookAsDrawn)
{
    const char* texts[] = {"A long text that does not fit its cell", "1", "10:00:01", "WAVY office", "-",
                           "+1,234,567.25", ".", "jgyq|"};
    const QFont fonts[] = {QFont("DejaVu Sans", 20), QFont("DejaVu Sans", 8), QFont("DejaVu Serif", 11, QFont::Normal, true)};
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};
    const QColor backs[] = {QColor(250, 250, 240), QColor(20, 40, 120)};
    const QColor pen(200, 220, 10);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    const QRect cell(5, 4, 230, 40);
    const QRect textRect = cell.adjusted(3, 0, -3, 0);
    CLaidOutTexts laidOut;
    int round = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (const QFont& font : fonts) {
            for (const char* text : texts) {
                const QImage::Format format = formats[round % 2];
                const QColor back = backs[(round / 2) % 2];
                ++round;
                const QString value = QString::fromUtf8(text);
                const QImage expected = DrawnCell(format, 96, cell, back, font, pen, true,
                                                  [&](QPainter& on) { on.drawText(textRect, flags, value); });
                const QImage got = DrawnCell(format, 96, cell, back, font, pen, true, [&](QPainter& on) {
                    laidOut.DrawOnFill(on, textRect, flags, value, font, back);
                });
                ASSERT_EQ(got, expected) << text << " in " << font.family().toStdString() << " "
                                         << font.pointSize() << ", format " << format << ", pass " << pass;
            }
        }
    }
}

// A row lower than its font's line: the text overflows its rect above and
// below and is clipped to it. Drawn, filled and drawn, put together on its
// fill or written into a picture, it lands where drawText puts it, however
// it is aligned, in fonts of several sizes (a centred line stands half a
// 64th of a pixel off where its height is an odd number of 64ths), in a
// painter moved or not (the line's place is cut to a 64th toward the
// painter's origin, so the side of it a rect lies on counts).
TEST_F(CellPictures, TextsTallerThanTheirRectLandWhereDrawingPutsThem)
{
    struct sFont {
        const char* family;
        int pixels;
        bool bold;
    };
    const sFont fonts[] = {{"DejaVu Serif", 27, true}, {"DejaVu Sans", 13, false}, {"DejaVu Sans", 20, false},
                           {"DejaVu Sans Mono", 31, true}, {"DejaVu Serif", 17, false}, {"DejaVu Sans", 9, true}};
    const char* texts[] = {"(cq", "123.45", "jgyq|"};
    std::vector<int> flagsList;
    for (const int down : {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom}) {
        for (const int across : {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight}) {
            flagsList.push_back(down | across | Qt::TextSingleLine);
        }
    }
    // Painters moved so that the rect lies above and left of their origin.
    const QPoint shifts[] = {QPoint(0, 0), QPoint(60, 30)};
    const QColor back(250, 250, 240);
    const QColor pen(10, 20, 200);
    const int hints = CCellPictures::BegunHints();
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        CLaidOutTexts laidOut;
        for (const sFont& entry : fonts) {
            QFont font(QString::fromLatin1(entry.family));
            font.setPixelSize(entry.pixels);
            font.setBold(entry.bold);
            const QImage probe = Target(format, 96);
            const int line = QFontMetrics(font, &probe).height();
            for (const int shorter : {1, 3, 6, line / 2}) {
                const QRect cell(10, 3, 64, line - shorter);
                const QRect textRect = cell.adjusted(2, 0, -2, 0);
                for (const char* text : texts) {
                    const QString value = QString::fromUtf8(text);
                    for (const int flags : flagsList) {
                        const auto where = [&] {
                            return std::string(text) + " in " + entry.family + " " + std::to_string(entry.pixels) +
                                   " px" + (entry.bold ? " bold" : "") + ", rect " +
                                   std::to_string(textRect.height()) + " high of a " + std::to_string(line) +
                                   " px line, flags " + std::to_string(flags) + ", format " + std::to_string(format);
                        };
                        for (const QPoint shift : shifts) {
                            const QRect movedRect = textRect.translated(-shift);
                            const auto drawn = [&](const std::function<void(QPainter&)>& draw) {
                                return DrawnCell(format, 96, cell, back, font, pen, true, [&](QPainter& on) {
                                    on.translate(shift);
                                    draw(on);
                                });
                            };
                            const auto moved = [&] {
                                return where() + ", painter moved by " + std::to_string(shift.x()) + "," +
                                       std::to_string(shift.y());
                            };
                            const QImage expected =
                                drawn([&](QPainter& on) { on.drawText(movedRect, flags, value); });
                            ASSERT_EQ(drawn([&](QPainter& on) { laidOut.Draw(on, movedRect, flags, value, font); }),
                                      expected)
                                << moved() << ", drawn";
                            // Put together from its glyphs' pictures (the
                            // first pass draws them).
                            for (int pass = 0; pass < 2; ++pass) {
                                ASSERT_EQ(drawn([&](QPainter& on) {
                                              laidOut.DrawOnFill(on, movedRect, flags, value, font, back);
                                          }),
                                          expected)
                                    << moved() << ", on its fill, pass " << pass;
                            }
                            QImage got = Target(format, 96);
                            {
                                QPainter painter(&got);
                                painter.setClipRect(cell);
                                painter.translate(shift);
                                painter.setFont(font);
                                painter.setPen(pen);
                                const std::optional<CCellPictures::sKey> device =
                                    CCellPictures::KeyFor(painter, back);
                                ASSERT_TRUE(device.has_value());
                                laidOut.FillAndDraw(painter, cell.translated(-shift), movedRect, flags, value, font,
                                                    back, *device);
                            }
                            ASSERT_EQ(got, expected) << moved() << ", filled and drawn";
                        }
                        // Written with no painter into the cell's picture.
                        QImage picture(cell.size(), format);
                        picture.setDotsPerMeterX(probe.dotsPerMeterX());
                        picture.setDotsPerMeterY(probe.dotsPerMeterY());
                        picture.fill(back);
                        const QRect place = textRect.translated(-cell.topLeft());
                        QImage expected = picture.copy();
                        {
                            QPainter on(&expected);
                            on.setFont(font);
                            on.setPen(pen);
                            on.drawText(place, flags, value);
                        }
                        CCellPictures::sKey device;
                        device.format = static_cast<int>(format);
                        device.resolution = 96;
                        QImage written = picture.copy();
                        if (laidOut.WriteOnFill(written, place, flags, value, font, pen, back, hints, device)) {
                            ASSERT_EQ(written, expected) << where() << ", written";
                        } else {
                            ASSERT_EQ(written, picture) << where() << ": refused, yet written";
                        }
                    }
                }
            }
        }
    }
}

// Texts in many pens on many backgrounds, each colour pair in turn and all
// of them twice: each glyph's picture is the one of its own colours, when
// the pictures kept for others share the few bits it is looked for by, and
// after there were too many to keep and they were all dropped.
TEST_F(CellPictures, GlyphPicturesOfManyColoursEachLookAsDrawn)
{
    const char* texts[] = {"0123456789", "+1,234.5% -0.375"};
    constexpr int kPens = 96;
    const QFont font("DejaVu Sans", 9);
    const QColor backs[] = {QColor(250, 250, 240), QColor(20, 40, 120), QColor(0, 0, 0)};
    const int flags = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine;
    const QRect cell(2, 3, 150, 20);
    const QRect textRect = cell.adjusted(3, 0, -3, 0);
    CLaidOutTexts laidOut;
    int built = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int p = 0; p < kPens; ++p) {
            const QColor pen((p * 53) % 256, (p * 97 + 40) % 256, (p * 29 + 200) % 256);
            for (const QColor& back : backs) {
                for (const char* text : texts) {
                    const QString value = QString::fromUtf8(text);
                    const QImage expected = DrawnCell(QImage::Format_RGB32, 96, cell, back, font, pen, false,
                                                      [&](QPainter& on) { on.drawText(textRect, flags, value); });
                    const QImage got = DrawnCell(QImage::Format_RGB32, 96, cell, back, font, pen, false, [&](QPainter& on) {
                        built += laidOut.FromKeptGlyphs(on, textRect, flags, value, font) ? 1 : 0;
                        laidOut.DrawOnFill(on, textRect, flags, value, font, back);
                    });
                    ASSERT_EQ(got, expected) << text << " in pen " << pen.name().toStdString() << " on "
                                             << back.name().toStdString() << ", pass " << pass;
                }
            }
        }
    }
    // Every text here is built from its glyphs' pictures.
    EXPECT_EQ(built, 2 * kPens * static_cast<int>(std::size(backs) * std::size(texts)));
}

// A glyph's picture is kept for each place within a pixel the rasteriser
// tells apart, not for each place a text puts it: a text put together from
// its glyphs' pictures, whatever 64th of a pixel across its glyphs stand at,
// and at the places down that its rect's height gives, shows the pixels
// drawing it gives. Each text starts with n spaces, which stand its other
// glyphs at n space advances (every 64th where a space is an odd number of
// 64ths); the largest font is drawn from outlines, every place its own.
TEST_F(CellPictures, GlyphsPutTogetherAtEveryPlaceWithinAPixelLookAsDrawn)
{
    struct sFont {
        QFont font;
        int dpi;
    };
    const sFont fonts[] = {{QFont("DejaVu Sans", 8), 96},
                           {QFont("DejaVu Sans Mono", 8, QFont::Bold), 96},
                           {QFont("DejaVu Serif", 11, QFont::Normal, true), 96},
                           {QFont("DejaVu Sans", 13), 120},
                           {QFont("DejaVu Sans", 20), 96},
                           {QFont("DejaVu Sans", 50), 96}};
    const char* tails[] = {"0oW|", "1.5%", "jgy"};
    const int flagsList[] = {Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine};
    const QColor back(245, 245, 230);
    const QColor pen(20, 30, 160);
    constexpr int kSpaces = 60;
    std::set<int> reached; // 64ths of a pixel the glyphs after the spaces stood at
    for (const sFont& entry : fonts) {
        const auto blank = [&](int width, int height) {
            QImage image(width, height, QImage::Format_RGB32);
            const int perMetre = static_cast<int>(std::lround(entry.dpi / 0.0254));
            image.setDotsPerMeterX(perMetre);
            image.setDotsPerMeterY(perMetre);
            image.fill(QColor(90, 90, 90));
            return image;
        };
        const QImage probe = blank(1, 1);
        const QRawFont raw = QRawFont::fromFont(QFont(entry.font, &probe));
        const qreal space = raw.advancesForGlyphIndexes(raw.glyphIndexesForString(QStringLiteral(" ")))[0].x();
        const int width = static_cast<int>(std::ceil(space * kSpaces + 6 * raw.pixelSize())) + 20;
        const int height = static_cast<int>(std::ceil(2 * raw.pixelSize())) + 16;
        // Each target starts with nothing kept.
        CLaidOutTexts laidOut;
        for (const char* tail : tails) {
            for (const int flags : flagsList) {
                for (int n = 0; n < kSpaces; ++n) {
                    reached.insert(static_cast<int>(std::lround(std::fmod(n * space, 1.0) * 64)) % 64);
                    const QString text = QString(n, QLatin1Char(' ')) + QString::fromLatin1(tail);
                    // A height of its own for each text, so that the line
                    // stands at whole and half pixels down.
                    const QRect rect(7, 5, width - 14, height - 14 - n % 5);
                    // The whole target is the background: a glyph's ink may
                    // reach out of the rect (a j's hook).
                    const auto drawn = [&](const std::function<void(QPainter&)>& draw) {
                        QImage image = blank(width, height);
                        QPainter painter(&image);
                        painter.fillRect(image.rect(), back);
                        painter.setFont(entry.font);
                        painter.setPen(pen);
                        draw(painter);
                        painter.end();
                        return image;
                    };
                    const QImage expected = drawn([&](QPainter& on) { on.drawText(rect, flags, text); });
                    const QImage got = drawn([&](QPainter& on) { laidOut.DrawOnFill(on, rect, flags, text, entry.font, back); });
                    ASSERT_EQ(got, expected) << tail << " after " << n << " spaces in " << entry.font.family().toStdString()
                                             << " " << entry.font.pointSize() << " at " << entry.dpi << " dpi, flags " << flags;
                }
            }
        }
    }
    EXPECT_EQ(reached.size(), 64u);
}

// Texts put together and pictures copied under painters of every kind a
// copy may be written straight into the image for, and of kinds it may not:
// moved, clipped through the cell, clipped away from it, clipped to a
// region the cell lies in one rectangle of or across two. Each shows the
// pixels drawing the text (or drawing the picture) under the same painter
// gives, in both pixel formats; where the painter's clip holds the cell the
// pixels were to be written straight, elsewhere never.
TEST_F(CellPictures, PixelsWrittenStraightIntoTheImageLandWhereDrawingPutsThem)
{
    const QRect cell(40, 12, 130, 22);
    const QRect textRect = cell.adjusted(3, 0, -3, 0);
    struct sCase {
        const char* name;
        std::function<void(QPainter&)> set;
        bool straight; // whether the cell may be written straight
    };
    const auto none = [](QPainter&) {};
    const sCase cases[] = {
        {"a plain painter", none, true},
        {"moved by whole pixels", [](QPainter& p) { p.translate(-31, 9); }, true},
        {"clipped to a rect holding the cell", [&](QPainter& p) { p.setClipRect(cell.adjusted(-2, -2, 2, 2)); }, true},
        {"clipped through the cell", [&](QPainter& p) { p.setClipRect(QRect(cell.x() + 37, cell.y() + 6, 300, 9)); },
         false},
        {"clipped away from the cell", [](QPainter& p) { p.setClipRect(QRect(0, 0, 20, 8)); }, false},
        {"clipped to a region, the cell in one of its rectangles",
         [&](QPainter& p) { p.setClipRegion(QRegion(cell) + QRegion(190, 0, 30, 40)); }, true},
        {"clipped to a region, the cell across two of its rectangles",
         [&](QPainter& p) {
             p.setClipRegion(QRegion(cell.x() - 10, 0, cell.width() + 10, cell.y() + 10) +
                             QRegion(cell.x(), cell.y() + 10, cell.width(), 30));
         },
         false},
        {"moved, then clipped through the cell in its own coordinates",
         [&](QPainter& p) {
             p.translate(-31, 9);
             p.setClipRect(QRect(cell.x() + 11, 0, 50, 240));
         },
         false},
        {"clipped, then moved so that the clip cuts the cell",
         [&](QPainter& p) {
             p.setClipRect(cell);
             p.translate(20, 0);
         },
         false},
    };
    const char* texts[] = {"123.45", "10:00:01", "WAVY office", "A long text that does not fit its cell at all"};
    const QFont font("DejaVu Sans", 9);
    const QColor back(250, 250, 240);
    const QColor pen(10, 20, 200);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        // Each format starts with nothing kept.
        CCellPictures pictures;
        CLaidOutTexts laidOut;
        for (const sCase& c : cases) {
            const auto drawn = [&](const std::function<void(QPainter&)>& draw) {
                QImage image = Target(format, 96);
                QPainter painter(&image);
                c.set(painter);
                painter.fillRect(cell, back);
                painter.setFont(font);
                painter.setPen(pen);
                draw(painter);
                painter.end();
                return image;
            };
            {
                QImage image = Target(format, 96);
                QPainter painter(&image);
                c.set(painter);
                EXPECT_EQ(CCellPictures::PlainPart(painter, cell).has_value(), c.straight) << c.name;
            }
            for (const char* text : texts) {
                const QString value = QString::fromUtf8(text);
                const auto where = [&] { return std::string(c.name) + ", " + text + ", format " + std::to_string(format); };
                const QImage expected = drawn([&](QPainter& on) { on.drawText(textRect, flags, value); });
                // Put together from its glyphs' pictures (the first pass
                // draws them).
                for (int pass = 0; pass < 2; ++pass) {
                    const QImage got =
                        drawn([&](QPainter& on) { laidOut.DrawOnFill(on, textRect, flags, value, font, back); });
                    ASSERT_EQ(got, expected) << where() << ", on its fill, pass " << pass;
                }
                // The cell filled and its text put together in one, on a
                // target not filled before.
                {
                    QImage got = Target(format, 96);
                    QPainter painter(&got);
                    c.set(painter);
                    painter.setFont(font);
                    painter.setPen(pen);
                    const std::optional<CCellPictures::sKey> device = CCellPictures::KeyFor(painter, back);
                    ASSERT_TRUE(device.has_value());
                    laidOut.FillAndDraw(painter, cell, textRect, flags, value, font, back, *device);
                    painter.end();
                    ASSERT_EQ(got, expected) << where() << ", filled and drawn";
                }
                // The cell's picture, drawn the first pass and copied after;
                // the text clipped to the cell as the picture holds it.
                const QImage expectedCell = drawn([&](QPainter& on) {
                    on.save();
                    on.setClipRect(cell, Qt::IntersectClip);
                    on.drawText(textRect, flags, value);
                    on.restore();
                });
                for (int pass = 0; pass < 2; ++pass) {
                    const QImage got = drawn([&](QPainter& on) {
                        ASSERT_TRUE(CopyCell(on, pictures, cell, textRect, flags, value, back, font, pen,
                                             [&](QPainter& picture, const QRect& place) {
                                                 picture.setClipRect(QRect(QPoint(0, 0), cell.size()));
                                                 picture.drawText(place, flags, value);
                                             }));
                    });
                    ASSERT_EQ(got, expectedCell) << where() << ", copied, pass " << pass;
                }
            }
            // A picture whose drawing left see-through pixels is drawn over
            // the image, as QPainter::drawImage blends it, never copied.
            const auto seeThrough = [&](QPainter& on) {
                on.setCompositionMode(QPainter::CompositionMode_Source);
                on.fillRect(QRect(5, 3, 40, 12), QColor(200, 0, 0, 100));
            };
            QImage picture(cell.size(), format);
            picture.fill(back);
            {
                QPainter on(&picture);
                seeThrough(on);
            }
            const QImage expected = drawn([&](QPainter& on) { on.drawImage(cell.topLeft(), picture); });
            for (int pass = 0; pass < 2; ++pass) {
                const QImage got = drawn([&](QPainter& on) {
                    std::optional<CCellPictures::sKey> key = CCellPictures::KeyFor(on, back);
                    ASSERT_TRUE(key.has_value());
                    key->text = QStringLiteral("see-through");
                    key->size = cell.size();
                    pictures.Draw(on, cell.topLeft(), std::move(*key), seeThrough);
                });
                ASSERT_EQ(got, expected) << c.name << ", a see-through picture, format " << format << ", pass " << pass;
            }
        }
    }
}

// A widget inside its window paints into the window's backing store at its
// place there, under the paint's region: its cells, put together and copied
// straight into the backing store, land at the widget's place, and a
// repaint of part of a cell changes that part only.
TEST_F(CellPictures, CellsWrittenStraightIntoAWindowLandAtTheWidgetsPlaceAndInsideThePaintsRegion)
{
    class CCells : public QWidget {
    public:
        using QWidget::QWidget;
        std::function<void(QPainter&)> paint;
        bool accepted = false; // whether the painter took pictures at the last paint

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            accepted = CCellPictures::KeyFor(painter, Qt::white).has_value();
            paint(painter);
        }
    };
    const QFont font("DejaVu Sans", 9);
    const QColor back(250, 250, 240);
    const QColor pen(10, 20, 200);
    const QColor grey(90, 90, 90);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    const QRect textCell(10, 8, 110, 22);
    const QRect pictureCell(10, 34, 110, 22);
    const QRect filledCell(124, 8, 30, 48);
    CCellPictures pictures;
    CLaidOutTexts laidOut;
    QString value;
    QWidget top;
    top.setAutoFillBackground(true);
    QPalette palette = top.palette();
    palette.setColor(QPalette::Window, QColor(30, 140, 30));
    top.setPalette(palette);
    top.resize(260, 110);
    auto* cells = new CCells(&top);
    // A few pixels in: where the cells are drawn at the widget's own
    // coordinates, they would still lie inside the paint's region (which
    // is the widget's place in the window).
    cells->setGeometry(6, 4, 160, 64);
    const auto draw = [&](QPainter& painter, bool straight) {
        painter.fillRect(QRect(QPoint(0, 0), cells->size()), grey);
        painter.setFont(font);
        painter.setPen(pen);
        painter.fillRect(textCell, back);
        const QRect textRect = textCell.adjusted(3, 0, -3, 0);
        if (straight) {
            laidOut.DrawOnFill(painter, textRect, flags, value, font, back);
        } else {
            painter.drawText(textRect, flags, value);
        }
        const QRect filledText = filledCell.adjusted(2, 0, -2, 0);
        if (straight) {
            if (const std::optional<CCellPictures::sKey> device = CCellPictures::KeyFor(painter, back)) {
                laidOut.FillAndDraw(painter, filledCell, filledText, flags, value.left(3), font, back, *device);
            }
        } else {
            painter.fillRect(filledCell, back);
            painter.drawText(filledText, flags, value.left(3));
        }
        const QRect pictureText = pictureCell.adjusted(3, 0, -3, 0);
        if (!straight) {
            painter.fillRect(pictureCell, back);
            painter.drawText(pictureText, flags, value);
            return;
        }
        CopyCell(painter, pictures, pictureCell, pictureText, flags, value, back, font, pen,
                 [&](QPainter& on, const QRect& place) { laidOut.DrawOnFill(on, place, flags, value, font, back); });
    };
    cells->paint = [&](QPainter& painter) { draw(painter, true); };
    // The widget as drawing paints it, at its size.
    const auto expected = [&] {
        QImage image(cells->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        draw(painter, false);
        return image;
    };
    const auto screen = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(top.winId(), cells->x(), cells->y(), cells->width(), cells->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    value = QStringLiteral("101.25");
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    // Twice: the picture is drawn the first time and copied the second.
    for (int pass = 0; pass < 2; ++pass) {
        cells->repaint();
        ASSERT_TRUE(cells->accepted) << "the backing store is of a format pictures are not kept for";
        ASSERT_EQ(screen(), expected()) << "pass " << pass;
    }
    QImage shown = expected();
    // A new value, repainted through a part of each cell: the rest of them
    // keeps the old value's pixels.
    const QRect part(textCell.x() + 23, textCell.y() + 4, filledCell.x() + 11 - textCell.x() - 23,
                     pictureCell.bottom() - textCell.y() - 8);
    value = QStringLiteral("99.875");
    for (int pass = 0; pass < 2; ++pass) {
        cells->repaint(part);
        {
            QPainter painter(&shown);
            painter.drawImage(part.topLeft(), expected(), part);
        }
        ASSERT_EQ(screen(), shown) << "a repaint of part of the cells, pass " << pass;
    }
    // Repainted beside the cells: they keep what they showed.
    value = QStringLiteral("7.5");
    const QRect beside(filledCell.right() + 2, 0, 4, cells->height());
    cells->repaint(beside);
    {
        QPainter painter(&shown);
        painter.drawImage(beside.topLeft(), expected(), beside);
    }
    ASSERT_EQ(screen(), shown) << "a repaint beside the cells";
}

// A pair the font kerns, or joins into one glyph, is shaped: built from the
// glyphs one after the other it would stand elsewhere.
TEST_F(CellPictures, TextsWhosePairsShapeAreLaidOutWhole)
{
    const QFont font("DejaVu Sans", 12);
    const QString plain = QStringLiteral("1234");
    QImage image = Target(QImage::Format_RGB32, 96);
    QPainter painter(&image);
    CLaidOutTexts laidOut;
    const QRect rect(0, 0, 200, 30);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    EXPECT_TRUE(laidOut.FromKeptGlyphs(painter, rect, flags, plain, font));
    // Which of these pairs the font shapes is the font's affair: each is
    // asked of the font's own layout, and a pair it shapes is never built.
    int seenShaped = 0;
    for (const char* pair : {"AV", "To", "LT", "Yo", "fi", "ff", "fl", "12", "KR", "..", "VA"}) {
        const QString text = QString::fromLatin1(pair);
        QTextLayout layout(text, QFont(font, &image));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        ASSERT_EQ(runs.size(), 1);
        const QList<quint32> glyphs = runs[0].glyphIndexes();
        const QList<QPointF> places = runs[0].positions();
        const QRawFont raw = runs[0].rawFont();
        const QList<quint32> alone = raw.glyphIndexesForString(text);
        bool shapes = glyphs != alone;
        if (!shapes) {
            const QList<QPointF> advances = raw.advancesForGlyphIndexes(alone);
            shapes = places[1].x() - places[0].x() != advances[0].x();
        }
        seenShaped += shapes ? 1 : 0;
        EXPECT_EQ(laidOut.FromKeptGlyphs(painter, rect, flags, text, font), !shapes) << pair;
        // The pair inside a longer text decides for it too.
        EXPECT_EQ(laidOut.FromKeptGlyphs(painter, rect, flags, QStringLiteral("0") + text + QStringLiteral("9"), font), !shapes) << pair;
    }
    EXPECT_GT(seenShaped, 0);
    // A right-to-left letter, a mark, a mirrored bracket and a font that
    // draws lines are laid out; a few other characters are kept as ASCII is.
    EXPECT_FALSE(laidOut.FromKeptGlyphs(painter, rect, flags, QString::fromUtf8("12 א"), font));
    EXPECT_FALSE(laidOut.FromKeptGlyphs(painter, rect, flags, QString::fromUtf8("e\u0301"), font));
    EXPECT_TRUE(laidOut.FromKeptGlyphs(painter, rect, flags, QString::fromUtf8("12 ↑↓·"), font));
    QFont underlined = font;
    underlined.setUnderline(true);
    EXPECT_FALSE(laidOut.FromKeptGlyphs(painter, rect, flags, plain, underlined));
}

TEST_F(CellPictures, PaintersACopyCannotStandInForAreRefused)
{
    struct sCase {
        const char* name;
        QImage::Format format;
        QColor back;
        std::function<void(QPainter&)> set;
        bool refused;
    };
    const auto none = [](QPainter&) {};
    const sCase cases[] = {
        {"a plain painter", QImage::Format_RGB32, QColor(255, 255, 255), none, false},
        {"moved by whole pixels", QImage::Format_RGB32, QColor(255, 255, 255),
         [](QPainter& p) { p.translate(12, -3); }, false},
        {"moved by part of a pixel", QImage::Format_RGB32, QColor(255, 255, 255),
         [](QPainter& p) { p.translate(0.5, 0); }, true},
        {"scaled", QImage::Format_RGB32, QColor(255, 255, 255), [](QPainter& p) { p.scale(2, 2); }, true},
        {"a translucent background", QImage::Format_RGB32, QColor(255, 255, 255, 128), none, true},
        {"half opaque", QImage::Format_RGB32, QColor(255, 255, 255), [](QPainter& p) { p.setOpacity(0.5); }, true},
        {"another composition", QImage::Format_RGB32, QColor(255, 255, 255),
         [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, true},
        {"an image not premultiplied", QImage::Format_ARGB32, QColor(255, 255, 255), none, true},
    };
    for (const sCase& c : cases) {
        QImage image(40, 20, c.format);
        QPainter painter(&image);
        c.set(painter);
        EXPECT_EQ(!CCellPictures::KeyFor(painter, c.back).has_value(), c.refused) << c.name;
    }
}

// A painter held steady while a cell draws is asked once; once nothing
// holds it, for any other painter, and for a painter held over a whole
// paint (whose cells may change how it draws), a change of how it draws is
// seen.
TEST_F(CellPictures, APainterNoLongerHeldSteadyIsAskedAsItIsNow)
{
    const auto plain = [](QPainter& p) {
        return CCellPictures::KeyFor(p, Qt::white).has_value() || CCellPictures::PlainPart(p, QRect(2, 2, 8, 8));
    };
    const auto moved = [](QPainter& p) { p.translate(0.5, 0); };
    using CHold = CCellPictures::CSteadyPainter;
    struct sCase {
        const char* name;
        // Moves one of the two painters by part of a pixel and asks it.
        std::function<bool(QPainter& first, QPainter& second)> moveAndAsk;
    };
    const sCase cases[] = {
        {"the painter after its hold ended",
         [&](QPainter& first, QPainter&) {
             { const CHold held(first); }
             moved(first);
             return plain(first);
         }},
        {"another painter while one is held",
         [&](QPainter& first, QPainter& second) {
             const CHold held(first);
             moved(second);
             return plain(second);
         }},
        {"a painter whose hold ended inside another's",
         [&](QPainter& first, QPainter& second) {
             const CHold outer(first);
             { const CHold inner(second); }
             EXPECT_TRUE(plain(first));
             moved(second);
             return plain(second);
         }},
        {"the outer painter after both holds ended",
         [&](QPainter& first, QPainter& second) {
             {
                 const CHold outer(first);
                 const CHold inner(second);
             }
             moved(first);
             return plain(first);
         }},
        {"a painter held over a whole paint",
         [&](QPainter& first, QPainter&) {
             const CHold paint(first, true);
             moved(first);
             return plain(first);
         }},
        {"a cell's hold within a paint's, the painter moved between them",
         [&](QPainter& first, QPainter&) {
             const CHold paint(first, true);
             moved(first);
             const CHold cell(first);
             return plain(first);
         }},
        {"a cell's hold within a paint's, after another cell's hold asked anew",
         [&](QPainter& first, QPainter&) {
             const CHold paint(first, true);
             first.translate(1, 0);
             { const CHold cell(first); }
             moved(first);
             const CHold cell(first);
             return plain(first);
         }},
        {"a cell's hold within a paint's, the painter half opaque",
         [&](QPainter& first, QPainter&) {
             const CHold paint(first, true);
             first.setOpacity(0.5);
             const CHold cell(first);
             return plain(first);
         }},
    };
    for (const sCase& c : cases) {
        QImage firstImage(40, 20, QImage::Format_RGB32);
        QImage secondImage(40, 20, QImage::Format_RGB32);
        QPainter first(&firstImage);
        QPainter second(&secondImage);
        ASSERT_TRUE(plain(first) && plain(second)) << c.name;
        EXPECT_FALSE(c.moveAndAsk(first, second)) << c.name;
    }
    // A cell held within a paint, the painter as it was, draws plainly.
    QImage image(40, 20, QImage::Format_RGB32);
    QPainter painter(&image);
    const CHold paint(painter, true);
    const CHold cell(painter);
    EXPECT_TRUE(plain(painter));
}

// What the grid's cells ask before they are copied: a text it says stays
// inside draws no pixel outside the cell (drawn unclipped).
TEST_F(CellPictures, ATextSaidToStayInsideItsCellDrawsNothingOutsideIt)
{
    const char* texts[] = {"123.45", "fff", "jgyq|", "Ünïcödé €", "W", "A long text that does not fit"};
    const QFont fonts[] = {QFont("DejaVu Sans", 9), QFont("DejaVu Serif", 14, QFont::Normal, true),
                           QFont("DejaVu Sans", 20, QFont::Bold)};
    const int flagsList[] = {Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine};
    CLaidOutTexts laidOut;
    int inside = 0;
    for (const QFont& font : fonts) {
        for (const char* text : texts) {
            for (const int flags : flagsList) {
                for (const int margin : {0, 3}) {
                    const QRect cell(20, 10, 60, 22);
                    const QRect textRect = cell.adjusted(margin, 0, -margin, 0);
                    QImage image = Target(QImage::Format_RGB32, 96);
                    QPainter painter(&image);
                    const bool stays =
                        laidOut.StaysInside(painter, textRect, flags, QString::fromUtf8(text), font, cell);
                    painter.setFont(font);
                    painter.setPen(Qt::white);
                    laidOut.Draw(painter, textRect, flags, QString::fromUtf8(text), font);
                    painter.end();
                    QImage outsideCell = image.copy();
                    {
                        QPainter blank(&outsideCell);
                        blank.fillRect(cell, QColor(90, 90, 90));
                    }
                    const bool untouched = outsideCell == Target(QImage::Format_RGB32, 96);
                    if (stays) {
                        EXPECT_TRUE(untouched) << text << " in " << font.family().toStdString() << " "
                                               << font.pointSize() << " margin " << margin << " flags " << flags;
                        ++inside;
                    }
                }
            }
        }
    }
    EXPECT_GT(inside, 0);
}

// A key seen for the first time is left to the caller, which draws the
// cell straight; the next time its picture is drawn and copied, and after
// that copied.
TEST_F(CellPictures, APictureIsDrawnForAKeySeenBefore)
{
    CCellPictures pictures;
    const QFont font("DejaVu Sans", 9);
    const QRect cell(10, 5, 60, 18);
    const auto key = [&](QPainter& painter, const QString& text) {
        std::optional<CCellPictures::sKey> made = CCellPictures::KeyFor(painter, Qt::white);
        EXPECT_TRUE(made.has_value());
        made->text = text;
        made->size = cell.size();
        made->font = pictures.FontIndex(font);
        return std::move(*made);
    };
    const QImage blank = Target(QImage::Format_RGB32, 96);
    QImage expected = blank;
    {
        QPainter painter(&expected);
        painter.fillRect(cell, Qt::white);
        painter.setFont(font);
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("101.25"));
    }
    int drawn = 0;
    const auto draw = [&](QPainter& on) {
        ++drawn;
        on.setFont(font);
        on.drawText(QRect(QPoint(0, 0), cell.size()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("101.25"));
    };
    const bool copied[] = {false, true, true};
    for (int pass = 0; pass < 3; ++pass) {
        // A kept picture alone is copied, before anything is drawn: none
        // until the second pass has made it.
        QImage kept = blank;
        {
            QPainter painter(&kept);
            EXPECT_EQ(pictures.CopyKept(painter, cell.topLeft(),
                                        CCellPictures::LookUp(key(painter, QStringLiteral("101.25")))),
                      pass == 2)
                << "pass " << pass;
        }
        EXPECT_EQ(kept, pass == 2 ? expected : blank) << "pass " << pass;
        QImage got = blank;
        {
            QPainter painter(&got);
            EXPECT_EQ(pictures.DrawSeen(painter, cell.topLeft(), key(painter, QStringLiteral("101.25")), draw),
                      copied[pass])
                << "pass " << pass;
        }
        EXPECT_EQ(got, copied[pass] ? expected : blank) << "pass " << pass;
        EXPECT_EQ(drawn, pass == 0 ? 0 : 1) << "pass " << pass;
    }
    // Another text, or the same text cut to fit, is a key of its own.
    QImage got = blank;
    QPainter painter(&got);
    EXPECT_FALSE(pictures.DrawSeen(painter, cell.topLeft(), key(painter, QStringLiteral("101.50")), draw));
    CCellPictures::sKey cut = key(painter, QStringLiteral("101.25"));
    cut.cut = true;
    EXPECT_FALSE(pictures.CopyKept(painter, cell.topLeft(), CCellPictures::LookUp(std::move(cut))));
    EXPECT_EQ(pictures.Count(), 1u);
}

// A cell of a key seen for the first time, drawn straight whole into the
// painter's image and noted so, is copied for a cell of the same key later
// in the same paint, with no picture made; not in another paint, not once
// forgotten, not onto a place that overlaps it, nor for a cell in a font
// met once the fonts known were dropped (which takes the index the first
// cell's font had). Drawn again at its own place it is left as it is.
TEST_F(CellPictures, ACellDrawnStraightIsCopiedForItsKeyLaterInThatPaintOnly)
{
    CLaidOutTexts& texts = CLaidOutTexts::Instance();
    const QFont font("DejaVu Sans", 9);
    const QString text = QStringLiteral("101.25");
    const int flags = Qt::AlignRight | Qt::AlignVCenter;
    const QRect first(10, 5, 60, 18);
    const QRect place(3, 0, 54, 18); // the text's room within a cell
    const auto key = [&](QPainter& painter, CCellPictures& pictures, const QFont& keyFont) {
        std::optional<CCellPictures::sKey> made = CCellPictures::KeyFor(painter, Qt::white);
        EXPECT_TRUE(made.has_value());
        made->text = text;
        made->size = first.size();
        made->place = place;
        made->flags = flags;
        made->pen = QColor(Qt::black).rgba();
        made->font = pictures.FontIndex(keyFont);
        return CCellPictures::LookUp(std::move(*made));
    };
    const auto drawStraight = [&](QPainter& painter, const QRect& cell) {
        const std::optional<CCellPictures::sKey> device = CCellPictures::KeyFor(painter, Qt::white);
        painter.setFont(font);
        painter.setPen(Qt::black);
        return device && texts.FillAndDraw(painter, cell, place.translated(cell.topLeft()), flags, text, font,
                                           Qt::white, *device);
    };
    struct sCase {
        const char* name;
        QRect second;
        bool newPaint;
        bool forget;
        bool copied;
        bool fontsDropped = false;
    };
    const sCase cases[] = {
        {"the same paint", QRect(QPoint(120, 25), first.size()), false, false, true},
        {"its own place", first, false, false, true},
        {"a new paint", QRect(QPoint(120, 25), first.size()), true, false, false},
        {"forgotten", QRect(QPoint(120, 25), first.size()), false, true, false},
        {"over it", first.translated(20, 4), false, false, false},
        {"another font once the fonts were dropped", QRect(QPoint(120, 25), first.size()), false, false, false, true},
    };
    for (const sCase& c : cases) {
        CCellPictures pictures;
        QImage expected = Target(QImage::Format_RGB32, 96);
        {
            QPainter painter(&expected);
            ASSERT_TRUE(drawStraight(painter, first)) << c.name;
            if (c.copied) {
                ASSERT_TRUE(drawStraight(painter, c.second)) << c.name;
            }
        }
        QImage got = Target(QImage::Format_RGB32, 96);
        QPainter painter(&got);
        EXPECT_FALSE(pictures.DrawSeen(painter, first.topLeft(), key(painter, pictures, font), {},
                                       [&](QPainter&) { ADD_FAILURE() << c.name << ": a picture drawn"; }))
            << c.name;
        ASSERT_TRUE(drawStraight(painter, first)) << c.name;
        pictures.DrewStraight(painter);
        if (c.newPaint) {
            painter.end();
            painter.begin(&got);
        }
        if (c.forget) {
            pictures.ForgetDrawn();
        }
        QFont secondFont = font;
        if (c.fontsDropped) {
            // Fonts enough to fill the list; the next one met drops them all.
            for (size_t k = 1; k < CCellPictures::kMostFonts; ++k) {
                pictures.FontIndex(QFont("DejaVu Sans", 10 + static_cast<int>(k)));
            }
            secondFont = QFont("DejaVu Serif", 9, QFont::Bold);
        }
        EXPECT_EQ(pictures.CopyKept(painter, c.second.topLeft(), key(painter, pictures, secondFont)), c.copied)
            << c.name;
        painter.end();
        EXPECT_EQ(pictures.Count(), 0u) << c.name;
        EXPECT_TRUE(got == expected) << c.name;
    }
}

TEST_F(CellPictures, WhatIsKeptStaysBounded)
{
    CCellPictures pictures;
    QImage image = Target(QImage::Format_RGB32, 96);
    QPainter painter(&image);
    const QFont font("DejaVu Sans", 9);
    for (size_t i = 0; i < 3 * CCellPictures::kMostKept; ++i) {
        std::optional<CCellPictures::sKey> key = CCellPictures::KeyFor(painter, Qt::white);
        ASSERT_TRUE(key.has_value());
        key->text = QString::number(i);
        key->size = QSize(60, 18);
        key->font = pictures.FontIndex(font);
        pictures.Draw(painter, QPoint(0, 0), std::move(*key), [&](QPainter& on) {
            on.setFont(font);
            on.drawText(QRect(0, 0, 60, 18), Qt::AlignLeft | Qt::AlignVCenter, QString::number(i));
        });
        ASSERT_LE(pictures.Count(), CCellPictures::kMostKept);
    }
}

} // namespace
