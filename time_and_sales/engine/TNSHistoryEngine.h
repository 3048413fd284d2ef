// CTNSHistoryEngine: the time and sales data path without sockets or
// windows. It builds the history request line from the store's request
// fields, turns the Lookup port's reply lines into records, finishes a
// reply (queued live lines, the news switch, the headline request),
// attaches headlines to records, and keeps the list current from the
// Level1 port: a trade or quote adds a tick row, or extends or opens the
// newest minute or daily bar.
//
// The frame feeds it lines and it answers through the sender:
//   SendHistoryRequest()   the request line of the store's kind, on Lookup
//   OnHistoryReply(line)   each Lookup line starting "Loo"
//   AddHeadline(line)      each Lookup line starting "LN," (and news lines)
//   OnLevel1Update(line)   each 'Q', 'P' and 'F' line of the Level1 port
//                          (the shared live step, CHistoryLiveStep)
//
// One request is in flight at a time (CHistoryReplyGate): an earlier
// reply's lines are dropped instead of entering the new store or ending its
// reply. Level1 lines of any symbol but the loaded one are
// dropped. Until the reply ends, live lines wait in a bounded queue (oldest
// dropped first, logged once) that every request empties. Every line is
// checked for its field count before a field is read.
//
// The store, the name sources and the settings reader outlive the engine.
// UI thread only.
#pragma once

#include "client_framework/HistoryLiveStep.h"
#include "time_and_sales/engine/TNSHistRequest.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// What the request and reply code reads of the settings and the view.
struct sTNSRequestSettings {
    std::vector<std::string> filterChecked; // the time-of-day filter, one entry per data type
    bool labelAtBeginning = true;           // bars stamped at their start
};

// Names of market centers and trade-condition codes (0-255).
struct sTNSNameSources {
    std::function<std::string(int)> market;
    std::function<std::string(int)> condition;
};

enum class TNSChannel { kLookup, kLevel1 };

class CTNSHistoryEngine : public CHistoryLiveStep {
public:
    static constexpr int kMaxDatapoints = 5000000;
    // Field counts below which a line is dropped unread.
    static constexpr size_t kTickRowFields = 14;
    static constexpr size_t kBarRowFields = 9;
    static constexpr size_t kHeadlineFields = 7;
    static constexpr size_t kLevel1Fields = 25;

    using SettingsReader = std::function<sTNSRequestSettings()>;
    using ChannelSender = std::function<bool(TNSChannel channel, const std::string& text)>;

    CTNSHistoryEngine(CTNSHistRequest& store, sTNSNameSources names, SettingsReader settings, ChannelSender send,
                      size_t pendingLimit = kMaxPendingLines);
    CTNSHistoryEngine(const CTNSHistoryEngine&) = delete;
    CTNSHistoryEngine& operator=(const CTNSHistoryEngine&) = delete;

    // The request line of the store's kind, byte-exact with "\n"; empty for
    // a kind outside 0-9. A filter list without the kind's entry counts as
    // unchecked.
    static std::string BuildHistoryRequest(CTNSHistRequest& store, const sTNSRequestSettings& settings);

    // Marks the reply open, empties the queue and sends the line (or keeps
    // it until the reply in flight has ended); counted as outstanding only
    // when it went out. False when nothing was sent or kept.
    bool SendHistoryRequest();

    void AddHeadline(std::string_view line);
protected:
    void StoreReplyRow(const Fields& fields) override;
    bool QueuedLineIsNew(const Fields& fields, const sTICK& newest) override;
    // The headline request and the news switch.
    void OnReplyEnded(const sTICK& newest) override;

    // The program's own live rows: which lines make a trade or quote row,
    // how a minute or daily bar grows.
    bool LiveReplyCompleteUnlocked() override { return m_store.replyComplete; }
    int LiveRequestKindUnlocked() override { return m_store.requestKind; }
    void OnFundamentalLine(const CHistoryLiveLine& line) override;
    void AddLiveTick(const CHistoryLiveLine& line) override;
    void UpdateLiveBar(const CHistoryLiveLine& line) override;
    void UpdateLiveDailyBar(const CHistoryLiveLine& line) override;

private:
    // A reply row is read first and then, under one take of the store's
    // lock, noted (NoteReplyRowUnlocked) and stored.
    void StoreTickRow(const Fields& f, int kind);
    void StoreBarRow(const Fields& f, int kind);
    // What any reply row does to the request under the store's lock: the
    // price format from the first price, the news switch from the kind;
    // returns whether extended-hours trades are shown.
    bool NoteReplyRowUnlocked(std::string_view price, int kind);
    std::string Conditions(std::string_view hex) { return ConditionsText(hex).text; }
    std::string Market(std::string_view id) { return MarketText(id).text; }
    sKeptText& ConditionsText(std::string_view hex);
    sKeptText& MarketText(std::string_view id);
    sKeptText& BasisText(std::string_view basis);

    // Names made from short raw fields (a market id, a condition code),
    // kept by the raw text: a reply repeats a few of them on every row, so
    // a row costs one compare instead of a name lookup and a string built.
    // A name the maker reports as incomplete (a name table not loaded yet)
    // is not kept and is made again next time.
    // The names are kept with their ids in the store, so a reply row looks
    // up none of its texts.
    class CRawNames {
    public:
        // The name kept for raw; null when none is (then Get makes it).
        // Inline: Get asks it first, for three names of every reply row.
        sKeptText* Find(std::string_view raw)
        {
            if (raw.size() > sizeof(uint64_t)) {
                return nullptr;
            }
            const uint64_t key = KeyOf(raw);
            sSlot& slot = SlotOf(key, raw.size());
            return slot.used && slot.key == key && slot.length == raw.size() ? &slot.name : nullptr;
        }
        // make(raw, complete) returns the name and sets complete.
        template <typename Make>
        sKeptText& Get(std::string_view raw, Make&& make);
        void Clear();

    private:
        static constexpr size_t kSlots = 64;
        struct sSlot {
            uint64_t key = 0;
            uint8_t length = 0;
            bool used = false;
            sKeptText name;
        };
        // A raw text of up to eight bytes as a number (with its length it
        // tells every such text apart).
        static uint64_t KeyOf(std::string_view raw)
        {
            uint64_t key = 0;
            for (size_t i = 0; i < raw.size(); ++i) {
                key |= uint64_t{static_cast<unsigned char>(raw[i])} << (8 * i);
            }
            return key;
        }
        sSlot& SlotOf(uint64_t key, size_t length)
        {
            return m_slots[((key * 0x9E3779B97F4A7C15ull) >> 58 ^ length) % kSlots];
        }
        std::array<sSlot, kSlots> m_slots;
        sKeptText m_uncached;
    };

    CTNSHistRequest& m_store;
    sTNSNameSources m_names;
    SettingsReader m_settings;
    ChannelSender m_send;
    CRawNames m_marketNames;
    CRawNames m_conditionNames;
    CRawNames m_basisTexts;
    sTICK m_row; // the reply row being read, reused so a row allocates nothing
};

} // namespace tw
