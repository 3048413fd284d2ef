// CLiveNews: the headlines the quote feed has sent as live news lines, kept
// so that the news server can answer for their stories as for any other:
// the story opens with its headline. The newest kMaxKept are kept; an
// older story id is unknown again. Single-threaded, like the simulator's
// event loop, which both servers run on.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>

namespace tw::vsim {

class CLiveNews {
public:
    static constexpr size_t kMaxKept = 10000;

    struct sStory {
        std::string symbol;
        std::string company;
        std::string headline;
    };

    void Add(const std::string& id, sStory story);
    // Null when the id was never sent, or was sent too long ago.
    const sStory* Find(const std::string& id) const;

private:
    std::unordered_map<std::string, sStory> m_stories;
    std::deque<std::string> m_order;
};

} // namespace tw::vsim
