// The level 2 store: the depth books of the symbols whose depth a program
// shows, one CL2SymbolRec per symbol, owned here. The market depth program
// fills it; in the watchlist it stays empty and only follows the level 1
// time line ('T'): each line purges the rows depth updates flagged as
// removed and, when the time of day moved on, asks every window showing a
// book to repaint (the paint notice is posted before the purge runs, and
// handled after it, so windows repaint the purged books).
//
// The poster and connection are not owned and must outlive the store.
// UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "client_framework/marketdata/L2SymbolRec.h"

namespace tw::marketdata {

// "HH:MM:SS.ffffff" (exactly 15 characters; the separators are not checked)
// as the number HHMMSSffffff, so a later time of a day is greater. Any other
// length gives 0.
std::int64_t ParseTimeOfDay(std::string_view text);

class CL2DataStore {
public:
    explicit CL2DataStore(IPaintPoster& poster) : m_poster(poster) {}
    CL2DataStore(const CL2DataStore&) = delete;
    CL2DataStore& operator=(const CL2DataStore&) = delete;

    // A level 1 time line "T,YYYYMMDD HH:MM:SS".
    void OnTimestamp(std::string_view line);
    std::int64_t GetLastTimeOfDay() const { return m_lastTimeOfDay; }

    // The book of a symbol, made when absent.
    CL2SymbolRec& FindOrCreate(const std::string& symbol);
    CL2SymbolRec* FindSymbol(std::string_view symbol) const;
    void Remove(std::string_view symbol);
    size_t GetCount() const { return m_records.size(); }

    void SetConnection(IClientConnection* connection) { m_connection = connection; }
    IClientConnection* GetConnection() const { return m_connection; }
    // Market maker id to description.
    std::map<std::string, std::string, std::less<>>& GetDescriptions() { return m_descriptions; }

private:
    IPaintPoster& m_poster;
    std::map<std::string, std::unique_ptr<CL2SymbolRec>, std::less<>> m_records;
    std::map<std::string, std::string, std::less<>> m_descriptions;
    std::int64_t m_lastTimeOfDay = 0;
    IClientConnection* m_connection = nullptr;
};

} // namespace tw::marketdata
