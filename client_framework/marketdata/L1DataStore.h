// The level 1 data store: the one place in a display program where the
// latest level 1 values of every watched symbol live. One record per base
// symbol (the text before a row symbol's "--"); the regional rows of a
// symbol live inside its record.
//
// Windows register on row symbols; the store sends the watch ("w") and
// unwatch ("r") lines through the connection it is given, decodes 'Q', 'P',
// 'F' and 'R' lines into the records and posts a paint notice (record kind,
// symbol hash) to every window registered on a changed symbol. Windows then
// copy what they need out of the store. A line for a symbol no window
// watches is dropped (one log line per run of such lines): only Watch makes
// a record.
//
// Thread: the UI thread only (the frame's line step feeds it, windows read
// it); the store has no lock. Owner: the program's frame, which registers
// it with the framework (CKorvexMainFrame::RegisterMarketData). The store
// owns its records; it owns neither the connection, the poster nor the
// reference names, which must outlive it (or be replaced first).
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client_framework/marketdata/ClientConnection.h"
#include "client_framework/marketdata/FieldDecoder.h"
#include "client_framework/marketdata/L1Records.h"
#include "client_framework/marketdata/ReferenceNames.h"

namespace tw::marketdata {

// Delivers the paint notice ("TWDOCS PAINT MSG": wParam the record kind,
// lParam the symbol hash) to a window. Posting, never sending: the window
// handles it later, outside the store's call. (A program that must apply
// every line in turn may read the record inside the call; it then neither
// watches nor unwatches there.)
class IPaintPoster {
public:
    virtual ~IPaintPoster() = default;
    virtual void PostPaint(WindowHandle window, int kind, std::uint32_t hash) = 0;
};

// The part every per-symbol record shares.
class CSymbolRec {
public:
    CSymbolRec(int kind, std::string symbol);
    virtual ~CSymbolRec() = default;
    CSymbolRec(const CSymbolRec&) = delete;
    CSymbolRec& operator=(const CSymbolRec&) = delete;

    int GetKind() const { return m_kind; }
    std::uint32_t GetHash() const { return m_hash; }
    const std::string& GetSymbol() const { return m_symbol; }
    const std::vector<WindowHandle>& GetWindows() const { return m_windows; }

    // Appends the handle, duplicates included.
    void AddWindow(WindowHandle window);
    // Removes every occurrence; returns the number of handles left.
    int RemoveWindow(WindowHandle window);

private:
    int m_kind;
    std::uint32_t m_hash;
    std::string m_symbol;
    std::vector<WindowHandle> m_windows;
};

class CL1SymbolRec : public CSymbolRec {
public:
    CL1SymbolRec(std::string symbol, int timeAndSalesDepth);

    bool FundamentalsReceived() const { return m_fundamentalsReceived; }
    bool QuoteReceived() const { return m_quoteReceived; }
    // The quote and the fundamentals are held only once a line (or
    // SetQuoteData) brought them: a symbol watched but never quoted, such as
    // one row of a chain of thousands of options, costs a few hundred bytes
    // instead of some three kilobytes. Until then each reads as the shared
    // blank record (so a reference taken before the first line keeps
    // reading blank values: read again after a notice).
    const sQuoteData& GetQuote() const { return m_quote ? *m_quote : BlankQuote(); }
    const sFundamentalData& GetFundamentals() const { return m_fundamentals ? *m_fundamentals : BlankFundamentals(); }
    const std::vector<sRegQuoteData>& GetRegionalRows() const { return m_regional; }
    const std::list<sTimeAndSalesRec>& GetTimeAndSales() const { return m_timeAndSales; }
    // The comma fields of the last 'Q', 'P' or 'F' line decoded into the
    // record, as received (field 0 the line's letter, field 1 the symbol;
    // a comma ending the line ends its last field), kept only while the
    // store keeps line fields. A field past the count reads empty.
    size_t GetLineFieldCount() const { return m_lineFieldEnds.size(); }
    std::string_view GetLineField(size_t index) const
    {
        if (index >= m_lineFieldEnds.size()) {
            return {};
        }
        const size_t begin = index == 0 ? 0 : m_lineFieldEnds[index - 1] + 1;
        return std::string_view(m_line).substr(begin, m_lineFieldEnds[index] - begin);
    }

