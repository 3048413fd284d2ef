// CQuoteClientCurrent: one accepted connection of the Level1 port speaking
// the current protocol version "6.2", and the base of every other version
// class (CQuoteClient61 ... CQuoteClient49, each derived from the next newer
// one) and of the Level 2 client classes.
//
// The object builds the update, summary, fundamental, regional and
// correction lines from symbol records with the texts its port's fan-out
// (CLevel1Fanout) shares among the port's clients. The texts are written by
// Level1ValueFormats in the version's formats (the object is its
// ILevel1Formats: a version changes a format by overriding it). Its roles
// are member objects, each with its promise in its own header:
// - Requests() (CClientRequests): the handlers of the request lines
//   (ProcessRequest, called by its CClientManager for every line the socket
//   base splits off; the grammar is Level1Requests') and the news and
//   timestamp switches; the requests a version answers in its own way go to
//   this object's virtual functions.
// - Fields() (CClientFieldSelection): the fields its lines are made of.
// - Output() (CClientOutput): the send queue, its flushes and its bound.
// - TextRegistrations() (CClientTextRegistrations): the watched symbols
//   registered in the port's text cache.
//
// Output: every line is appended to the object's CClientOutput (Output()),
// in order; a line built once for several clients is queued by reference to
// the port's shared copy of its bytes, not copied per client. The queue goes
// to the socket on the manager's Output().Flush() calls, at once when it
// reaches CClientOutput::kPromptBytes, and whenever the socket can take data
// again after a send would have blocked (OnSend). The queue is bounded: a
// client that stops reading is cut off (logged, queue dropped, further lines
// ignored) once more than CClientOutput::kCutOffBytes wait; the manager then
// closes the connection outside of any fan-out (IsCutOff).
//
// Ownership: the manager owns the object from AcceptSocket or ReplaceClient
// on and deletes it only outside the object's own notifications. The object
// owns its statistics (which the socket base counts into), its send queue
// and its registrations in the port's text cache; it releases every
// registration when destroyed. The manager must outlive the object. An
// object without a manager keeps a fan-out object of its own.
//
// UI thread only (the thread of the manager and the socket); no locks.
#pragma once

#include "common/LogMux.h"
#include "common/TWLStreamSocket.h"
#include "common/ClientStats.h"
#include "twconnect_exe/client_services/ClientFieldSelection.h"
#include "twconnect_exe/client_services/ClientOutput.h"
#include "twconnect_exe/client_services/ClientRequests.h"
#include "twconnect_exe/client_services/ClientTextRegistrations.h"
#include "twconnect_exe/client_services/Level1Fanout.h"
#include "twconnect_exe/client_services/Level1Requests.h"
#include "twconnect_exe/client_services/Level1ValueFormats.h"
#include "twconnect_exe/core/FieldTables.h"
#include "twconnect_exe/core/PrefetchLines.h"
#include "twconnect_exe/core/SymbolData.h"
#include "twconnect_exe/core/WatchParams.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace tw {

class CClientManager;
class CLevel1Fanout;
struct FieldTextEntry;

class CQuoteClientCurrent : public CTWLStreamSocket, public ILevel1Formats {
public:
    static constexpr int kReceiveBufferSize = 0xFFFF0;

    // The manager may be null (the object then only formats and queues).
    explicit CQuoteClientCurrent(CClientManager* manager);
    ~CQuoteClientCurrent() override;

    // ---- called by the manager ----
    // One request line (without its line end); the result is not used.
    virtual bool ProcessRequest(std::string_view line);
    // Names the statistics after the program owning the peer's end.
    void IdentifyPeer();
    // The sending side: the send queue, its flushes and its bound.
    CClientOutput& Output() { return m_output; }
    // The socket can take data again: sends what is queued.
    void OnSend(int error) override;
    // Reads a share of what waits per round of the event loop (less once
    // the manager's request time of the round is spent).
    int Receive(void* data, int length, int flags = 0) override;
    // Reads and serves what arrived, counting the time to the manager's round.
    void OnReceive(int error) override;
    // For a connection that is no longer live: drops the queue and its
    // storage, frees the receive buffer and closes the handle (no
    // notification reaches the manager). True when it had storage to free.
    bool ReleaseBuffers();
    const CClientStats& GetStats() const { return m_stats; }
    CClientStats& Stats() { return m_stats; }
    // The handlers of the client's requests and the switches they set.
    CClientRequests& Requests() { return m_requests; }
    // Carries the connection of old over to this object (protocol switch).
    void TakeOver(CQuoteClientCurrent& old);
    // Adds other's BytesSent and BytesReceived to this object's statistics.
    void AddStats(const CQuoteClientCurrent& other);
    // Set once the queue passed its bound; the manager closes the client.
    bool IsCutOff() const { return m_output.IsCutOff(); }
    CClientManager* GetManager() const { return m_manager; }

