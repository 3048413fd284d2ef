// Pictures of whole cells, drawn once and copied after. A list shows the
// same texts in the same colours and places again and again (a price, a
// size, a market on each new row), and drawing a cell's glyphs is most of
// what painting it costs; copying the cell's pixels is a fraction of that.
// A picture holds the cell's rectangle as it is drawn: its background and
// its text, drawn into an image of the device's own pixel format and
// resolution, so that the copy puts the same pixels on the device as
// drawing straight onto it would. Where that cannot hold (a painter that
// scales or moves by part of a pixel, a device that is no image, a
// translucent background) FormatFor says so and the cell is drawn as before.
//
// Bounded: when it holds kMostKept pictures (or kMostFonts fonts) it drops
// them all and starts again; it notes at most kMostSeen keys seen once. UI thread only, as all drawing.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QPainter;
class QPaintEngine;

namespace tw {

class CCellPictures {
public:
    static constexpr size_t kMostKept = 1024;
    static constexpr size_t kMostFonts = 64;
    static constexpr size_t kMostSeen = 4 * kMostKept;

    static CCellPictures& Instance();

    // What a picture is of: a cell of size with background back, text in
    // pen and font placed by place (the drawing's own measure: a rect, an
    // alignment), drawn for a device of format and resolution. Where cut is
    // set, text is the cell's whole text, which the picture shows cut with
    // an ellipsis where it does not fit place (the cut follows from the
    // rest of the key, so a kept picture answers it without a measure).
    struct sKey {
        QString text;
        QSize size;
        QRect place;
        int flags = 0;
        QRgb back = 0;
        QRgb pen = 0;
        int font = 0;
        int format = 0;
        int resolution = 0;
        bool cut = false;
        bool operator==(const sKey&) const = default;
    };

    // The key's format and resolution for drawing with painter, or nothing
    // when a copied picture would not give the same pixels (see above).
    // The device's resolution is asked once per paint: while one painter
    // draws on one image, the answer is kept (a new paint, or anything that
    // changes the image, makes the image's cache key another).
    static std::optional<sKey> KeyFor(QPainter& painter, const QColor& back);
    int FontIndex(const QFont& font);

    // Where a painter KeyFor accepted would put opaque pixels copied to
    // part (in the painter's coordinates): the first of them in its image's
    // memory and the image's line length in pixels, so that they can be
    // written there as drawing an opaque image of part's size gives them
    // (source over an opaque pixel takes it as it is). Nothing where any
    // pixel of part lies outside the painter's clip (its own and the paint's
    // region) or the image, or the painter moves by more than whole pixels:
    // those are drawn.
    struct sPlainPart {
        QRgb* first = nullptr;
        qsizetype line = 0;
        int format = 0; // the image's
    };
    static std::optional<sPlainPart> PlainPart(QPainter& painter, const QRect& part);
    // While one lives, its painter is taken to keep its device, composition
    // mode, opacity and transform: whether the painter draws plainly on an
    // image (what KeyFor, PlainPart, DrewStraight and CopyDrawn each ask
    // first) is asked of it once, not again at each step of drawing one
    // cell. One made for a painter already held, drawing as it did when
    // that hold began (its engine, composition, opacity and transform
    // compared), takes that answer without asking the device again. With
    // paint set it holds a whole paint, in which each cell may change how
    // the painter draws: its answer is taken only by a hold made within it
    // that found the painter drawing as it did. The one made last holds;
    // the one before it holds again when it goes.
    class CSteadyPainter {
    public:
        explicit CSteadyPainter(QPainter& painter, bool paint = false);
        ~CSteadyPainter();
        CSteadyPainter(const CSteadyPainter&) = delete;
        CSteadyPainter& operator=(const CSteadyPainter&) = delete;

        // A hold: its painter, what it found, and for a plain painter its
        // engine and move.
        struct sHeld {
            const QPainter* painter = nullptr;
            const QImage* image = nullptr;
            const QPaintEngine* engine = nullptr;
            double dx = 0;
            double dy = 0;
            bool taken = false; // what it found is taken for its painter
        };

    private:
        sHeld m_outer;
    };
    // Puts image (opaque, of the painter's format) at topLeft: straight into
    // the painter's image where PlainPart allows, else drawn.
    static void CopyOpaque(QPainter& painter, const QPoint& topLeft, const QImage& image, const QRect& from);

