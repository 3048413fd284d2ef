// CGridCell: the ordinary cell of a grid; it keeps every attribute of
// CGridCellBase itself. CGridDefaultCell: the cell whose attributes stand
// for "default" in one area of the grid (non-fixed, fixed row, fixed
// column, both); it also carries that area's default row height and column
// width, and always has a font. UI thread only.
#pragma once

#include "platform/ui/grid/GridCellBase.h"

#include <QFont>

#include <memory>

namespace tw {

class CInPlaceEdit;

class CGridCell : public CGridCellBase {
public:
    CGridCell();
    ~CGridCell() override;

    // A text of the cell's own: it no longer shows the source's.
    void SetText(const std::string& text) override
    {
        m_text = text;
        m_showsSource = false;
    }
    void SetState(unsigned state) override { m_state = state; }
    void SetFormat(unsigned format) override { m_format = format; m_formatSet = true; }
    void SetTextClr(COLORREF colour) override { m_textClr = colour; }
    void SetBackClr(COLORREF colour) override { m_backClr = colour; }
    void SetFont(const sLogFont* font) override;
    void SetData(intptr_t data) override { m_data = data; }
    void SetMargin(int margin) override { m_margin = margin; }
    // Showing the source's text, the cell keeps none of its own.
    void SetShowsSourceText(bool shows) override
    {
        m_showsSource = shows;
        if (shows) {
            std::string().swap(m_text);
        }
    }
    bool ShowsSourceText() const override { return m_showsSource; }
    // Compared with the cell's own text in place, without a copy of it.
    bool SetTextAndColours(const std::string& text, COLORREF textClr, COLORREF backClr) override
    {
        if (!m_showsSource && m_textClr == textClr && m_backClr == backClr && m_text == text) {
            return false;
        }
        m_text = text;
        m_showsSource = false;
        m_textClr = textClr;
        m_backClr = backClr;
        return true;
    }

    std::string GetText() const override { return m_text; }
    unsigned GetState() const override { return m_state; }
    unsigned GetFormat() const override;
    COLORREF GetTextClr() const override { return m_textClr; }
    COLORREF GetBackClr() const override { return m_backClr; }
    const sLogFont* GetFont() const override;
    intptr_t GetData() const override { return m_data; }
    int GetMargin() const override;

    bool IsEditing() const override { return m_editing; }
    bool Edit(int row, int col, QRect rect, char32_t firstChar) override;
    void EndEdit() override;
    void OnEndEdit() override;
    CInPlaceEdit* GetEditWnd() const override { return m_editWnd; }

    // The cell's own font as Qt's, made once per change (drawing is hot).
    const QFont* CachedFont() const override;

protected:
    bool m_editing = false;
    CInPlaceEdit* m_editWnd = nullptr;

private:
    std::string m_text;
    unsigned m_state = 0;
    unsigned m_format = 0;
    bool m_formatSet = false;
    bool m_showsSource = false;
    COLORREF m_textClr = CLR_DEFAULT;
    COLORREF m_backClr = CLR_DEFAULT;
    // Cells of a grid use a handful of fonts: equal fonts are kept once
    // and shared, so a large grid does not hold a font per cell.
    std::shared_ptr<const sLogFont> m_font;
    mutable std::unique_ptr<QFont> m_qfont;
    intptr_t m_data = 0;
    int m_margin = -1;
};

class CGridDefaultCell : public CGridCell {
public:
    CGridDefaultCell();
    ~CGridDefaultCell() override;

    void SetFont(const sLogFont* font) override;
    const sLogFont* GetFont() const override { return &m_logFont; }
    unsigned GetFormat() const override { return m_defaultFormat; }
    void SetFormat(unsigned format) override { m_defaultFormat = format; }
    int GetMargin() const override { return m_defaultMargin; }
    void SetMargin(int margin) override { m_defaultMargin = margin; }
    const QFont& QtFont() const { return m_qtFont; }

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    void SetWidth(int width) { m_width = width; }
    void SetHeight(int height) { m_height = height; }

private:
    sLogFont m_logFont;
    QFont m_qtFont;
    unsigned m_defaultFormat;
    int m_defaultMargin = 3;
    int m_width = 60;
    int m_height = 20;
};

} // namespace tw
