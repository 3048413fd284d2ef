// The texts grid cells are drawn with, laid out once. Cells are drawn again
// and again with the same texts in the same places, and laying a text out
// (shaping it, measuring it for an ellipsis) is most of what drawing it
// costs. CLaidOutTexts keeps each laid-out text by the text, the font, the
// device's resolution and the room the text has, and draws it from there
// with the pixels QPainter::drawText gives; a text of more than one line,
// or with tabs or breaks, is drawn as it comes.
//
// A text that changes at every update (a price, a size, a time, a row of
// tick arrows) is laid out once for each value, so the characters are laid
// out once per font instead: a text whose every character and every pair of
// neighbours shapes as its glyphs placed one after the other (no kerning,
// no ligature, one font, left to right) is built from those glyphs'
// advances without shaping, and drawn as a glyph run. Any other text is
// shaped as before.
//
// Bounded: when it holds kMostKept texts (or kMostFonts fonts) it drops
// them all and starts again. UI thread only, as all drawing; Instance() is
// the one the grid's cells share.
#pragma once

#include "platform/ui/grid/CellPictures.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QVarLengthArray>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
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

    // As Draw, where every pixel the text touches (its ink and a pixel each
    // side) is already filled with the opaque colour back: a text built from
    // kept glyphs is put together from pictures of each glyph drawn once on
    // back (in dc's pen, at its place within a pixel) and copied, which puts
    // the pixels drawing it would; where two glyphs change the same pixel,
    // or a copy could not stand in, it is drawn.
    void DrawOnFill(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                    const QColor& back);

    // DrawOnFill for a painter CCellPictures::KeyFor(dc, back) gave device
    // for (its format and resolution are not asked of the painter again).
    void DrawOnFill(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                    const QColor& back, const CCellPictures::sKey& device);
    // dc.fillRect(cell, back), then DrawOnFill (cell holds every pixel the
    // text touches): where the painter writes plainly into its image and
    // cell lies inside its clip, the fill and the text are both written
    // straight into the image (then true: every pixel of cell was written
    // there by this call).
    bool FillAndDraw(QPainter& dc, const QRect& cell, const QRect& rect, int flags, const QString& text,
                     const QFont& font, const QColor& back, const CCellPictures::sKey& device);
    // DrawOnFill with no painter: puts the text together straight into
    // image (of device's format and resolution, filled with back wherever
    // the text touches it) as a painter begun on image with render hints
    // hints and pen pen would; false, image left as it was, where that
    // needs a painter (the text is drawn, not put together).
    bool WriteOnFill(QImage& image, const QRect& rect, int flags, const QString& text, const QFont& font,
                     const QColor& pen, const QColor& back, int hints, const CCellPictures::sKey& device);

    // Whether text drawn into rect is narrower than width by a pixel or more,
    // so that Elided would give it back whole (it is then laid out for Draw).
    bool FitsWhole(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font, int width);
    // Whether every pixel Draw(dc, rect, flags, text, font) would touch lies
    // within bounds: its glyphs' ink, with a pixel each side, is inside.
    bool StaysInside(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                     const QRect& bounds);
    bool StaysInside(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                     const QRect& bounds, const CCellPictures::sKey& device);
    // FitsWhole and StaysInside at once, from one look-up of the text, for a
    // painter CCellPictures::KeyFor gave device for. Inside is said for a
    // text that fits whole; a text that does not is cut before it is drawn,
    // and may not be laid out whole to say it.
    struct sFit {
        bool whole = false;
        bool inside = false;
        // For a text too wide to fit whole, its cut as Elided gives it,
        // where the measure that said so gave the cut as well (its kept
        // glyphs' advances); nothing where it did not.
        std::optional<QString> cut;
    };
    sFit Fit(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font, int width,
             const QRect& bounds, const CCellPictures::sKey& device);

    // Whether Draw(dc, rect, flags, text, font) draws text from its
    // characters' kept glyphs rather than from a layout of its own.
    bool FromKeptGlyphs(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font);

    // How many laid-out and cut texts are kept.
    size_t Count() const { return m_laidOut.size() + m_elided.size(); }

    // The advance of text in font on device, as QFontMetrics(font,
    // device).horizontalAdvance(text) gives it: from its characters' kept
    // glyphs where every character and pair of neighbours is kept (no
    // shaping), rounded as the metrics round it; from the metrics for any
    // other text.
    int Advance(const QString& text, const QFont& font, QPaintDevice* device);

    // The size of text laid out as one line in font on device, as
    // QStaticText and QTextLayout's bounding rectangle give it (the line's
    // natural width, its height with the font's leading, rounded up),
    // from its characters' kept glyphs; nothing for a text they do not
    // build (as for Advance), of tabs or breaks, or that ends in a space.
    // Such a text, drawn into a rect of that size or larger aligned to its
    // top left, is drawn where the line laid out so would put its glyphs.
    std::optional<QSizeF> LineSize(const QString& text, const QFont& font, QPaintDevice* device);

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
    // A text is drawn from its layout or, built from kept glyphs, from its
    // glyphs and their places (from the line's origin): a text put together
    // from glyph pictures reads only those, and the glyph run drawing needs
    // is made from them when the text is first drawn.
    struct sLaidOut {
        sLaidOut();
        // A raw font made with no font of its own allocates one: a text
        // built from kept glyphs takes its glyph set's at once.
        explicit sLaidOut(const QRawFont& font);
        sLaidOut(sLaidOut&&) noexcept;
        sLaidOut& operator=(sLaidOut&&) noexcept;
        ~sLaidOut();
        std::unique_ptr<QTextLayout> layout;
        QRawFont raw;
        QVarLengthArray<quint32, 16> glyphs;
        QVarLengthArray<QPointF, 16> places;
        mutable std::optional<QGlyphRun> run;
        QPointF offset; // of the line's origin from the rect's top left, cut down to a 64th
        QPointF step;   // what an origin left of or above the painter's gains (Place)
        bool stepped = false; // a step is not nothing
        bool clip = false;
        QRectF ink;     // the glyphs' bounds, from the rect's top left
        qreal advance = 0;
    };
    // The characters of one device font, each laid out alone (its glyph,
    // advance and ink), and which pairs of them lay out as their two glyphs
    // side by side; both found when first needed. A character has a slot:
    // printable ASCII its own, any other that stands left to right as it is
    // (no mark, no right-to-left letter) one of kMostOthers given as they
    // come.
    static constexpr char16_t kFirstAscii = 0x20;
    static constexpr char16_t kLastAscii = 0x7e;
    static constexpr size_t kAscii = kLastAscii - kFirstAscii + 1;
    static constexpr size_t kMostOthers = 32;
    static constexpr size_t kKept = kAscii + kMostOthers;
    enum class eKnown : uint8_t { Unknown, Plain, Shaped };
    struct sGlyph {
        eKnown known = eKnown::Unknown;
        quint32 index = 0;
        qreal advance = 0;
        QRectF ink;
    };
    struct sGlyphSet {
        QFont deviceFont;
        QRawFont raw;       // of the first character laid out; the others must share it
        qreal baseline = 0; // the glyphs' place down from the line's top
        qreal height = 0;   // the line's ascent and descent
        qreal leading = 0;  // the line's leading
        std::array<sGlyph, kKept> glyphs{};
        std::array<eKnown, kKept * kKept> pairs{};
        std::vector<char16_t> others; // the characters of the slots after ASCII's
        eKnown mainFont = eKnown::Unknown; // Plain when raw is the font's main one (not a fallback)
    };
    static bool Keepable(const QString& text, int flags);
    const sLaidOut& Find(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font);
    const sLaidOut& Find(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                         int resolution);
    const sLaidOut& Find(QPaintDevice* device, const QRect& rect, int flags, const QString& text, const QFont& font,
                         int resolution);
    // Whether laid, drawn into rect, touches only pixels within bounds.
    static bool Inside(const sLaidOut& laid, const QRect& rect, const QRect& bounds);
    // The kept layout of text (key left as the one to add it by), or null.
    const sLaidOut* Look(const QRect& rect, int flags, const QString& text, const QFont& font, int resolution,
                         sKey& key);
    const sLaidOut& Add(sKey&& key, QPaintDevice* device, const QString& text, const QFont& font, QSize room,
                        int flags);
    static sLaidOut LayOut(const QString& text, const QFont& deviceFont, QSize room, int flags);
    static std::unique_ptr<QTextLayout> LayOutLine(const QString& text, const QFont& deviceFont);
    static QRectF Bounds(const QTextLayout& layout, const QRectF& area, int flags, const QString& text,
                         const QFont& deviceFont);
    static QRectF Aligned(const QRectF& area, int flags, qreal width, qreal height);
    static void Place(sLaidOut& laid, const QRectF& bounds, const QRectF& ink, QSize room, int flags);
    // The line's origin for laid drawn into rect, as drawText's line takes it.
    static QPointF Origin(const sLaidOut& laid, const QRect& rect)
    {
        QPointF origin(rect.x() + laid.offset.x(), rect.y() + laid.offset.y());
        if (laid.stepped) {
            origin.rx() += origin.x() < 0 ? laid.step.x() : 0;
            origin.ry() += origin.y() < 0 ? laid.step.y() : 0;
        }
        return origin;
    }
    sGlyphSet& SetFor(int font, int resolution, const QFont& userFont, QPaintDevice* device);
    static bool Plain(const QFont& font);
    // Whether kept glyphs may build a non-empty text in font: a plain font,
    // and no space at the end (a layout keeps a trailing space's advance).
    static bool GlyphsMayBuild(const QString& text, const QFont& font)
    {
        return !text.back().isSpace() && Plain(font);
    }
    std::optional<QString> CutFromGlyphs(const QString& text, int font, int resolution, const QFont& userFont,
                                         QPaintDevice* device, int width);
    // CutFromGlyphs for a text whose characters' kept advances (each, and
    // their sum total) are measured, at most kMostCut of them.
    static constexpr qsizetype kMostCut = 256;
    static std::optional<QString> CutAt(sGlyphSet& set, const QString& text, const qreal* each, qreal total,
                                        int width);
    static int Slot(sGlyphSet& set, char16_t c);
    static bool KnowGlyph(sGlyphSet& set, int slot, char16_t c);
    static bool KnowPair(sGlyphSet& set, int first, int second, char16_t a, char16_t b);
    // The slot of c where its glyph is kept and, after the character in
    // slot previous (none below 0), so is their pair; -1 where not. What is
    // known already is answered without a call.
    static int PlainSlot(sGlyphSet& set, int previous, char16_t previousChar, char16_t c);
    // The kept advances of text's characters summed (each one's also in
    // each, when given: as many as text has); none where a character or a
    // pair of neighbours shapes otherwise, or a letter beyond Latin-1 might
    // join its neighbours.
    static std::optional<qreal> KeptAdvance(sGlyphSet& set, QStringView text, qreal* each = nullptr);
    std::optional<sLaidOut> FromGlyphs(const QString& text, int font, int resolution, const QFont& userFont,
                                       QPaintDevice* device, QSize room, int flags);
    // FromGlyphs in two steps: the slots of text's characters (false where
    // a character or pair is not plain), and the text built from them.
    static bool WalkGlyphs(sGlyphSet& set, QStringView text, int* slotOf);
    static sLaidOut Build(const sGlyphSet& set, const int* slotOf, qsizetype count, QSize room, int flags);
    // Keeps laid for key, as the text Find gave last.
    const sLaidOut& Keep(sKey&& key, sLaidOut&& laid);
    int FontIndex(const QFont& font);
    void MakeRoom();

    std::vector<QFont> m_fonts; // the keys name a font by its place here
    std::unordered_map<sKey, sLaidOut, sKeyHash> m_laidOut;
    // The text Find gave last (its entry in m_laidOut), until that is cleared.
    sKey m_lastKey{};
    const sLaidOut* m_last = nullptr;
    std::unordered_map<sKey, QString, sKeyHash> m_elided;
    // By font index and resolution.
    std::unordered_map<uint64_t, std::unique_ptr<sGlyphSet>> m_glyphSets;

    // A glyph drawn on a background: the pixels it changes (box, within
    // image), image's top left from the pixel the glyph's origin is in.
    struct sTileKey {
        uint64_t font; // index and resolution, as the glyph sets'
        quint32 glyph;
        int x, y;      // the origin's place within its pixel, in kWithinPixel parts
        QRgb pen, back;
        int format, hints;
        bool operator==(const sTileKey&) const = default;
    };
    struct sTileKeyHash {
        size_t operator()(const sTileKey& key) const;
    };
    struct sTile {
        QImage image;
        QPoint place;
        QRect box; // empty when the glyph changes no pixel
        std::vector<uint8_t> changed; // by pixel of image: whether the glyph changes it
        // By line of image: the first pixel the glyph changes and the one
        // after its last (equal when it changes none there); the pixels
        // between that it leaves are the background's.
        std::vector<std::pair<int, int>> spans;
        // The lines of image the glyph changes pixels on, with their spans.
        struct sRun {
            int line, first, end;
            qsizetype from; // the run's first pixel, from image's first
        };
        std::vector<sRun> runs;
        bool copyable = true; // false when the glyph reaches the picture's edge
    };
    // A glyph's picture and where a text puts its top left.
    struct sCopy {
        const sTile* tile;
        QPoint at;
        QRect box; // the pixels it changes, placed
    };
    static bool SpansMeet(const sCopy* copies, size_t count);
    // What a text's glyphs are put together for: the device it is laid out
    // on, the pen's colour, the render hints, the device's resolution (the
    // same both ways) and the transform onto the device.
    struct sCanvas {
        QPaintDevice* device;
        QRgb pen;
        int hints;
        int resolution;
        QTransform toDevice;
    };
    // The glyph pictures of the text Arrange placed last, the pixels they
    // touch, and the part of those shown (within the text's rect where it
    // is clipped there).
    struct sArranged {
        std::array<sCopy, 64> copies;
        size_t count = 0;
        QRect touched;
        QRect shown;
    };
    // Places the text's glyph pictures (in m_arranged); false where the text
    // must be drawn (not built from kept glyphs, placed finer than the
    // pictures, a glyph reaching its picture's edge).
    bool Arrange(const sCanvas& canvas, const QRect& rect, int flags, const QString& text, const QFont& font,
                 const QColor& back, const CCellPictures::sKey& device);
    // The arranged glyphs' spans copied to first (the shown part's top left
    // pixel), the part filled with back first when fill says so.
    void PutSpans(QRgb* first, qsizetype line, bool fill, QRgb back) const;
    // The arranged glyphs put together pixel by pixel on back in the
    // scratch image (the touched part at its top left); false where two
    // glyphs change the same pixel.
    bool Compose(QRgb back, int format);
    sArranged m_arranged;
    // A part of the painter's image FillAndDraw filled with the background.
    struct sFilled {
        CCellPictures::sPlainPart part; // rect's top left
        QRect rect;
    };
    void PutTogether(QPainter& dc, const QRect& rect, int flags, const QString& text, const QFont& font,
                     const QColor& back, const CCellPictures::sKey& device, const sFilled* filled);
    void Scratch(QSize size, int format);
    static constexpr size_t kMostTiles = 4096;
    static constexpr int kWithinPixel = 4096;
    // The places within a pixel, in 64ths along one axis, that draw a glyph
    // alike: the rasteriser puts glyphs at a few places within a pixel only,
    // so a glyph needs one picture per place it tells apart, not one per
    // 64th. A place draws as its run's first place (rep), that many pixels
    // on (shift): the last run draws as the next pixel's start.
    static constexpr int kPlaces = 64;
    struct sAxis {
        std::array<uint8_t, kPlaces> rep{};
        std::array<uint8_t, kPlaces> shift{};
        bool alike = false; // two neighbouring 64ths draw alike somewhere
    };
    // Both axes for one font, render hints and pixel format, found by
    // drawing glyphs at every 64th. A font whose every 64th across draws
    // otherwise (a large one, drawn from its outlines) does not blend a text
    // glyph by glyph, so its texts are drawn, never put together.
    struct sPlaces {
        int hints = 0;
        int format = 0;
        bool runs = false; // places snap to their runs' first
        bool copies = true; // a text may be put together from glyph pictures
        sAxis across, down;
    };
    static std::optional<sAxis> ProbeAxis(const QRawFont& raw, const QList<quint32>& glyphs, const sCanvas& canvas,
                                          int format, bool across);
    const sPlaces& PlacesFor(uint64_t font, const QRawFont& raw, const sCanvas& canvas, int format);
    static void SnapPlace(const sAxis& axis, int& within, int& pixel);
    const sTile& Tile(const sTileKey& key, const QRawFont& raw, const sCanvas& canvas);
    std::unordered_map<uint64_t, std::vector<sPlaces>> m_places;
    std::unordered_map<sTileKey, sTile, sTileKeyHash> m_tiles;
    // The tile found last for a few bits of its key (see MemoSlot); the
    // tiles are nodes of m_tiles, which stay where they are until it is
    // cleared, and clearing it clears these (ClearTiles).
    struct sTileMemo {
        sTileKey key{};
        const sTile* tile = nullptr;
    };
    static constexpr size_t kTileMemo = 509;
    static size_t MemoSlot(const sTileKey& key);
    void ClearTiles();
    std::array<sTileMemo, kTileMemo> m_tileMemo{};
    QImage m_scratch;             // a text's glyphs put together
    std::vector<uint8_t> m_taken; // by pixel of m_scratch: whether a glyph changed it
};

} // namespace tw
