// CDepthLineWriter: the depth half of a Level2 port connection. It turns the
// depth entries of a symbol record into the lines of the connection's
// protocol version and appends them to the connection's send queue:
//
// - version "6.2": market-by-order lines ("3," add, "4," update, "5,"
//   delete, "6," summary, "0," order at a price), market-by-price lines
//   ("7," summary, "8," update, "9," delete), market-maker lines and the
//   "S,CLEAR DEPTH," lines;
// - versions "4.9" to "6.1": market-maker lines only, either the vendor's
//   market makers or, for a book that arrives by order or by price level,
//   ten pseudo market makers "MD01" .. "MD10" standing for the first ten
//   price levels ("4.9" prints them in the "U," form).
//
// The per-letter message table calls one virtual operation per depth letter,
// so a class derived from the writer changes one message by overriding one
// operation. Every line is formatted whole and dropped (not cut, not
// counted) when it would not fit a 1,024-byte buffer with its terminating
// zero. Each line sent adds one to the connection's message counter.
//
// The connection supplies the send queue with its message counter and the
// two manager services the walks need (the hooks below). The writer holds no
// reference to records: every call gets the record it works on, which must
// stay unchanged for the call. UI thread only.
#pragma once

#include "twconnect_exe/core/DepthQuoteInformation.h"
#include "twconnect_exe/core/SymbolData.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace tw {

class CDepthLineWriter {
public:
    // Index of the protocol table: 0 "4.9", 1 "5.0", 2 "5.1", 3 "5.2",
    // 4 "6.0", 5 "6.1", 6 "6.2".
    static constexpr int kVersion49 = 0;
    static constexpr int kVersion50 = 1;
    static constexpr int kVersion51 = 2;
    static constexpr int kVersion52 = 3;
    static constexpr int kVersion60 = 4;
    static constexpr int kVersion61 = 5;
    static constexpr int kVersionCurrent = 6;
    // Longest line, line end included (the buffer keeps one byte for a zero).
    static constexpr size_t kMaxLineLength = 1023;
    // Pseudo market makers of the old versions: the first ten price levels.
    static constexpr int kPseudoMakerLevels = 10;

    explicit CDepthLineWriter(int versionIndex);
    virtual ~CDepthLineWriter();
    CDepthLineWriter(const CDepthLineWriter&) = delete;
    CDepthLineWriter& operator=(const CDepthLineWriter&) = delete;

    int GetDepthVersion() const { return m_version; }
    bool IsCurrentDepthVersion() const { return m_version >= kVersionCurrent; }

    // ---- message table ----
    // The table's operation for letter with an order entry; nothing without one.
    void SendDepthMessage(char letter, const CDepthMBOrderQuoteInformation* entry, std::string_view symbol);
    // The same for a price-level entry; letters above 127 are ignored.
    void SendDepthMessageChecked(char letter, const CDepthMBPriceQuoteInformation* entry, std::string_view symbol);

    // The table's operations. Each checks the entry's state (IsComplete,
    // IsRemovable, IsMarketMakerQuote) and sends nothing when it fails or
    // when the entry is not of the kind the line needs.
    virtual void SendNothing(const CDepthQuoteInformation& entry, std::string_view symbol);
    virtual void SendSystemLetter(const CDepthQuoteInformation& entry, std::string_view symbol);
    virtual void SendMarketMakerUpdate(const CDepthQuoteInformation& entry, std::string_view symbol);
    virtual void SendOrderAdd(const CDepthQuoteInformation& entry, std::string_view symbol);
    virtual void SendOrderUpdate(const CDepthQuoteInformation& entry, std::string_view symbol);
    virtual void SendOrderDelete(const CDepthQuoteInformation& entry, std::string_view symbol);
    virtual void SendOrderSummaryLine(const CDepthQuoteInformation& entry, std::string_view symbol);
    virtual void SendOrderAtPrice(const CDepthQuoteInformation& entry, std::string_view symbol);
    virtual void SendPriceLevelSummaryLine(const CDepthQuoteInformation& entry, std::string_view symbol);
    virtual void SendPriceLevelUpdate(const CDepthQuoteInformation& entry, std::string_view symbol);
    virtual void SendPriceLevelDelete(const CDepthQuoteInformation& entry, std::string_view symbol);
    virtual void SendMarketMakerSummaryLine(const CDepthQuoteInformation& entry, std::string_view symbol);
    virtual void SendMarketMakerDelete(const CDepthQuoteInformation& entry, std::string_view symbol);

