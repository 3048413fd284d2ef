/*
 * Looks up major types by name and flattens major and minor types into plain item records for
 * callers. The list methods copy the fields, so the items stay valid on their own.
 */
#include "zuvu/engine/Category.h"

namespace tw::zuvu {

CMinorType::CMinorType(std::string type, std::string name, std::string authCode, std::string iconId)
    : IconId(std::move(iconId)), AuthCode(std::move(authCode)), Name(std::move(name)), Type(std::move(type))
{
}

CMajorType::CMajorType(std::string type, std::string name, std::string authCode, std::string iconId)
    : IconId(std::move(iconId)), AuthCode(std::move(authCode)), Name(std::move(name)), Type(std::move(type))
{
}

// Appends without clearing and returns the number added: with two items already present and three
// minor types, it returns 3 and leaves five.
int CMajorType::GetMinorItems(std::vector<tagMinorItem>& items) const
{
    for (const auto& m : MinorTypes) {
        items.push_back({m.Type, m.Name, m.AuthCode, m.IconId});
    }
    return static_cast<int>(MinorTypes.size());
}

tagMajorItem CMajorType::ToItem() const
{
    return {Type, Name, AuthCode, IconId};
}

// Returns the first exact, case-sensitive match. The pointer refers to the element inside
// MajorTypes, so it must not be kept across changes to that list.
const CMajorType* CCategory::FindMajorType(const std::string& name) const
{
    for (const auto& m : MajorTypes) {
        if (m.Name == name) {
            return &m;
        }
    }
    return nullptr;
}

bool CCategory::FindMajorType(const std::string& name, CMajorType& out) const
{
    const CMajorType* m = FindMajorType(name);
    if (m == nullptr) {
        return false;
    }
    // Copies the whole type; when nothing is found, out is left untouched.
    out = *m;
    return true;
}

int CCategory::GetMajorItems(std::vector<tagMajorItem>& items) const
{
    for (const auto& m : MajorTypes) {
        items.push_back(m.ToItem());
    }
    return static_cast<int>(MajorTypes.size());
}

} // namespace tw::zuvu
