// The news document: construction, the frame access and the configuration
// (its source tree is CZuvuSources, ZuvuSources.cpp).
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

#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>

namespace tw::zuvu {

namespace {

// The headline limit while the frame has not registered its setting.
constexpr int kDefaultLimit = 100;

} // namespace

CZuvuDoc::CZuvuDoc() = default;

// The search is emptied through ClearSearch rather than left to the member destructors alone.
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
    m_sources.ClearCategories();
}

// ---- frame access ----

bool CZuvuDoc::Send(const std::string& line, bool counted)
{
    if (m_frame == nullptr) {
        // Trimming is for the log text only. With a frame, the line goes on exactly as it was
        // built.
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

// Without a frame the answer is kIdOk, so a caller that branches on the answer goes on as if the
// user had pressed OK.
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
    // The entry serves only to learn whether "Limit" is registered; the value itself comes from
    // GetInt.
    SettingEntry entry;
    if (!SettingsStore::Instance().Find("Limit", entry)) {
        return kDefaultLimit;
    }
    return SettingsStore::Instance().GetInt("Limit");
}

// The caller's key replaces whatever ToHeadlineItem put into the row. The source name is looked up
// on each call, so rows built after a new configuration carry its names.
void CZuvuDoc::RowOf(const CZuvuHeadline& h, const std::string& key, tagHeadlineItem& row) const
{
    h.ToHeadlineItem(row);
    row.HeadlineKey = key;
    row.SourceName = m_sources.SourceName(h.Source);
}

// A kept headline needs no key from the caller: the row keeps the HeadlineKey that ToHeadlineItem
// leaves in it. Only the source name is added.
void CZuvuDoc::RowOf(const CKeptHeadline& h, tagHeadlineItem& row) const
{
    h.ToHeadlineItem(row);
    row.SourceName = m_sources.SourceName(std::string(h.Source()));
}

// ---- configuration ----

void CZuvuDoc::ParseConfiguration(const std::string& text)
{
    Status("Retrieving news configuration");
    std::string allZuvu;
    // When Parse fails, AllZuvuName keeps its earlier value and no older filters are converted.
    if (!m_sources.Parse(text, allZuvu)) {
        return;
    }
    // ApplyFilters sends this name as the Selection of its hints.
    Globals().AllZuvuName = allZuvu;

    // Filters of the older layout wait for source codes to convert.
    const CZuvuKey zuvu(kZuvuKey);
    // LoadFilters begins with MigrateOldFilters, which leaves the older keys alone while there are
    // no source codes. A LoadFilters that ran before the configuration therefore passed them over,
    // and this call converts them. Once both keys are gone, a further configuration does not
    // reload the filters.
    if (!m_sources.GetSourceCodes().empty() &&
        (zuvu.Child(kOldAlertsKey).Open().Ok() || zuvu.Child(kOldFiltersKey).Open().Ok())) {
        LoadFilters();
    }
}

} // namespace tw::zuvu
