// CSnapSheet: the snapshot quote grid's values and colours, 41 rows by 4
// columns (caption, value, caption, value). SetValue is the one way a value
// reaches a cell: it formats the text by the value's type, picks the colour
// (by sign, against the previous value, or by the tick direction) and
// tells the view of each cell that changed through CellChanged, which reads
// the cell back with Cell. The sheet keeps what the grid shows, so the
// colour of a price compares with the text on screen.
//
// No Qt; UI thread only.
#pragma once

#include "snapquote/engine/SnapFields.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace tw::snapquote {

// The leading number of a text as the feed writes it (0 when there is none),
// as strtod reads it.
double LeadingNumber(std::string_view text);

struct sSnapColors {
    uint32_t back = 0xFFFFFF;
    uint32_t fore = 0;
    uint32_t up = 0x00FF00;
    uint32_t down = 0x0000FF;

    bool operator==(const sSnapColors&) const = default;
};

class CSnapSheet {
public:
    // A colour no cell has: a cell with it was never coloured (or was cleared).
    static constexpr uint32_t kNoColor = 0xFF000000u;

    struct sCell {
        std::string text;
        uint32_t fore = kNoColor;
        uint32_t back = kNoColor;
    };

    CSnapSheet();

    // Called for each cell whose text or colours changed.
    std::function<void(int row, int column)> CellChanged;
    // Called once after the cells a change told through CellChanged: at the
    // end of each SetValue, ClearValues, ApplyColors and FillCaptions that
    // changed a cell, or, while a CChanges lives, once as the last one goes.
    std::function<void()> ChangesEnded;

    // Holds ChangesEnded back while it lives, so that the many values of a
    // line end in one call.
    class CChanges {
    public:
        explicit CChanges(CSnapSheet& sheet) : m_sheet(sheet) { ++m_sheet.m_held; }
        ~CChanges()
        {
            --m_sheet.m_held;
            m_sheet.EndChanges();
        }
        CChanges(const CChanges&) = delete;
        CChanges& operator=(const CChanges&) = delete;

    private:
        CSnapSheet& m_sheet;
    };

    sSnapColors Colors;
    bool UseExchangeFormatting = false;

    // The captions: the fixed ones and each shown field's, in columns 0 and
    // 2, in the foreground and background colours.
    void FillCaptions();
    // kind: -1 compare a price with the previous one; 0 none; 1 / 2 an
    // upward / downward tick. Outside the grid nothing happens.
    void SetValue(int row, int column, int type, std::string_view text, int kind, int displayCode)
    {
        if (row < 0 || row >= kRows || column < 0 || column >= kColumns) {
            return;
        }
        // Most fields of a line are as they were. The same value given
        // again, under the same settings, writes the same text: the cell
        // stays as it is, but for a price compared with the one before,
        // which is now equal to it and takes the foreground colour. The
        // check is made here, in the caller's loop over a line's fields.
        const sGiven& given = m_given[Index(row, column)];
        if (!GivenAgain(given, type, text, kind, displayCode)) {
            Write(row, column, type, text, kind, displayCode);
        } else if (!given.settled) {
            Settle(row, column);
        }
    }
    // Empties the value columns (1 and 3) and forgets their colours; the
    // number of cells that showed a text before.
    int ClearValues();
    // Every cell gets the foreground and background colours.
    void ApplyColors();

    const sCell& Cell(int row, int column) const { return m_cells[Index(row, column)]; }

private:
    // What SetValue was last given for a cell, under which settings, and
    // whether the same call again would leave the cell as it is (not so
    // for a price compared with the one before that came out up or down:
    // given again it is unchanged). Valid while the cell holds what that
    // call wrote.
    struct sGiven {
        bool valid = false;
        bool settled = false;
        bool exchangeFormatting = false;
        int type = 0;
        int kind = 0;
        int displayCode = 0;
        sSnapColors colors;
        std::string text;
        double number = 0; // a price's leading number (its text without sign or percent)
    };

    static size_t Index(int row, int column) { return static_cast<size_t>(row * kColumns + column); }
    // SetValue's work for a value not given again: the text and colour made
    // from it and written into the cell.
    void Write(int row, int column, int type, std::string_view givenText, int kind, int displayCode);
    void Put(int row, int column, std::string_view text, uint32_t fore, uint32_t back);
    void Changed(int row, int column);
    // ChangesEnded, when a cell changed and no CChanges holds it back.
    void EndChanges();
    // A price given again that showed a move: it now shows unchanged.
    void Settle(int row, int column);
    bool GivenAgain(const sGiven& given, int type, std::string_view text, int kind, int displayCode) const
    {
        return given.valid && given.type == type && given.kind == kind && given.displayCode == displayCode &&
               given.exchangeFormatting == UseExchangeFormatting && given.colors == Colors &&
               SameText(given.text, text);
    }
    // A field's text is a few characters: compared in place, without a
    // call, eight at a time while eight are left.
    static bool SameText(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size()) {
            return false;
        }
        size_t k = 0;
        for (; k + 8 <= a.size(); k += 8) {
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            std::memcpy(&x, a.data() + k, 8);
            std::memcpy(&y, b.data() + k, 8);
            if (x != y) {
                return false;
            }
        }
        for (; k < a.size(); ++k) {
            if (a[k] != b[k]) {
                return false;
            }
        }
        return true;
    }

    sCell m_cells[kRows * kColumns];
    sGiven m_given[kRows * kColumns];
    int m_held = 0;
    bool m_changed = false;
};

} // namespace tw::snapquote
