// CRequestBudget: the share of a round of the main loop that a port's
// clients' requests may take. The clients count the time their requests
// took (Count); once the round's share is spent they read their further
// input a small piece at a time (Spent), so that a burst of requests
// (thousands of watches at once) is spread over rounds instead of holding up
// the vendor's lines and the other clients. The manager starts each round
// afresh (NewRound).
//
// UI thread only, like its manager; no locks.
#pragma once

#include <chrono>

namespace tw {

class CRequestBudget {
public:
    static constexpr std::chrono::microseconds kPerRound{1000};

    bool Spent() const { return m_spent >= kPerRound; }
    void Count(std::chrono::steady_clock::duration spent) { m_spent += spent; }
    void NewRound() { m_spent = {}; }

private:
    std::chrono::steady_clock::duration m_spent{};
};

} // namespace tw
