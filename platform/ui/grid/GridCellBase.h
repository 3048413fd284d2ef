// CGridCellBase: what every cell of a CGridCtrl offers, whatever it keeps:
// text, state, format, colours, font, a number of the caller's; drawing on
// the screen and on a printed page; its size; starting and ending an
// in-place edit. Colours CLR_DEFAULT and a null font mean "as the default
// cell of the cell's area" (fixed or not, GetDefaultCell).
//
// Cells belong to their grid (set with SetGrid when the grid makes them);
// a cell must not outlive it. Derived cells override Draw, PrintCell and
// OnEndEdit to change how they look or edit (CGridCellSpan). UI thread only.
#pragma once

#include "platform/ui/grid/CellPictures.h"
#include "platform/ui/grid/GridTypes.h"

#include <QRect>
#include <QSize>

#include <string>

class QFont;
class QPainter;

namespace tw {

class CGridCtrl;
class CGridDefaultCell;
class CInPlaceEdit;

class CGridCellBase {
public:
    CGridCellBase();
    virtual ~CGridCellBase();
    CGridCellBase(const CGridCellBase&) = delete;
    CGridCellBase& operator=(const CGridCellBase&) = delete;

    // Attributes; a plain base keeps none of them.
    virtual void SetText(const std::string& text) { (void)text; }
    virtual void SetState(unsigned state) { (void)state; }
    virtual void SetFormat(unsigned format) { (void)format; }
    virtual void SetTextClr(COLORREF colour) { (void)colour; }
    virtual void SetBackClr(COLORREF colour) { (void)colour; }
    virtual void SetFont(const sLogFont* font) { (void)font; }
    virtual void SetData(intptr_t data) { (void)data; }
    virtual void SetMargin(int margin) { (void)margin; }
    // Whether the cell shows its grid's source text (CGridCtrl::SetTextSource)
    // instead of a text of its own; a plain base never does.
    virtual void SetShowsSourceText(bool shows) { (void)shows; }
    virtual bool ShowsSourceText() const { return false; }
    // SetText, SetTextClr and SetBackClr at once; true when the cell took
    // anything new (a cell showing the source's text always takes its own),
    // false when it already had all three.
    virtual bool SetTextAndColours(const std::string& text, COLORREF textClr, COLORREF backClr);

    virtual std::string GetText() const { return {}; }
    virtual unsigned GetState() const { return 0; }
    virtual unsigned GetFormat() const;
    virtual COLORREF GetTextClr() const { return CLR_DEFAULT; }
    virtual COLORREF GetBackClr() const { return CLR_DEFAULT; }
    virtual const sLogFont* GetFont() const;
    virtual intptr_t GetData() const { return 0; }
    virtual int GetMargin() const;

    virtual void SetGrid(CGridCtrl* grid) { m_grid = grid; }
    CGridCtrl* GetGrid() const { return m_grid; }
    // The default cell of this cell's area (fixed row, column, both, none).
    virtual const CGridDefaultCell* GetDefaultCell() const;

    bool IsFixed() const { return (GetState() & GVIS_FIXED) != 0; }
    bool IsFixedRow() const { return (GetState() & GVIS_FIXEDROW) != 0; }
    bool IsFixedCol() const { return (GetState() & GVIS_FIXEDCOL) != 0; }
    bool IsFocused() const { return (GetState() & GVIS_FOCUSED) != 0; }
    bool IsSelected() const { return (GetState() & GVIS_SELECTED) != 0; }
    bool IsReadOnly() const { return (GetState() & GVIS_READONLY) != 0; }
    bool IsModified() const { return (GetState() & GVIS_MODIFIED) != 0; }
    virtual bool IsEditing() const { return false; }

    // Copies every attribute of another cell (not the grid).
    void CopyFrom(const CGridCellBase& other);

    // Draws the cell into rect (the cell's area inside the grid lines).
    virtual bool Draw(QPainter& dc, int row, int col, QRect rect, bool eraseBackground = true);
    // Draws the cell as this class's Draw does where all it draws lies
    // inside rect (a plain cell on screen, copied from its picture or put
    // together from kept glyphs, its text inside the cell); false, with
    // nothing drawn, for any other (the caller draws it with Draw, clipped
    // as it needs). It is not virtual: the caller asks it only of a cell
    // whose Draw is this class's, as it checks by the cell's type.
    bool DrawWithin(QPainter& dc, int row, int col, const QRect& rect);
    // Draws the cell on a printed page.
    virtual bool PrintCell(QPainter& dc, int row, int col, QRect rect);
    // The space the text takes in the cell's font (no margins), and the
    // space the whole cell wants (text plus margins).
    virtual QSize GetTextExtent(const std::string& text) const;
    virtual QSize GetCellExtent() const;
    QSize GetCellExtent(const std::string& text) const;

    // Starts an in-place edit over rect; firstChar (when not 0) replaces the
    // text. False when the cell cannot be edited.
    virtual bool Edit(int row, int col, QRect rect, char32_t firstChar);
    // Ends a running edit, keeping the text (the grid's end-of-edit hook
    // runs).
    virtual void EndEdit();
    // The edit has ended (the edit control is gone).
    virtual void OnEndEdit();
    virtual CInPlaceEdit* GetEditWnd() const { return nullptr; }

    // The font drawing uses: the cell's own or the default cell's.
    QFont ResolvedFont() const;
    // The cell's own font as Qt's, kept by a cell that keeps one; null for
    // a cell with no font of its own (a plain base keeps none).
    virtual const QFont* CachedFont() const { return nullptr; }

protected:
    // The base drawing with explicit colours (shared by the derived cells).
    bool DrawCellBody(QPainter& dc, int row, int col, QRect rect, bool eraseBackground, bool printing);

private:
    // The colours a cell is drawn in and what marks it (a selection, the
    // focus frame, the sort mark of a heading).
    struct sLook {
        COLORREF back = 0;
        COLORREF text = 0;
        bool selected = false;
        bool frame = false;
        int sortMark = 0;
    };
    sLook LookAt(int row, int col, bool printing) const;
    // DrawFromPicture for a cell on screen with neither the focus frame nor
    // a sort mark; false (nothing drawn) for any other.
    bool DrawPlain(QPainter& dc, int row, int col, const QRect& rect, const sLook& look);
    // Copies a plain cell's background and text from its picture (or, the
    // first time the cell shows that text, draws them straight); false
    // (nothing drawn) when the cell has no text or its text reaches out of
    // the cell.
    bool DrawFromPicture(QPainter& dc, int row, int col, const QRect& rect, COLORREF text,
                         CCellPictures::sKey&& key);

    CGridCtrl* m_grid = nullptr;
};

} // namespace tw
