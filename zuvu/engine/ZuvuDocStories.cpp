// The news document's stories: opening, emailing and storing a story and
// writing its page.
#include "zuvu/engine/ZuvuDoc.h"

#include "client_framework/PriceText.h"
#include "client_framework/SettingsStore.h"
#include "client_framework/marketdata/SymbolHash.h"
#include "zuvu/engine/StoryPage.h"
#include "zuvu/engine/ZuvuDocInternal.h"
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

// ---- stories ----

bool CZuvuDoc::OpenStory(const std::string& key)
{
    // The key's prefix decides which list is searched, and the premium symbol step applies only to
    // kept headlines. The key follows kTagStory in the last field of the request, which ties the
    // request to its headline.
    if (IsSearchKey(key)) {
        const CKeptHeadline* found = SearchResults.Find(key);
        if (found == nullptr) {
            return false;
        }
        Status(fmt::format("Requesting story {} from source {}.", found->StoryId(), found->Source()));
        Send(fmt::format("NSY,{},t,,{}{}\r\n", found->StoryId(), kTagStory, key), false);
        return true;
    }
    const CKeptHeadline* found = Headlines.Find(key);
    if (found == nullptr) {
        return false;
    }
    std::string id(found->StoryId());
    if (IsPremiumStory(id)) {
        // Giving up the symbol prompt, or a symbol that does not fit the id, still returns true
        // although nothing is sent. False is kept for a key that names no headline.
        if (PremiumSymbol.empty() && !AskPremiumSymbol()) {
            return true;
        }
        if (!PremiumStoryId(std::string(found->StoryId()), PremiumSymbol, id)) {
            return true;
        }
    }
    Status(fmt::format("Requesting story {} from source {}.", id, found->Source()));
    Send(fmt::format("NSY,{},t,,{}{}\r\n", id, kTagStory, key), false);
    return true;
}

// Sends the story id just as the bookmark holds it and looks in no other list.
bool CZuvuDoc::RequestBookmarkStory(const std::string& key)
{
    const auto it = Bookmarks.find(key);
    if (it == Bookmarks.end()) {
        return false;
    }
    Status(fmt::format("Requesting story {} from source {}.", it->second.StoryId, it->second.Source));
    Send(fmt::format("NSY,{},t,,{}{}\r\n", it->second.StoryId, kTagStory, key), false);
    return true;
}

int CZuvuDoc::EmailStory(const std::string& key, const std::string& address)
{
    CZuvuHeadline found;
    // Points either into Bookmarks or at the local copy, and both outlive the request built below.
    // Null means the key was not found.
    const CZuvuHeadline* h = nullptr;
    if (key.rfind("Bookmarks", 0) == 0) {
        const auto it = Bookmarks.find(key);
        h = it != Bookmarks.end() ? &it->second : nullptr;
    } else if (FindForStory(key, found)) {
        h = &found;
    }
    // An address is one field of the request: no separator, line end or blank.
    const bool addressFits = !address.empty() && address.find_first_of(",\r\n \t") == std::string::npos;
    if (h == nullptr || !addressFits) {
        ShowMessage("Error occured while sending the email", "", kMbOk | kMbIconError);
        return 0;
    }
    Status(fmt::format("Requesting story {} from source {} to be emailed to {}.", h->StoryId, h->Source, address));
    // Differs from opening a story in its third field, "e" instead of "t", and in the address
    // filling the field that is empty there.
    Send(fmt::format("NSY,{},e,{},{}\r\n", h->StoryId, address, kTagEmail), false);
    return 1;
}

// Copies the headline out, so the caller's copy stays valid when the lists change. A search key is
// looked up in SearchResults alone; other keys try Headlines first and then Bookmarks. When
// nothing is found, out is left untouched.
bool CZuvuDoc::FindForStory(const std::string& key, CZuvuHeadline& out) const
{
    if (IsSearchKey(key)) {
        const CKeptHeadline* found = SearchResults.Find(key);
        if (found != nullptr) {
            out = found->ToHeadline();
        }
        return found != nullptr;
    }
    if (const CKeptHeadline* found = Headlines.Find(key); found != nullptr) {
        out = found->ToHeadline();
        return true;
    }
    const auto it = Bookmarks.find(key);
    if (it == Bookmarks.end()) {
        return false;
    }
    out = it->second;
    return true;
}

// Normalises a received story, keeps it in StoryText and writes its page. An unknown key or an
// empty story leaves both the earlier text and the page alone.
void CZuvuDoc::StoreStory(const std::string& text, const std::string& key)
{
    CZuvuHeadline found;
    if (!FindForStory(key, found)) {
        return;
    }
    // Each line end loses its carriage return, in one pass over the text.
    std::string story;
    story.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a carriage return right before a line feed is dropped; one standing alone stays.
        // The text "a\r\nb" becomes "a\nb" here.
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            story += text[i];
        }
    }
    // Trimmed before the markers are looked for, since they are matched only at the very start and
    // end, and again afterwards for the blanks they enclosed.
    story = Trim(story);
    // The Lookup port wraps a story in these markers; they are no part of it.
    if (story.rfind("<BEGIN>", 0) == 0) {
        story.erase(0, 7);
    }
    if (story.size() >= 5 && story.compare(story.size() - 5, 5, "<END>") == 0) {
        story.erase(story.size() - 5);
    }
    story = Trim(story);
    if (story.empty()) {
        return;
    }
    // StoryText gets the "\r\n" line ends back, while the page is made from the "\n" form. It is
    // set before the page is written, so it holds the new story even when that write fails.
    StoryText.clear();
    for (char c : story) {
        if (c == '\n') {
            StoryText += '\r';
        }
        StoryText += c;
    }
    if (!WriteStoryPage(PrepareStoryText(story), found)) {
        return;
    }
    // Sent only once the page is written, so a view that reads the page on this hint finds the new
    // story.
    CCommunicationObject hint;
    hint.ItemKey = key;
    SendHint(hint);
}

std::string CZuvuDoc::StoryPagePath() const
{
    return zuvu::StoryPagePath(m_mainWindow);
}

bool CZuvuDoc::WriteStoryPage(const std::string& preparedStory, const CZuvuHeadline& headline)
{
    const std::string name = m_sources.SourceName(headline.Source);
    // A source without a configured name is shown by its code.
    const std::string page = StoryPageText(preparedStory, name.empty() ? headline.Source : name, headline.TimeStamp);
    if (!WriteFileReplacing(StoryPagePath(), page)) {
        spdlog::warn("Zuvu: cannot write the story page \"{}\"", StoryPagePath());
        return false;
    }
    return true;
}

void CZuvuDoc::BuildStyleBlock(std::string& out) const
{
    out = zuvu::BuildStyleBlock();
}

// Rebuilds the page from StoryText, the story stored last, and takes only the headline from the
// key, so the key must belong to that same story. Sends no hint; the caller learns the outcome
// from the result, 1 or 0.
int CZuvuDoc::RewriteStoryPage(const std::string& key)
{
    CZuvuHeadline found;
    if (!FindForStory(key, found)) {
        return 0;
    }
    if (IsPremiumStory(found.StoryId) && PremiumSymbol.empty() && !AskPremiumSymbol()) {
        return 0;
    }
    return WriteStoryPage(PrepareRewriteText(StoryText), found) ? 1 : 0;
}

} // namespace tw::zuvu
