// The alerts of one watchlist document. An alert ties a condition to one
// row symbol: a value alert compares one numeric quote field with a
// threshold, a news alert waits for a headline naming the symbol. A met
// condition fires the alert once: it disarms itself and the window shows the
// fired-alert notice; a reset (from the notice or the dialogs) arms it again.
//
// Two stores of the same shape: the live alerts in force, and a working copy
// that the alerts dialog edits and that is copied back only on OK. An alert
// is named by its symbol and its index in that symbol's list (insertion
// order; indexes close up when one is removed). Symbols are kept in sorted
// order, so the "Alerts" value of a watchlist file comes out the same for
// the same alerts.
//
// The map reads the document's column map and news column through
// IAlertsDocument, and reaches the window through IAlertsWindow; both must
// outlive it (the window may be absent: alerts then fire without a notice).
// UI thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tw::watchlist {

class CColumnMap;
class CAlertsMap;

// What a fired alert hands to the window: the values the notice shows and
// needs for a reset, as a record (a "," inside the sound file path cannot
// shift them).
struct sFiredAlert {
    std::string operationText; // empty for a news alert
    std::string symbol;
    double value = 0.0;
    double last = 0.0;
    double bid = 0.0;
    double ask = 0.0;
    double threshold = 0.0;
    std::string fieldName; // "Zuvu" for a news alert
    int soundKind = 0;
    bool repeatSound = false;
    std::string soundFile;
    int index = 0;
    // Thresholds of the symbol's other alerts on the same field (negative
    // ones included); the reset dialog refuses them as new values.
    std::vector<double> otherThresholds;

    // The comma text of the 13 values, for the log.
    std::string FormatText() const;
};

// A reset asked for from the notice: which alert, and its new threshold.
struct sAlertReset {
    std::string symbol;
    int index = 0;
    double threshold = 0.0;
    // "symbol,index,threshold", for the log.
    std::string FormatText() const;
};

// The choices the alert dialogs offer: numeric fields (their FieldIndex and
// name, then "Zuvu"), and the watchlist's symbols.
struct sAlertChoices {
    std::vector<int> fieldNumbers;
    std::vector<std::string> fieldNames;
    std::vector<std::string> symbols;
};

class IAlertsDocument {
public:
    virtual ~IAlertsDocument() = default;
    virtual const CColumnMap& GetAlertColumns() const = 0;
    // The catalogue index of the news ("Zuvu") column: the FieldIndex of a
    // news alert.
    virtual int GetZuvuColumnIndex() const = 0;
    virtual sAlertChoices GetAlertChoices() const = 0;
};

class IAlertsWindow {
public:
    virtual ~IAlertsWindow() = default;
    // A value alert fired: queue the notice (handled after the current
    // repaint, never inside it).
    virtual void PostAlertFired(const sFiredAlert& alert) = 0;
    // A news alert fired: show the notice now, modally; returns when it closed.
    virtual void ShowAlertNotice(const sFiredAlert& alert) = 0;
    // Runs the alerts dialog over the map's working copy; true on OK.
    virtual bool RunAlertsDialog(CAlertsMap& alerts, const sAlertChoices& choices) = 0;
};

class CAlertsMap {
public:
    enum Which { kLive = 0, kWorking = 1 };
    enum Operation { kEqual = 0, kGreater = 1, kGreaterOrEqual = 2, kLess = 3, kLessOrEqual = 4 };

    struct A_INFO {
        int Enabled = 0;
        int SkipZeroValues = 0;
        int RepeatSound = 0;
        double Threshold = 0.0;
        int FieldIndex = 0;
        int Operation = 0;
        int SoundKind = 0; // 0 none, 1 the default sound, 2 SoundFile
        std::string SoundFile;
        bool operator==(const A_INFO&) const = default;
    };
    using AlertList = std::vector<A_INFO>;
    using Store = std::map<std::string, AlertList, std::less<>>;

    explicit CAlertsMap(const IAlertsDocument& document) : m_document(&document) {}
    CAlertsMap(const CAlertsMap&) = delete;
    CAlertsMap& operator=(const CAlertsMap&) = delete;

    void SetWindow(IAlertsWindow* window) { m_window = window; }

    // Appends an alert, unless the symbol has one equal in field, operation,
    // skip-zero flag and threshold: that one only takes the enabled flag.
    void AddAlert(const std::string& symbol, int enabled, int fieldIndex, int operation, double threshold,
                  int skipZeroValues, int soundKind, int repeatSound, const std::string& soundFile, Which which);
    void AddAlert(const std::string& symbol, const A_INFO& alert, Which which);
    void RemoveAlert(std::string_view symbol, int index, Which which);
    void RemoveSymbolAlerts(std::string_view symbol);
    void ClearAlerts(Which which);
    // Replaces target's content by the other store's alerts, added one by one.
    void CopyAlerts(Which target);
    int GetAlertCount(std::string_view symbol, Which which) const;
    // The symbol's alerts in one look-up; null when it has none.
    const AlertList* FindAlerts(std::string_view symbol, Which which) const;
    // Null when the symbol or index does not exist.
    const A_INFO* GetAlert(std::string_view symbol, int index, Which which) const;
    const Store& GetStore(Which which) const { return which == kLive ? m_live : m_working; }
    // The enabled flag of a working-copy alert.
    void SetEnabled(std::string_view symbol, int index, int value);
    // Every working-copy alert enabled.
    void EnableAll();

    // "equal to" .. "less than or equal to"; empty for other codes.
    static std::string GetOperationText(int operation);

    // Tests one live alert with the field's value; fires it (disarms it and
    // posts the notice) when the condition holds. True when it fired.
    bool EvaluateAlert(std::string_view symbol, int index, double value, double last, double bid, double ask);
    // Fires the enabled news alerts of the symbols, each followed by ",".
    void FireZuvuAlerts(std::string_view symbols);
    // Arms an alert again with a new threshold; false when it does not exist.
    bool ResetAlert(std::string_view symbol, int index, double threshold);
    bool ResetAlert(const sAlertReset& reset) { return ResetAlert(reset.symbol, reset.index, reset.threshold); }
    // The reset text "symbol,index,value"; the symbol goes to symbolOut in
    // every case.
    bool ResetAlert(std::string_view text, std::string& symbolOut);

    // Runs the alerts dialog over a working copy; the live alerts change
    // only on OK (true).
    bool EditAlerts();

    // The "Alerts" value of a watchlist file, and its reader (which adds to
    // the live alerts; records it cannot understand are skipped).
    std::string GetAlertsText() const;
    void LoadAlertsText(std::string_view text);

private:
    Store& Get(Which which) { return which == kLive ? m_live : m_working; }
    void Fire(const std::string& symbol, int index, double value, double last, double bid, double ask);

    const IAlertsDocument* m_document;
    IAlertsWindow* m_window = nullptr;
    Store m_live;
    Store m_working;
};

} // namespace tw::watchlist