    // Plain row symbol: copies the quote. Regional row symbol: a blank quote
    // with the regional row's Bid, Ask, sizes, extra text and display codes;
    // out is left alone when there is no such regional row.
    void GetQuoteData(sQuoteData& out, std::string_view rowSymbol) const;
    // The quote GetQuoteData gives, without a copy for a plain row symbol:
    // the record's own quote in place; for a regional row symbol, room
    // (left alone when there is no such regional row).
    const sQuoteData& QuoteFor(std::string_view rowSymbol, sQuoteData& room) const;

private:
    friend class CL1DataStore;

    void SetQuote(const sQuoteData& quote, IPaintPoster& poster);
    // After the quote changed in place: keeps the trade a line reported and
    // posts the notice.
    void QuoteChanged(IPaintPoster& poster);
    void AddRegionalWindow(WindowHandle window, const std::string& rowSymbol);
    void NotifyRegionalRow(const std::string& rowSymbol, IPaintPoster& poster) const;
    void PostToWindows(IPaintPoster& poster) const;
    void KeepLineFields(std::string_view line);
    // The record's own quote and fundamentals, made blank on first use.
    sQuoteData& Quote();
    sFundamentalData& Fundamentals();
    static const sQuoteData& BlankQuote();
    static const sFundamentalData& BlankFundamentals();

    std::vector<sRegQuoteData> m_regional;
    std::string m_line;                // the last line's text, when kept
    std::string m_lastQuoteLine;       // the last 'Q' or 'P' line, while fields are passed over
    std::vector<size_t> m_lineFieldEnds; // where each of its fields ends
    std::list<sTimeAndSalesRec> m_timeAndSales;
    bool m_fundamentalsReceived = false;
    bool m_quoteReceived = false;
    std::unique_ptr<sFundamentalData> m_fundamentals; // null: none received
    std::unique_ptr<sQuoteData> m_quote;              // null: none received or set
    int m_timeAndSalesDepth;
    bool m_watchLineSent = false; // "w" went out whole for this record
};

class CL1DataStore {
public:
    CL1DataStore(IPaintPoster& poster, const IReferenceNames& names);
    CL1DataStore(const CL1DataStore&) = delete;
    CL1DataStore& operator=(const CL1DataStore&) = delete;

    // The Level1 connection, set when the connection manager's greeting
    // arrives (null clears it). Records watched before it was set get their
    // "w" line now, each once.
    void SetConnection(IClientConnection* connection);
    IClientConnection* GetConnection() const { return m_connection; }
    // The connection went: it is cleared, and every record counts as never
    // sent, so the next SetConnection watches each again.
    void OnConnectionLost();
    void SetReferenceNames(const IReferenceNames& names) { m_names = &names; }
    const IReferenceNames& GetReferenceNames() const { return *m_names; }
    // Trades kept by records created from now on (the watchlist keeps none).
    void SetTimeAndSalesDepth(int depth) { m_timeAndSalesDepth = depth; }
    // The update fields the program selected ("S,SELECT UPDATE FIELDS," and
    // the names joined by ","): field k of a 'Q' or 'P' line decodes as the
    // k-th name. A name the store does not know is skipped. Without it the
    // lines carry the watchlist's fields (kWatchlistUpdateFields).
    void SetUpdateFieldNames(std::string_view names);
    // The entries of the full quote table (QuoteFieldDescriptors) whose
    // record fields a reader of this store needs; the other fields of a 'Q'
    // or 'P' line are passed over, not converted, and keep the values they
    // had. Empty (the default): every field. The fields the store itself
    // relies on are always read (the symbol, the tick, the change and its
    // percentage, the trade prices that mark a symbol not found and the
    // market centers). A field that becomes needed is decoded at once from
    // each record's last quote line, and the record's windows are told, so
    // that it never shows a value older than the others.
    void SetQuoteFieldsRead(std::vector<bool> read);
    // Records keep the fields of their last line as received
    // (CL1SymbolRec::GetLineField), for a program that shows the feed's
    // own texts.
    void SetKeepLineFields(bool keep) { m_keepLineFields = keep; }
    // Forgets every record and registration without sending a line (the
    // program has ended every watch with one line of its own).
    void ForgetAll() { m_records.clear(); }