    // ---- summaries, clears and change walks ----
    // Clear code '0' asks the manager for the price levels again; "6.2"
    // sends the clear lines for '1' (bid), '2' (ask), '3' (both); the old
    // versions send no clear lines and ask for 10 levels on '0'.
    virtual void ClearDepth(char code, const std::string& symbol);
    // The price-level book, best prices first, at most levelCount levels per
    // side (-1: all). A side whose levelCount-th line went out stores that
    // price as its bound. Returns the lines sent. The old versions send
    // nothing and return levelCount.
    virtual int64_t SendPriceLevelSummary(const sSymbolData& record, int32_t levelCount, double& bidBound,
                                          double& askBound);
    // The order book (with a side and a price filter when both are set);
    // returns the entries that passed the filter. The old versions send the
    // market-maker summary and ignore the filters.
    virtual int64_t SendOrderSummary(const sSymbolData& record, char sideFilter, double priceFilter);
    // The lines for the price levels the record's last line touched, kept
    // to the client's window of levelCount levels per side (-1: all); the
    // bounds are the prices at the window's edge, updated as it moves.
    virtual void SendPriceLevelChanges(char letter, const sSymbolData& record, int32_t levelCount,
                                       double& bidBound, double& askBound);
    // The lines for the orders the record's last line touched. May clear the
    // record's order-book-complete marker (a price-level book has no orders
    // to watch; the watcher is told so once).
    virtual void SendOrderChanges(char letter, sSymbolData& record, char sideFilter, double priceFilter);

    // ---- old versions: market-maker lines ----
    virtual int64_t SendMarketDepthLevels(const sSymbolData& record);
    virtual void SendChangedDepthLevels(const sSymbolData& record, char letter);
    virtual void SendMarketMakerPair(char letter, std::string_view symbol, uint8_t exchangeId,
                                     const CDepthQuoteInformation& bid, const CDepthQuoteInformation& ask);
    virtual void SendDepthLevelPair(char letter, std::string_view symbol, std::string_view makerId,
                                    uint8_t exchangeId, const CDepthQuoteInformation& bid,
                                    const CDepthQuoteInformation& ask, bool last);
    // "%.*lf" with trailing zeros removed when precision is not 0 (the point
    // stays); empty when the text does not fit 31 characters.
    std::string FormatDepthPrice(int precision, double price) const;

    // ---- texts of the version ----
    // "HH:MM:SS.ffffff"; an invalid time is empty in "6.2" and
    // "99:99:99.000000" before; "5.0"/"5.1" keep 12 characters, "4.9" 8.
    std::string FormatDepthTime(const CTWTimeSubsecond& time) const;
    // "YYYY-MM-DD"; an invalid date is empty in "6.2", "9999-99-99" before.
    std::string FormatDepthDate(const CTWDate& date) const;

    const CDepthMBOrderQuoteInformation& EmptyOrder() const { return m_emptyOrder; }
    const CDepthMBPriceQuoteInformation& EmptyLevel() const { return m_emptyLevel; }

protected:
    // ---- what the connection supplies ----
    // Appends text (lines whole lines, each with its "\r\n") to the send
    // queue and adds lines to the connection's MessagesSent.
    virtual void QueueDepthText(std::string_view text, int lines) = 0;
    // The connection's not-found answer for a depth symbol.
    virtual void DepthNotFound(const std::string& symbol) = 0;
    // The manager's SendPriceLevels (this client, symbol, levelCount).
    virtual void ResendPriceLevels(const std::string& symbol, int32_t levelCount) = 0;

    // Formats one whole line and queues it; false (nothing queued, nothing
    // counted) when it would be longer than kMaxLineLength.
    template <typename... Args>
    bool EmitLine(int messages, fmt::format_string<Args...> format, Args&&... args)
    {
        fmt::memory_buffer buffer;
        fmt::format_to(std::back_inserter(buffer), format, std::forward<Args>(args)...);
        return Queue(std::string_view(buffer.data(), buffer.size()), messages);
    }
    bool Queue(std::string_view text, int messages);

private:
    using Operation = void (CDepthLineWriter::*)(const CDepthQuoteInformation&, std::string_view);

    bool OrderLine(char letter, const CDepthQuoteInformation& entry, std::string_view symbol);
    bool MakerLine(char letter, const CDepthMBOrderQuoteInformation& entry, std::string_view symbol);
    bool LevelLine(char letter, const CDepthQuoteInformation& entry, std::string_view symbol);
    int64_t SendMakerSummary(const sSymbolData& record);
    void SendChangedMakers(char letter, const sSymbolData& record);

    int m_version;
    std::array<Operation, 256> m_table{};
    CDepthMBOrderQuoteInformation m_emptyOrder{0};
    CDepthMBPriceQuoteInformation m_emptyLevel;
};

} // namespace tw