    // ---- plain lines ----
    // Counts one line and queues the text followed by the line end.
    virtual void SendLine(std::string_view text);
    virtual void SendNotFound(std::string_view symbol);
    virtual void SendDepthNotFound(std::string_view symbol);
    virtual void SendSymbolLimitReached(std::string_view symbol);
    virtual void SendSystemPair(std::string_view first, std::string_view second);
    virtual void SendCurrentUpdateFieldNames();

    // ---- field tables of the version ----
    virtual void SelectUpdateFields(std::string_view list);
    virtual std::string_view GetProtocolVersion() const { return m_version; }
    virtual const CFieldTable& GetUpdateFieldTable() const;
    virtual const CFieldTable& GetFundamentalFieldTable() const;

    // ---- the requests a version answers in its own way (see CClientRequests) ----
    virtual bool ProcessSystemCommand(std::string_view line);
    virtual void SendCurrentProtocol();
    virtual void WatchTradesOnly(std::string_view symbol);
    virtual void RefreshSymbol(std::string_view symbol);
    virtual void SetProtocol(std::string_view version);
    virtual void SendErrorLine(std::string_view line);

    // ---- messages from market data (the manager's fan-out) ----
    // Steps that run before the changed fields of a line are formatted into
    // the symbol's texts (the older versions compute columns of their own).
    virtual void PrepareMarketTexts(sSymbolData& record, FieldTextEntry& entry);
    virtual void PrepareFundamentalTexts(sSymbolData& record, FieldTextEntry& entry);
    virtual void UpdateFundamentalTexts(sSymbolData& record, const CFieldSet& fields);
    // For the changed fields of a vendor line (fields is the record's
    // ChangedFields) a client that formats on demand only marks the texts
    // stale; any other set is formatted at once (both parts alike).
    virtual void UpdateMarketTexts(sSymbolData& record, const CFieldSet& fields);
    // One vendor line for a watcher of its record: the symbol's texts are
    // brought up to the line's changed fields (unless another client of the
    // version did so for this line already), then SendByLetter.
    [[gnu::always_inline]] void OnWatchedLine(sSymbolData& record, char letter)
    {
        if (!AppendBuiltLine(record, letter)) {
            FormatAndSend(record, letter);
        }
    }
    // The update or summary line one watcher of a vendor line's record took
    // for its selection, for the next watchers of the same line: the
    // manager keeps one while it walks the watcher set of a 'U' or 'P'
    // line, so that a watcher of the same selection only queues it (no
    // look-up of the built line, and the line's field list is chosen once
    // for the walk, not per watcher). Valid for that walk only: a watcher
    // that builds or finds another line replaces it.
    class CReadyLine {
    public:
        // For a line of letter 'U' (else 'P'); readsLast: the vendor line is
        // the last of its read, so a watcher with nothing queued is sent
        // the line at once instead of at the read's flush.
        explicit CReadyLine(char letter, bool readsLast = false)
            : m_list(CClientFieldSelection::ListOf(letter)), m_sendAtOnce(readsLast)
        {
        }

