// IChainGrid: what the option chains logic needs of one grid - the calls
// grid, the puts grid or the underlying's level 1 pane: cell texts and
// colours, row and column counts, row visibility, row exchange and repaint.
// The windows implement it on the grid control; CChainTable is a plain
// in-memory grid for the logic's tests and benchmarks.
//
// Cells outside the grid read as an empty text and ignore writes. Row 0 is
// the heading row. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tw {

class IChainGrid {
public:
    virtual ~IChainGrid() = default;

    virtual int GetRowCount() const = 0;
    virtual int GetColumnCount() const = 0;
    virtual void SetRowCount(int rows) = 0;
    virtual void SetColumnCount(int cols) = 0;
    virtual int GetFixedColumnCount() const = 0;

    virtual std::string GetItemText(int row, int col) const = 0;
    // Sets the text and redraws the cell.
    virtual void SetItemText(int row, int col, const std::string& text) = 0;
    virtual void SetItemFgColour(int row, int col, uint32_t colour) = 0;
    virtual void SetItemBkColour(int row, int col, uint32_t colour) = 0;
    virtual uint32_t GetItemFgColour(int row, int col) const = 0;
    virtual uint32_t GetItemBkColour(int row, int col) const = 0;

    virtual int GetColumnWidth(int col) const = 0;
    virtual void SetColumnWidth(int col, int width) = 0;

    // Height 0 hides a row; the default height shows it. Rows outside the
    // grid are ignored.
    virtual void ShowRow(int row) = 0;
    virtual void HideRow(int row) = 0;
    virtual bool IsRowHidden(int row) const = 0;
    // Exchanges two rows of the grid whole (texts, colours, heights).
    virtual void SwapRows(int row1, int row2) = 0;
    // Drops the selection and the focus cell.
    virtual void ClearSelection() = 0;
    // Repaints the whole grid (when drawing is allowed).
    virtual void Repaint() = 0;
    // The columns the rows are ordered by (column, ascending), first key
    // first: their headings show the direction.
    virtual void ShowSortKeys(std::vector<std::pair<int, bool>> keys) { sortKeysShown = std::move(keys); }

    std::vector<std::pair<int, bool>> sortKeysShown;
};

// A grid in memory: one record per cell, default colours CLR_DEFAULT.
class CChainTable : public IChainGrid {
public:
    static constexpr uint32_t kDefaultColour = 0xFFFFFFFF;

    CChainTable(int rows = 1, int cols = 0);

    int GetRowCount() const override { return static_cast<int>(m_rows.size()); }
    int GetColumnCount() const override { return m_cols; }
    void SetRowCount(int rows) override;
    void SetColumnCount(int cols) override;
    int GetFixedColumnCount() const override { return 0; }
    std::string GetItemText(int row, int col) const override;
    void SetItemText(int row, int col, const std::string& text) override;
    void SetItemFgColour(int row, int col, uint32_t colour) override;
    void SetItemBkColour(int row, int col, uint32_t colour) override;
    uint32_t GetItemFgColour(int row, int col) const override;
    uint32_t GetItemBkColour(int row, int col) const override;
    int GetColumnWidth(int col) const override;
    void SetColumnWidth(int col, int width) override;
    void ShowRow(int row) override;
    void HideRow(int row) override;
    bool IsRowHidden(int row) const override;
    void SwapRows(int row1, int row2) override;
    void ClearSelection() override {}
    void Repaint() override { ++repaints; }

    // Cell writes so far (a test sees that a repeated value writes nothing).
    int writes = 0;
    int repaints = 0;

private:
    struct Cell {
        std::string text;
        uint32_t fg = kDefaultColour;
        uint32_t bk = kDefaultColour;
    };
    struct Row {
        std::vector<Cell> cells;
        bool hidden = false;
    };
    const Cell* Find(int row, int col) const;
    Cell* Find(int row, int col);

    std::vector<Row> m_rows;
    std::vector<int> m_widths;
    int m_cols = 0;
};

// Trims the trailing spaces off text; true when what is left is not empty
// and differs from the cell's text.
bool CellTextDiffers(const IChainGrid& grid, int col, int row, std::string& text);

} // namespace tw