    CL1SymbolRec* FindSymbol(std::string_view rowSymbol) const;
    // Registers the window. A symbol that cannot travel in a line (see
    // IsSendableSymbol) is refused with a log line: false, nothing stored.
    bool Watch(std::string_view rowSymbol, WindowHandle window);
    void Unwatch(std::string_view rowSymbol, WindowHandle window);
    bool GetQuoteData(std::string_view rowSymbol, sQuoteData& out) const;
    // The regional row symbols of a plain held symbol, from its Available
    // Regions names; false for a regional row symbol or a symbol not held.
    bool GetRegionalRows(std::string_view rowSymbol, std::vector<std::string>& out) const;
    void SetQuoteData(const sQuoteData& quote);
    void SetRegionalData(sRegQuoteData element);

    void OnUpdate(std::string_view line);
    void OnSummary(std::string_view line);
    void OnFundamental(std::string_view line);
    void OnRegional(std::string_view line);

    size_t GetCount() const { return m_records.size(); }
    // Lines decoded into a record, and lines dropped for symbols no window
    // watches, since the store was made.
    std::uint64_t GetDecodedLineCount() const { return m_decodedLines; }
    std::uint64_t GetDroppedLineCount() const { return m_droppedLines; }

private:
    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // The record of the line's symbol; null when none holds it, and the line
    // is counted as dropped (logged once per run of dropped lines).
    CL1SymbolRec* WatchedRecord(std::string_view symbol);
    void DecodeQuoteLine(std::string_view line, bool summary);
    // The quote table in use (the selected one, or the full one).
    std::vector<QuoteFieldDescriptor> TableInUse() const;
    // The table in use with the fields that read selects (all when read is
    // empty) and every other field passed over (type 7).
    std::vector<QuoteFieldDescriptor> ReadTable(const std::vector<bool>& read) const;
    // The plan and the market center entries of ReadTable(m_fieldsRead),
    // from one build of that table.
    void UseFieldsRead();
    static constexpr int kCenterFields = 3;
    using CenterEntries = std::array<int, kCenterFields>;
    // Where table reads each market center (last, extended, most recent
    // trade); -1 where it does not.
    static CenterEntries FindCenters(const std::vector<QuoteFieldDescriptor>& table);
    // A market center arrives as its id and is shown by its short name: the
    // centers at entries the line carried (reached) are named.
    void NameCenters(sQuoteData& quote, const CenterEntries& entries, int carried) const;
    // True when entry k of the full quote table is read.
    static bool IsStoreField(int k);
    CL1SymbolRec& FindOrCreate(const std::string& symbol);
    bool SendWatchLine(CL1SymbolRec& record);
    void ResendAllWatchLines();

    std::unordered_map<std::string, std::unique_ptr<CL1SymbolRec>, StringHash, std::equal_to<>> m_records;
    std::vector<QuoteFieldDescriptor> m_quoteTable; // empty: the watchlist's table
    QuoteFieldPlan m_quotePlan;                      // the plan in use when m_ownPlan
    bool m_ownPlan = false;                          // a table was selected or fields are passed over
    std::vector<bool> m_fieldsRead;                  // empty: every field
    CenterEntries m_centerEntries = {-1, -1, -1}; // in the plan in use
    IPaintPoster& m_poster;
    const IReferenceNames* m_names;
    IClientConnection* m_connection = nullptr;
    int m_timeAndSalesDepth = 0;
    std::uint64_t m_decodedLines = 0;
    std::uint64_t m_droppedLines = 0;
    bool m_dropLogged = false;
    bool m_keepLineFields = false;
};

} // namespace tw::marketdata