    private:
        friend class CQuoteClientCurrent;
        CClientFieldSelection::ListMember m_list;
        bool m_sendAtOnce;
        // kNone: none. Selection numbers count up from 1 and never reach
        // it, nor does 0, a list's mark for a selection not made yet: so a
        // watcher whose list matches m_selection needs no other test.
        static constexpr uint64_t kNone = ~uint64_t{0};
        uint64_t m_selection = kNone;
        // The line's text and shared place (valid while m_selection is not kNone).
        std::string_view m_text;
        CSharedSendBuffer::sPlace* m_place = nullptr;
    };
    // OnWatchedLine for a 'U' or 'P' line (the letter of ready) within a
    // walk over the record's watchers: queues ready when it is of this
    // client's selection, else serves the line as OnWatchedLine does and
    // leaves in ready the line it took (none when it took no built line).
    // kAtOnce: ready was made for the read's last line (the walk is
    // compiled for each case, so the test is not made per watcher).
    template <bool kAtOnce = false>
    [[gnu::always_inline]] void OnWatchedFieldLine(sSymbolData& record, char letter, CReadyLine& ready)
    {
        if ((m_fields.*ready.m_list).selection == ready.m_selection) {
            if (kAtOnce) {
                m_output.SendShared(*this, ready.m_text, *ready.m_place);
            } else {
                m_output.AppendShared(ready.m_text, *ready.m_place);
            }
            return;
        }
        ServeAndNoteReady(record, letter, ready);
    }
    // Asks the processor for what queuing a vendor line reads and writes of
    // the object (its field lists, its send queue, its count of lines), so
    // that the first line of a read does not wait for each in turn.
    void PrefetchLineState() const
    {
        PrefetchLines<true>(&m_fields, sizeof m_fields);
        PrefetchLines<true>(&m_output, sizeof m_output);
        __builtin_prefetch(&m_stats.MessagesSent, 1);
    }
    // Queues the line the vendor line's letter calls for. A 'P' before the
    // symbol's fundamentals sets the record's summary-pending mark; an 'F'
    // sends the deferred summary while the mark is set. The manager clears
    // the mark once the 'F' line has reached every watcher.
    virtual void SendByLetter(sSymbolData& record, char letter);
    virtual void SendPriceLevelChanges(char letter, sSymbolData& record, WatchParams& window);
    virtual void SendOrderChanges(char letter, sSymbolData& record, const WatchParams& filter);
    // The symbol's current state: refreshes the cached texts from every field
    // holding a value and, unless quiet, queues the fundamental and summary
    // lines. Returns the lines queued (0 without a record).
    virtual int SendFullRecord(sSymbolData* record, bool quiet);
    virtual void SendAllRegionals(sSymbolData* record);
    virtual int SendRegionals(const sSymbolData& record, const CRegionalRefs& quotes);
    virtual void SendTradeCorrection(const sSymbolData& record);
    virtual void SendCorrectionLine(const sSymbolData& record, char kind);
    virtual void SendRemovedTradeLine(const sSymbolData& record, char kind);
    virtual void SendDepthMessage(char letter, const CDepthMBOrderQuoteInformation& entry, std::string_view symbol);
    virtual void SendDepthMessageChecked(char letter, const CDepthMBPriceQuoteInformation& entry,
                                         std::string_view symbol);

    // ---- value formats ----
    // text becomes the value followed by ",", or "," for an empty column.
    void FormatFundamentalValue(const CBaseField* field, std::string& text,
                                const sSymbolFundamentalData& part) override;
    void FormatMarketValue(const CBaseField* field, std::string& text, const sSymbolMarketData& part, char* buffer,
                           size_t size) override;
    std::string FormatTime(const CTWTimeSubsecond& time) const override;
    virtual std::string FormatDate(const CTWDate& date) const;

    // ---- the shared text cache ----
    // The fan-out of the manager's port (or the object's own without a manager).
    CLevel1Fanout& Fanout() { return *m_fanout; }
    // The object's registrations in the cache (its watched symbols).
    CClientTextRegistrations& TextRegistrations() { return m_registrations; }

    // ---- kind of client ----
    // A class that changes its categories hands them to Output() in its
    // constructor (the output logs under them).
    virtual sClientLogCategories GetLogCategories() const { return {LOG_L1DATA, LOG_L1ERROR, LOG_L1SYSTEM, LOG_L1REQUEST}; }
    virtual int GetClientKind() const { return 1; }
    virtual std::string_view GetLineEnd() const { return "\n"; }

