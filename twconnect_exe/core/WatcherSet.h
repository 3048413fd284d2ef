// CWatcherSet: the watchers of one symbol in one watch map of a client
// manager, each client once with its WatchParams. The fan-out walks a set
// for every vendor line, so the entries sit in one contiguous array
// (ordered by client address) rather than in separately allocated nodes.
//
// Interface of an ordered map from client to WatchParams, as far as the
// managers use one: find, count, erase, operator[], iteration over
// (client, params) pairs in client order. Adding or removing a client
// invalidates iterators and references into the set, so a caller that may
// change the set while walking it copies the clients first. The clients
// are not owned.
//
// UI thread only, like the managers; no locks.
#pragma once

#include "twconnect_exe/core/WatchParams.h"

#include <algorithm>
#include <functional>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace tw {

class CQuoteClientCurrent;

class CWatcherSet {
public:
    using value_type = std::pair<CQuoteClientCurrent*, WatchParams>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    CWatcherSet() = default;
    CWatcherSet(std::initializer_list<value_type> entries)
    {
        for (const value_type& entry : entries) {
            (*this)[entry.first] = entry.second;
        }
    }

    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    iterator find(CQuoteClientCurrent* client)
    {
        const iterator it = LowerBound(client);
        return it != m_entries.end() && it->first == client ? it : m_entries.end();
    }
    const_iterator find(CQuoteClientCurrent* client) const
    {
        return const_cast<CWatcherSet*>(this)->find(client);
    }
    size_t count(CQuoteClientCurrent* client) const { return find(client) != end() ? 1 : 0; }

    // The client's parameters, added with defaults when it is not there.
    WatchParams& operator[](CQuoteClientCurrent* client)
    {
        iterator it = LowerBound(client);
        if (it == m_entries.end() || it->first != client) {
            it = m_entries.insert(it, value_type(client, WatchParams{}));
        }
        return it->second;
    }
    // 1 when the client was there (it is removed), else 0.
    size_t erase(CQuoteClientCurrent* client)
    {
        const iterator it = find(client);
        if (it == m_entries.end()) {
            return 0;
        }
        m_entries.erase(it);
        return 1;
    }

private:
    iterator LowerBound(CQuoteClientCurrent* client)
    {
        return std::lower_bound(m_entries.begin(), m_entries.end(), client,
                                [](const value_type& entry, CQuoteClientCurrent* key) {
                                    return std::less<CQuoteClientCurrent*>()(entry.first, key);
                                });
    }

    std::vector<value_type> m_entries;
};

} // namespace tw
