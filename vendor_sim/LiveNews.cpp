/*
 * Keeps stories by id and drops the oldest first; the map and the order queue hold the same ids.
 */
#include "vendor_sim/LiveNews.h"

namespace tw::vsim {

void CLiveNews::Add(const std::string& id, sStory story)
{
    // An id added again gets the new story but keeps its old place in line.
    if (m_stories.insert_or_assign(id, std::move(story)).second) {
        m_order.push_back(id);
    }
    while (m_order.size() > kMaxKept) {
        m_stories.erase(m_order.front());
        m_order.pop_front();
    }
}

const CLiveNews::sStory* CLiveNews::Find(const std::string& id) const
{
    const auto found = m_stories.find(id);
    return found == m_stories.end() ? nullptr : &found->second;
}

} // namespace tw::vsim