    // The fields the client's lines are made of (version classes change them through m_fields).
    const CClientFieldSelection& Fields() const { return m_fields; }
    CLogMux& Log() { return m_log; }

protected:
    // Queues the column texts of the ids of list (ids below count) and the
    // line end; counts one line.
    void AppendFields(const std::string* texts, size_t count, const std::vector<uint16_t>& list);
    // Queues the field line when an id of list is in set; returns the lines queued.
    int SendChangedFields(const CFieldSet& set, const std::string* texts, size_t count,
                          const std::vector<uint16_t>& list);
    // The update ('U') or summary ('P') line of list from the entry's market
    // texts when a field of list is in set. Built once per vendor line for
    // all clients of the version with the same selection.
    int SendFieldLine(FieldTextEntry& entry, const sSymbolData& record, const CFieldSet& set, char letter,
                      const std::vector<uint16_t>& list);
    // Whether the market texts of a vendor line's changed fields wait until a
    // line needs them. Versions whose own steps rewrite texts around the
    // formatting (PrepareMarketTexts) format every change at once.
    virtual bool FormatsOnDemand() const { return true; }
    // Formats the stale market texts among the ids of list from the record.
    void FormatStaleTexts(FieldTextEntry& entry, const sSymbolData& record, const std::vector<uint16_t>& list);
    // The same for the fundamental texts.
    void FormatStaleFundamentalTexts(FieldTextEntry& entry, const sSymbolData& record,
                                     const std::vector<uint16_t>& list);
    // For an update or summary line of the record that another client of
    // this version built for the same selection during the current vendor
    // line: queues that text (nothing when the line selects no field it
    // touched) and returns true; false when there is none.
    [[gnu::always_inline]] bool AppendBuiltLine(const sSymbolData& record, char letter)
    {
        const uint64_t selection = SelectionOf(letter);
        if (selection == 0) {
            return false;
        }
        // The entry's texts were brought up to this line's changes when the
        // line was built, and a line was built only for a record with its
        // fundamentals: what SendByLetter would queue is the built text.
        const FieldTextEntry::sBuiltLine* built = m_fanout->FindBuilt(record, selection);
        if (built == nullptr) {
            return false;
        }
        m_output.AppendShared(built->text, built->place);
        return true;
    }
    // OnWatchedLine without a built line to take: brings the texts up to
    // the line's changes and sends by the letter.
    void FormatAndSend(sSymbolData& record, char letter);
    // Queues the correction line of the kind from the record's correction
    // or removed trade, made once per vendor line for the clients of this
    // version; a line too long for the protocol is not sent.
    void SendCorrectionOf(const sSymbolData& record, const CTradeCorrectionData& correction, char kind);
    // Whether the line selects a field the vendor line touched (set); the
    // "4.9" class adds its computed trade time.
    virtual bool ListTouched(const CFieldSet& set, const std::vector<uint16_t>& list) const;
    // The symbol's cache entry for this version, made when missing.
    FieldTextEntry& TextsOf(const sSymbolData& record);
    // UpdateMarketTexts on the record's entry found already.
    void UpdateMarketTextsOf(FieldTextEntry& entry, sSymbolData& record, const CFieldSet& fields);
    // Builds the connection's replacement: moves the cached texts, queues
    // the protocol answer on it and hands it to the manager.
    void BuildReplacement(std::unique_ptr<CQuoteClientCurrent> replacement);
    bool IsInitialProtocol() const { return GetProtocolVersion() == "4.9"; }
    // Index of the text in the protocol table, -1 when it is none of its entries.
    static int ProtocolIndex(std::string_view version);

    CClientManager* m_manager;
    // The version text; each version class's constructor sets its own.
    std::string_view m_version = "6.2";
    CClientFieldSelection m_fields;
    CClientStats m_stats;
    CLogMux m_log;

private:
    static int32_t NextClientId();
    // OnWatchedLine with a ready line of another selection (or none).
    void ServeAndNoteReady(sSymbolData& record, char letter, CReadyLine& ready);

    // The number of the update ('U') or summary ('P') line's selection in
    // the fan-out (made when first needed); 0 for any other letter.
    [[gnu::always_inline]] uint64_t SelectionOf(char letter)
    {
        CClientFieldSelection::sFieldList* list =
            letter == 'U' ? &m_fields.Update() : letter == 'P' ? &m_fields.Summary() : nullptr;
        return list == nullptr ? 0 : SelectionOf(*list);
    }
    uint64_t SelectionOf(CClientFieldSelection::sFieldList& list)
    {
        return list.selection != 0 ? list.selection : MakeSelection(list);
    }
    uint64_t MakeSelection(CClientFieldSelection::sFieldList& list);

    // Whether the object is of this class itself, so that no version
    // overrides its value formats: the stale texts are then written without
    // a virtual call per field. -1: not known yet (the dynamic type is
    // final only after construction).
    bool UsesOwnFormats()
    {
        if (m_ownFormats < 0) {
            m_ownFormats = typeid(*this) == typeid(CQuoteClientCurrent) ? 1 : 0;
        }
        return m_ownFormats != 0;
    }
    int8_t m_ownFormats = -1;
    int32_t m_objectId;
    CClientOutput m_output{*this, m_stats, m_log};
    CClientRequests m_requests{*this};
    // The watched symbols registered in the cache, and the entry TextsOf found last.
    CClientTextRegistrations m_registrations{this};
    std::unique_ptr<CLevel1Fanout> m_ownFanout;       // only without a manager
    CLevel1Fanout* m_fanout = nullptr;                // the manager's or m_ownFanout
};

} // namespace tw