    // Copies the picture of key to topLeft, drawing it first with draw
    // (given a painter on the picture, its background already filled,
    // with painter's render hints) when none is kept.
    void Draw(QPainter& painter, const QPoint& topLeft, sKey&& key, const std::function<void(QPainter&)>& draw);

    // As Draw, but a picture is drawn only for a key seen before: the first
    // time a key comes nothing is drawn and false comes back (the caller
    // draws the cell straight), so that a cell whose text changes at every
    // update does not pay for a picture that is never copied.
    bool DrawSeen(QPainter& painter, const QPoint& topLeft, sKey&& key, const std::function<void(QPainter&)>& draw);
    // A key and its hash, found once: a cell looks for its kept picture
    // (CopyKept) before it measures its text, and hands the same look-up
    // on to DrawSeen when none is kept.
    struct sLookUp {
        size_t hash = 0;
        sKey key;
        bool operator==(const sLookUp& other) const { return hash == other.hash && key == other.key; }
    };
    static sLookUp LookUp(sKey&& key);
    // Copies the picture kept for lookUp's key to topLeft, or the pixels
    // of a cell of that key drawn straight earlier in this paint (see
    // DrewStraight); false, nothing drawn, when there is neither.
    bool CopyKept(QPainter& painter, const QPoint& topLeft, const sLookUp& lookUp);
    // As DrawSeen, where a new picture (its background filled) is first
    // given to write, which puts the whole drawing into the image itself
    // (true) or leaves it as it was (false; draw then draws it), so that
    // no painter need be begun on it.
    bool DrawSeen(QPainter& painter, const QPoint& topLeft, sKey&& key, const std::function<bool(QImage&)>& write,
                  const std::function<void(QPainter&)>& draw);
    bool DrawSeen(QPainter& painter, const QPoint& topLeft, sLookUp&& lookUp,
                  const std::function<bool(QImage&)>& write, const std::function<void(QPainter&)>& draw);
    // The render hints a painter begun on an image has before any is set
    // (a picture's painter takes the device painter's on top of them).
    static int BegunHints();

    // A key DrawSeen turned down (its first time) whose cell the caller
    // then drew straight, every pixel of it written into the painter's
    // image itself: noted with where it lies, so that a cell of the same
    // key later in the same paint copies those pixels (CopyKept) in place
    // of making a picture that the next paint, showing other texts, would
    // not use. Nothing is noted where no key was turned down since the last
    // call, or the painter does not draw plainly on an image.
    void DrewStraight(QPainter& painter);
    // Drops what DrewStraight noted: something else drew over the paint's
    // pixels (a cell that may reach out of its rectangle).
    void ForgetDrawn() { m_drawn.clear(); }

    size_t Count() const { return m_pictures.size(); }

private:
    struct sKeyHash {
        size_t operator()(const sKey& key) const;
    };
    struct sLookUpHash {
        size_t operator()(const sLookUp& lookUp) const { return lookUp.hash; }
    };
    // A picture, and whether every pixel of it is opaque (copied as it is).
    struct sPicture {
        QImage image;
        bool opaque = false;
    };
    void Put(QPainter& painter, const QPoint& topLeft, const sPicture& picture);
    const sPicture& Make(QPainter& painter, sLookUp&& key, const std::function<bool(QImage&)>* write,
                         const std::function<void(QPainter&)>& draw);

    // Copies the pixels of a cell of lookUp's key drawn straight earlier
    // in this paint to topLeft; false, nothing drawn, where there is none.
    bool CopyDrawn(QPainter& painter, const QPoint& topLeft, const sLookUp& lookUp);

    // A paint: the device painted on and its image's cache key, which a
    // new painter on the image changes.
    struct sPaint {
        const QPaintDevice* device = nullptr;
        qint64 image = 0;
        bool operator==(const sPaint&) const = default;
    };
    struct sDrawn {
        sLookUp lookUp;
        QRect onImage; // in the image's pixels
    };
    static constexpr size_t kMostDrawn = 64;
    // The key last turned down and where it was asked for.
    std::optional<sLookUp> m_pending;
    QPoint m_pendingAt;
    // The cells drawn straight in m_drawnIn, by DrewStraight.
    sPaint m_drawnIn;
    std::vector<sDrawn> m_drawn;

    std::vector<QFont> m_fonts;
    std::unordered_map<sLookUp, sPicture, sLookUpHash> m_pictures;
    // The hashes of keys seen once and drawn straight (a hash two keys
    // share only makes a picture come a time early); bounded as the
    // pictures are.
    std::unordered_set<size_t> m_seen;
};

} // namespace tw
