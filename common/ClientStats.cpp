/*
 * Turns a client's unsent byte counts into a history of queue episodes and reports it with the
 * traffic figures. UpdateQueue opens an episode at the first positive count, tracks its peak and
 * files it in three parallel vectors when the count returns to zero. When the vectors grow past
 * kMaxEpisodes, their older half is folded into running totals, which FormatXml merges with the
 * episodes still kept. FormatAdminLine shows just the present state: counters, watch counts and
 * current queue.
 */
#include "common/ClientStats.h"

#include "common/MarkupText.h"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

namespace tw {

namespace {

constexpr const char* kDateFormat = "%Y%m%d %H%M%S";

// A comma or line break in the text would split the comma-separated admin line, so each becomes a
// space: "a,b" gives "a b".
std::string LineField(const std::string& text)
{
    std::string field = text;
    for (char& c : field) {
        if (c == ',' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return field;
}

} // namespace

CClientStats::CClientStats()
    : ClientConnectTime(COleDateTime::GetCurrentTime())
{
}

void CClientStats::UpdateQueue(int64_t unsentBytes, const COleDateTime& now)
{
    if (unsentBytes > 0) {
        const double kb = static_cast<double>(unsentBytes) / 1024.0;
        // Peaks are whole KB, cut off: 1536 bytes count as 1, and an episode that stays below 1024
        // bytes has a peak of 0.
        const auto whole = static_cast<int32_t>(kb);
        // Tests the value of the previous call, so it must precede the assignment below. Any
        // positive byte count gives a non-zero KB value, which makes zero a reliable sign that no
        // episode is open.
        if (CurrentQueueKB == 0) {
            EpisodeStart = now;
            EpisodeMaxKB = whole;
        } else if (whole > EpisodeMaxKB) {
            EpisodeMaxKB = whole;
        }
        CurrentQueueKB = kb;
        return;
    }
    // A negative count is ignored and leaves an open episode open; zero with none open has nothing
    // to end.
    if (unsentBytes < 0 || CurrentQueueKB == 0) {
        return;
    }
    CurrentQueueKB = 0;
    // Whole seconds, rounded half away from zero; the clock gives whole
    // seconds already, so this only guards a clock that went backwards.
    const double seconds = std::difftime(now.GetTime(), EpisodeStart.GetTime());
    // One index describes one episode across the three vectors, so they must be pushed and erased
    // together.
    EpisodeStarts.push_back(EpisodeStart);
    EpisodeDurations.push_back(static_cast<int32_t>(std::lround(seconds)));
    EpisodeMaxima.push_back(EpisodeMaxKB);
    EpisodeMaxKB = 0;
    if (EpisodeMaxima.size() > kMaxEpisodes && EpisodeDurations.size() == EpisodeMaxima.size() &&
        EpisodeStarts.size() == EpisodeMaxima.size()) {
        // Folding half at once spares shifting the vectors at every further episode. The half
        // rounds down: 101 episodes fold 50 and keep 51.
        FoldOldestEpisodes(EpisodeMaxima.size() / 2);
    }
}

// Adds the first count episodes to the totals, then erases them. count must not exceed the length
// of any of the three vectors.
void CClientStats::FoldOldestEpisodes(size_t count)
{
    sFoldedEpisodes& folded = FoldedEpisodes;
    for (size_t i = 0; i < count; ++i) {
        // The Count test lets the very first episode set the maximum even when its peak is 0.
        // Later ones must be strictly larger, so the earliest wins a tie.
        if (folded.Count == 0 || EpisodeMaxima[i] > folded.MaxKB) {
            folded.MaxKB = EpisodeMaxima[i];
            folded.MaxDuration = EpisodeDurations[i];
            folded.MaxStart = EpisodeStarts[i];
        }
        ++folded.Count;
        folded.SumKB += EpisodeMaxima[i];
        folded.SumSeconds += EpisodeDurations[i];
    }
    const auto n = static_cast<std::ptrdiff_t>(count);
    EpisodeMaxima.erase(EpisodeMaxima.begin(), EpisodeMaxima.begin() + n);
    EpisodeDurations.erase(EpisodeDurations.begin(), EpisodeDurations.begin() + n);
    EpisodeStarts.erase(EpisodeStarts.begin(), EpisodeStarts.begin() + n);
}

std::string CClientStats::FormatAdminLine() const
{
    const std::string connected = ClientConnectTime.Format(kDateFormat);
    // The counters are unsigned 32-bit values.
    const double received = static_cast<uint32_t>(BytesReceived.Value) / 1024.0;
    const double sent = static_cast<uint32_t>(BytesSent.Value) / 1024.0;
    const std::string name = LineField(ClientName);
    // Types without watch counts leave those fields empty but keep their commas, so received, sent
    // and queue stand at the same position in each form.
    switch (ClientType) {
    case CLIENT_TYPE_ADMIN:
    case CLIENT_TYPE_LOOKUP:
        return fmt::format("S,CLIENTSTATS,{},{},{},{},,,{:.2f},{:.2f},{:.2f},\n", ClientType, ClientId, name,
                           connected, received, sent, CurrentQueueKB);
    case CLIENT_TYPE_LEVEL1:
        return fmt::format("S,CLIENTSTATS,{},{},{},{},{},{},{:.2f},{:.2f},{:.2f},\n", ClientType, ClientId, name,
                           connected, WatchedSymbolCount, RegionalWatchCount, received, sent, CurrentQueueKB);
    case CLIENT_TYPE_LEVEL2:
        return fmt::format("S,CLIENTSTATS,{},{},{},{},{},,{:.2f},{:.2f},{:.2f},\n", ClientType, ClientId, name,
                           connected, WatchedSymbolCount, received, sent, CurrentQueueKB);
    default:
        // Any other client type has no admin line.
        return {};
    }
}

std::string CClientStats::FormatXml() const
{
    std::string xml =
        fmt::format("<CLIENT><CLIENTNAME>{}</CLIENTNAME><TYPE>{}</TYPE><QUEUES>", EscapeMarkup(ClientName, false),
                    ClientType);
    const size_t count = EpisodeMaxima.size();
    const sFoldedEpisodes& folded = FoldedEpisodes;
    // Without a finished episode QUEUES stays empty; one still open is not reported. This also
    // keeps the divisor n below above zero.
    if (count > 0 || !EpisodeDurations.empty() || !EpisodeStarts.empty() || folded.Count > 0) {
        if (count == EpisodeDurations.size() && count == EpisodeStarts.size()) {
            // The folded episodes are the oldest: on equal maxima theirs is the first.
            int32_t maxKB = folded.MaxKB;
            int32_t maxDuration = folded.MaxDuration;
            COleDateTime maxStart = folded.MaxStart;
            bool haveMax = folded.Count > 0;
            int64_t sumKB = folded.SumKB;
            int64_t sumDuration = folded.SumSeconds;
            for (size_t i = 0; i < count; ++i) {
                if (!haveMax || EpisodeMaxima[i] > maxKB) {
                    haveMax = true;
                    maxKB = EpisodeMaxima[i];
                    maxDuration = EpisodeDurations[i];
                    maxStart = EpisodeStarts[i];
                }
                sumKB += EpisodeMaxima[i];
                sumDuration += EpisodeDurations[i];
            }
            const int64_t n = folded.Count + static_cast<int64_t>(count);
            // The start and duration belong to the episode with the largest peak, which need not
            // be the longest. Averages are integer divisions: 10 KB over 3 episodes gives 3.
            xml += fmt::format("<TOTALQUEUES>{}</TOTALQUEUES><MAXQKB>{}</MAXQKB><MAXQSTART>{}</MAXQSTART>"
                               "<MAXQDURATION>{}</MAXQDURATION><AVGQKB>{}</AVGQKB><AVGQDUR>{}</AVGQDUR>",
                               n, maxKB, maxStart.Format(kDateFormat), maxDuration, sumKB / n, sumDuration / n);
        } else {
            xml += "<QUEUE ERROR>Incomplete queue data</QUEUE ERROR>";
        }
    }
    xml += "</QUEUES></CLIENT>";
    return xml;
}

// Compares the client's name, type and chosen settings only; two clients with different ids,
// connect times or traffic can be equal.
bool CClientStats::operator==(const CClientStats& other) const
{
    if (this == &other) {
        return true;
    }
    return ClientName == other.ClientName && TradesOnly == other.TradesOnly &&
           SelectedFieldCodes == other.SelectedFieldCodes && ProtocolText == other.ProtocolText &&
           ClientType == other.ClientType;
}

} // namespace tw
