// The news configuration's source tree: categories holding major types,
// major types holding minor types. Every type carries its source code
// (Type), display name, authorisation code and icon id.
#pragma once

#include <string>
#include <vector>

namespace tw::zuvu {

struct tagMajorItem {
    std::string Type;
    std::string Name;
    std::string AuthCode;
    std::string IconId;
};

struct tagMinorItem {
    std::string Type;
    std::string Name;
    std::string AuthCode;
    std::string IconId;
};

class CMinorType {
public:
    CMinorType(std::string type, std::string name, std::string authCode, std::string iconId);
    virtual ~CMinorType() = default;
    CMinorType(const CMinorType&) = default;
    CMinorType& operator=(const CMinorType&) = default;

    std::string IconId;
    std::string AuthCode;
    std::string Name;
    std::string Type;
};

class CMajorType {
public:
    CMajorType(std::string type, std::string name, std::string authCode, std::string iconId);
    virtual ~CMajorType() = default;
    CMajorType(const CMajorType&) = default;
    CMajorType& operator=(const CMajorType&) = default;

    // Appends one item per minor type; returns their number.
    int GetMinorItems(std::vector<tagMinorItem>& items) const;
    tagMajorItem ToItem() const;

    std::string IconId;
    std::string AuthCode;
    std::string Name;
    std::string Type;
    std::vector<CMinorType> MinorTypes;
};

class CCategory {
public:
    CCategory() = default;
    explicit CCategory(std::string name) : Name(std::move(name)) {}
    virtual ~CCategory() = default;
    CCategory(const CCategory&) = default;
    CCategory& operator=(const CCategory&) = default;

    // Copies the first major type of that name; false when there is none.
    bool FindMajorType(const std::string& name, CMajorType& out) const;
    const CMajorType* FindMajorType(const std::string& name) const;
    int GetMajorItems(std::vector<tagMajorItem>& items) const;

    std::string Name;
    std::vector<CMajorType> MajorTypes;
};

} // namespace tw::zuvu
