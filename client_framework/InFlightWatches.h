// The watches a program sent on Level1 that twconnect has not answered yet,
// in the order they were sent. A symbol sent twice is held twice (both
// count against the symbol limit), and its answer removes every copy.
// Adding a watch and removing a symbol's watches cost O(1) on average, so a
// chain of thousands of options all answered costs no more than their lines.
#pragma once

#include <cstddef>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

namespace tw {

class CInFlightWatches {
public:
    void Add(const std::string& symbol)
    {
        m_order.push_back(symbol);
        m_bySymbol[symbol].push_back(std::prev(m_order.end()));
    }

    // Removes every watch of symbol (none is fine).
    void EraseAll(const std::string& symbol)
    {
        const auto found = m_bySymbol.find(symbol);
        if (found == m_bySymbol.end()) {
            return;
        }
        for (const auto& at : found->second) {
            m_order.erase(at);
        }
        m_bySymbol.erase(found);
    }

    // Forgets every watch (their connection is gone).
    void Clear()
    {
        m_order.clear();
        m_bySymbol.clear();
    }

    size_t Size() const { return m_order.size(); }
    bool Empty() const { return m_order.empty(); }

    // The watches in the order they were sent.
    std::vector<std::string> InOrder() const { return {m_order.begin(), m_order.end()}; }

private:
    std::list<std::string> m_order;
    std::unordered_map<std::string, std::vector<std::list<std::string>::iterator>> m_bySymbol;
};

} // namespace tw
