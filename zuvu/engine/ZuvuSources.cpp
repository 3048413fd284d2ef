/*
 * Turns the configuration XML into a tree of categories, major types and minor types and answers
 * lookups on it by exact name. Parse builds the categories, the code list and the code-to-name map
 * in local variables and moves them into the members at the end, so a failed parse leaves the
 * lookups answering as before. The list calls fill the caller's vector and return a count, with 0
 * for an unknown name. The calls for one minor type go through GetMinorItems and search its
 * result.
 */
#include "zuvu/engine/ZuvuSources.h"

#include "client_framework/marketdata/SymbolHash.h"
#include "zuvu/engine/ZuvuGlobals.h"

#include <spdlog/spdlog.h>
#include <tinyxml2.h>

#include <utility>

namespace tw::zuvu {

namespace {

std::string Attribute(const tinyxml2::XMLElement* e, const char* name)
{
    // A missing attribute comes back as null, from which a std::string must not be made.
    const char* v = e->Attribute(name);
    return v != nullptr ? v : "";
}

// The four texts of a type element: "icon_id" names the closed-folder image.
void TypeTexts(const tinyxml2::XMLElement* e, std::string& type, std::string& name, std::string& auth,
               std::string& icon)
{
    // The order of the attributes does not matter, and one that is missing leaves its text as the
    // caller passed it, which is empty in both calls from Parse.
    for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
        const std::string n = a->Name();
        if (n == "type") {
            type = a->Value();
        } else if (n == "name") {
            name = a->Value();
        } else if (n == "auth_code") {
            auth = a->Value();
        } else if (n == "icon_id") {
            icon = "5";
        }
    }
}

// A code from a reply that goes back into a request: no field or code list
// separator, no line end.
bool FitsRequestCode(const std::string& code)
{
    return code.find_first_of(",:\r\n") == std::string::npos;
}

} // namespace

bool CZuvuSources::Parse(const std::string& text, std::string& allZuvu)
{
    // Cleared before the first check, so a refused text cannot leave the caller with a category
    // name from an earlier call.
    allZuvu.clear();
    if (text.empty()) {
        return false;
    }
    tinyxml2::XMLDocument xml;
    if (xml.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS || xml.RootElement() == nullptr ||
        xml.RootElement()->FirstChildElement() == nullptr) {
        return false;
    }
    // A second configuration (twconnect greeted again) replaces the first.
    std::vector<CCategory> categories;
    std::vector<std::string> codes;
    std::map<std::string, std::string> names;
    for (auto* c = xml.RootElement()->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
        // Lookups find a category by its name, so one without a name attribute is passed over
        // together with its types.
        if (std::string(c->Name()) != "category" || c->Attribute("name") == nullptr) {
            continue;
        }
        CCategory category(Attribute(c, "name"));
        if (category.Name == kAllZuvuCategory) {
            allZuvu = category.Name;
        }
        for (auto* m = c->FirstChildElement(); m != nullptr; m = m->NextSiblingElement()) {
            if (std::string(m->Name()) != "major_type") {
                continue;
            }
            std::string type, name, auth, icon;
            TypeTexts(m, type, name, auth, icon);
            if (!FitsRequestCode(type)) {
                spdlog::warn("Zuvu: news source \"{}\" dropped: a request line cannot carry its code", marketdata::PrintableSymbol(type));
                // Leaves before the minor types are read, so none of them reaches the code list or
                // the name map either.
                continue;
            }
            CMajorType major(type, name, auth, icon);
            // A code met twice keeps its last name in the map but stands twice in the code list,
            // which follows the document: a major type, then its minor types.
            names[type] = name;
            codes.push_back(type);
            for (auto* n = m->FirstChildElement(); n != nullptr; n = n->NextSiblingElement()) {
                if (std::string(n->Name()) != "minor_type") {
                    continue;
                }
                std::string mtype, mname, mauth, micon;
                TypeTexts(n, mtype, mname, mauth, micon);
                if (!FitsRequestCode(mtype)) {
                    spdlog::warn("Zuvu: news source \"{}\" dropped: a request line cannot carry its code",
                                 marketdata::PrintableSymbol(mtype));
                    continue;
                }
                names[mtype] = mname;
                codes.push_back(mtype);
                major.MinorTypes.emplace_back(mtype, mname, mauth, micon);
            }
            // Moved in after the loop because the minor types are added to major itself; it is not
            // used again.
            category.MajorTypes.push_back(std::move(major));
        }
        categories.push_back(std::move(category));
    }
    // The members change here for the first time, and nothing after this refuses the text, so all
    // three come from the same reply.
    m_categories = std::move(categories);
    m_codes = std::move(codes);
    m_names = std::move(names);
    return true;
}

std::string CZuvuSources::SourceName(const std::string& code) const
{
    const auto it = m_names.find(code);
    return it != m_names.end() ? it->second : std::string();
}

int CZuvuSources::GetCategoryNames(std::vector<std::string>& names) const
{
    for (const auto& c : m_categories) {
        // Names are added behind what the vector already holds, while the result counts the
        // categories: two old entries and three categories give a vector of five and a result of
        // 3.
        names.push_back(c.Name);
    }
    return static_cast<int>(m_categories.size());
}

int CZuvuSources::GetMajorItems(const std::string& category, std::vector<tagMajorItem>& items) const
{
    for (const auto& c : m_categories) {
        if (c.Name == category) {
            // The first category of that name answers; a later one with the same name is not
            // looked at.
            return c.GetMajorItems(items);
        }
    }
    return 0;
}

int CZuvuSources::GetMinorItems(const std::string& category, const std::string& major,
                                std::vector<tagMinorItem>& items) const
{
    for (const auto& c : m_categories) {
        if (c.Name == category) {
            const CMajorType* m = c.FindMajorType(major);
            // An unknown major type gives 0, the same answer as one without minor types, which is
            // all HasMinorTypes needs.
            return m != nullptr ? m->GetMinorItems(items) : 0;
        }
    }
    return 0;
}

bool CZuvuSources::GetMajorItem(const std::string& category, const std::string& major, tagMajorItem& item) const
{
    for (const auto& c : m_categories) {
        if (c.Name == category) {
            const CMajorType* m = c.FindMajorType(major);
            if (m == nullptr) {
                return false;
            }
            item = m->ToItem();
            return true;
        }
    }
    return false;
}

bool CZuvuSources::GetMinorItem(const std::string& category, const std::string& major, const std::string& minor,
                                tagMinorItem& item) const
{
    // Works on its own list, so the caller's item is written only when the name is found.
    std::vector<tagMinorItem> items;
    GetMinorItems(category, major, items);
    for (const auto& i : items) {
        if (i.Name == minor) {
            item = i;
            return true;
        }
    }
    return false;
}

bool CZuvuSources::HasMinorTypes(const std::string& category, const std::string& major) const
{
    std::vector<tagMinorItem> items;
    return GetMinorItems(category, major, items) > 0;
}

} // namespace tw::zuvu
