// The news document: construction, the frame access and the configuration
// (categories and their major and minor types).
#include "zuvu/engine/ZuvuDoc.h"

#include "client_framework/PriceText.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/marketdata/SymbolHash.h"
#include "zuvu/engine/StoryPage.h"
#include "zuvu/engine/ZuvuGlobals.h"
#include "zuvu/engine/ZuvuRegistry.h"
#include "zuvu/engine/ZuvuText.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>

namespace tw::zuvu {

namespace {

// The headline limit while the frame has not registered its setting.
constexpr int kDefaultLimit = 100;

std::string Attribute(const tinyxml2::XMLElement* e, const char* name)
{
    const char* v = e->Attribute(name);
    return v != nullptr ? v : "";
}

// The four texts of a type element: "icon_id" names the closed-folder image.
void TypeTexts(const tinyxml2::XMLElement* e, std::string& type, std::string& name, std::string& auth,
               std::string& icon)
{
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

CZuvuDoc::CZuvuDoc() = default;

CZuvuDoc::~CZuvuDoc()
{
    ClearSearch();
}

std::string CZuvuDoc::GetTitle() const
{
    const std::string& name = Globals().CommandLineName;
    return name.empty() ? kTitle : fmt::format("{} - {}", kTitle, name);
}

void CZuvuDoc::DeleteContents()
{
    Categories.clear();
}

// ---- frame access ----

bool CZuvuDoc::Send(const std::string& line, bool counted)
{
    if (m_frame == nullptr) {
        spdlog::warn("Zuvu: no Lookup connection; not sent: {}", Trim(line));
        return false;
    }
    return m_frame->SendLookupRequest(line, counted);
}

void CZuvuDoc::Status(const std::string& text)
{
    if (m_frame != nullptr) {
        m_frame->SetStatusText(text);
    }
}

int CZuvuDoc::ShowMessage(const std::string& text, const std::string& caption, unsigned type)
{
    if (m_frame == nullptr) {
        spdlog::warn("Zuvu: {}", text);
        return kIdOk;
    }
    return m_frame->MessageBox(text, caption, type);
}

void CZuvuDoc::SendHint(const CCommunicationObject& hint)
{
    if (m_frame != nullptr) {
        m_frame->UpdateAllViews(hint);
    }
}

int CZuvuDoc::Limit() const
{
    SettingEntry entry;
    if (!SettingsStore::Instance().Find("Limit", entry)) {
        return kDefaultLimit;
    }
    return SettingsStore::Instance().GetInt("Limit");
}

std::string CZuvuDoc::SourceName(const std::string& code) const
{
    const auto it = SourceNames.find(code);
    return it != SourceNames.end() ? it->second : std::string();
}

void CZuvuDoc::RowOf(const CZuvuHeadline& h, const std::string& key, tagHeadlineItem& row) const
{
    h.ToHeadlineItem(row);
    row.HeadlineKey = key;
    row.SourceName = SourceName(h.Source);
}

void CZuvuDoc::RowOf(const CKeptHeadline& h, tagHeadlineItem& row) const
{
    h.ToHeadlineItem(row);
    row.SourceName = SourceName(std::string(h.Source()));
}

// ---- configuration ----

void CZuvuDoc::ParseConfiguration(const std::string& text)
{
    Status("Retrieving news configuration");
    if (text.empty()) {
        return;
    }
    tinyxml2::XMLDocument xml;
    if (xml.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS || xml.RootElement() == nullptr ||
        xml.RootElement()->FirstChildElement() == nullptr) {
        return;
    }
    // A second configuration (twconnect greeted again) replaces the first.
    std::vector<CCategory> categories;
    std::vector<std::string> codes;
    std::map<std::string, std::string> names;
    std::string allZuvu;
    for (auto* c = xml.RootElement()->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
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
                continue;
            }
            CMajorType major(type, name, auth, icon);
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
            category.MajorTypes.push_back(std::move(major));
        }
        categories.push_back(std::move(category));
    }
    Categories = std::move(categories);
    SourceCodes = std::move(codes);
    SourceNames = std::move(names);
    Globals().AllZuvuName = allZuvu;

    // Filters of the older layout wait for source codes to convert.
    CRegKey zuvu;
    CRegKey old;
    if (zuvu.Open(HKEY_CURRENT_USER, kZuvuKey, KEY_READ).Ok() && !SourceCodes.empty() &&
        (old.Open(zuvu, "Alerts", KEY_READ).Ok() || old.Open(zuvu, "Filters", KEY_READ).Ok())) {
        old.Close();
        LoadFilters();
    }
}

int CZuvuDoc::GetCategoryNames(std::vector<std::string>& names) const
{
    for (const auto& c : Categories) {
        names.push_back(c.Name);
    }
    return static_cast<int>(Categories.size());
}

int CZuvuDoc::GetMajorItems(const std::string& category, std::vector<tagMajorItem>& items) const
{
    for (const auto& c : Categories) {
        if (c.Name == category) {
            return c.GetMajorItems(items);
        }
    }
    return 0;
}

int CZuvuDoc::GetMinorItems(const std::string& category, const std::string& major,
                            std::vector<tagMinorItem>& items) const
{
    for (const auto& c : Categories) {
        if (c.Name == category) {
            const CMajorType* m = c.FindMajorType(major);
            return m != nullptr ? m->GetMinorItems(items) : 0;
        }
    }
    return 0;
}

bool CZuvuDoc::GetMajorItem(const std::string& category, const std::string& major, tagMajorItem& item) const
{
    for (const auto& c : Categories) {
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

bool CZuvuDoc::GetMinorItem(const std::string& category, const std::string& major, const std::string& minor,
                            tagMinorItem& item) const
{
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

bool CZuvuDoc::HasMinorTypes(const std::string& category, const std::string& major) const
{
    std::vector<tagMinorItem> items;
    return GetMinorItems(category, major, items) > 0;
}

} // namespace tw::zuvu
