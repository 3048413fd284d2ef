// CQuoteClientCurrent: requests, switches, the field selection request,
// protocol switch and the send queue. The lines built from market data are
// in QuoteClientCurrentMessages.cpp.
#include "twconnect_exe/client_services/QuoteClientCurrent.h"

#include "common/EchoText.h"
#include "common/PasswordProtection.h"
#include "common/PortOwner.h"
#include "common/TextUtil.h"
#include "twconnect_exe/client_services/FieldTextCache.h"
#include "twconnect_exe/client_services/ClientManager.h"
#include "twconnect_exe/core/ProtocolValidator.h"
#include "twconnect_exe/core/VendorLine.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

namespace tw {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string_view Trimmed(std::string_view piece)
{
    while (!piece.empty() && piece.front() == ' ') {
        piece.remove_prefix(1);
    }
    while (!piece.empty() && piece.back() == ' ') {
        piece.remove_suffix(1);
    }
    return piece;
}

// A symbol no vendor can know (longer than any vendor symbol) is refused
// before it reaches the watch maps or the server.
bool IsAcceptableSymbol(std::string_view symbol)
{
    return symbol.size() <= kMaxVendorSymbolLength;
}

constexpr std::string_view kSyntaxError = "E,!SYNTAX_ERROR!,";

} // namespace

int32_t CQuoteClientCurrent::NextClientId()
{
    static int32_t lastId = 0;
    return ++lastId;
}

CQuoteClientCurrent::CQuoteClientCurrent(CClientManager* manager)
    : CTWLStreamSocket(kReceiveBufferSize), m_manager(manager), m_objectId(NextClientId())
{
    SetStats(&m_stats);
    if (m_manager != nullptr) {
        m_fanout = &m_manager->Fanout();
    } else {
        m_ownFanout = std::make_unique<CLevel1Fanout>();
        m_fanout = m_ownFanout.get();
    }
    m_queue.SetShared(&m_fanout->SharedBytes());
    m_stats.ClientType = CLIENT_TYPE_LEVEL1;
    m_stats.ClientId = m_objectId;
    m_stats.ProtocolText = "6.2";
    m_log.SetId(m_objectId);
    SetFundamentalDefaults(tw::GetFundamentalFieldTable(FundamentalFieldTable::V61_62));
    SetUpdateDefaults(GetDefaultUpdateFields(DefaultUpdateFields::Second));
}

CQuoteClientCurrent::~CQuoteClientCurrent()
{
    // The cache never holds a pointer to a destroyed client.
    m_registrations.ReleaseAll(Fanout().Texts(), m_version);
    // Lets go of the shared bytes while the fan-out (maybe the object's own) is there.
    m_queue.Clear(true);
}

// ---------------------------------------------------------------------------
// Tables of the version

const CFieldTable& CQuoteClientCurrent::GetUpdateFieldTable() const
{
    return tw::GetUpdateFieldTable(UpdateFieldTable::V61_62);
}

const CFieldTable& CQuoteClientCurrent::GetFundamentalFieldTable() const
{
    return tw::GetFundamentalFieldTable(FundamentalFieldTable::V61_62);
}

std::string_view CQuoteClientCurrent::GetUpdateFieldName(uint16_t id) const
{
    // The newest versions name a field by its first entry.
    for (const FieldTableEntry& e : GetUpdateFieldTable().Entries()) {
        if (e.id == id) {
            return e.name;
        }
    }
    return {};
}

FieldLookup CQuoteClientCurrent::FindUpdateField(std::string_view name) const
{
    return GetUpdateFieldTable().FindName(name);
}

std::string_view CQuoteClientCurrent::GetUpdateFieldCode(size_t index) const
{
    return GetUpdateFieldTable().CodeOfIndex(index);
}

std::string_view CQuoteClientCurrent::GetFundamentalFieldName(uint16_t id) const
{
    return tw::GetFundamentalFieldTable(FundamentalFieldTable::V61_62).NameOfId(id);
}

FieldLookup CQuoteClientCurrent::FindFundamentalField(std::string_view name) const
{
    return tw::GetFundamentalFieldTable(FundamentalFieldTable::V61_62).FindName(name);
}

// ---------------------------------------------------------------------------
// Requests

bool CQuoteClientCurrent::ProcessRequest(std::string_view line)
{
    if (line.empty()) {
        return false;
    }
    m_log.LogText(GetLogCategories().request, LOG_FROM_CLIENT, line);
    const std::string_view rest = line.substr(1);
    switch (line[0]) {
    case 'w':
        Watch(rest);
        return true;
    case 't':
        WatchTradesOnly(rest);
        return true;
    case 'r':
        Unwatch(rest);
        return true;
    case 'f':
        RefreshSymbol(rest);
        return true;
    case 'T':
        SendTime(rest);
        return true;
    case 'S':
        return ProcessSystemCommand(line);
    default:
        return false;
    }
}

bool CQuoteClientCurrent::ProcessSystemCommand(std::string_view line)
{
    if (StartsWith(line, "S,SET PROTOCOL")) {
        SetProtocol(line.size() > 15 ? line.substr(15) : std::string_view());
    } else if (line == "S,NEWSON") {
        SetZuvu(true);
    } else if (line == "S,NEWSOFF") {
        SetZuvu(false);
    } else if (line == "S,TIMESTAMPSOFF") {
        SetTimestamps(false);
    } else if (line == "S,TIMESTAMPSON") {
        SetTimestamps(true);
    } else if (StartsWith(line, "S,REGON") && line.size() > 8) {
        WatchRegional(line.substr(8));
    } else if (StartsWith(line, "S,REGOFF") && line.size() > 9) {
        UnwatchRegional(line.substr(9));
    } else if (line.find("S,KEY") != std::string_view::npos) {
        SendLine("S,KEYOK");
    } else if (line == "S,DISCONNECT") {
        RequestDisconnect();
    } else if (line == "S,CONNECT") {
        RequestConnect();
    } else if (line == "S,ECHO") {
        SendLine("S,ECHO,Got it");
    } else if (line == "S,REQUEST STATS") {
        SendStats();
    } else if (line == "S,REQUEST CURRENT UPDATE FIELDNAMES") {
        SendCurrentUpdateFieldNames();
    } else if (line == "S,REQUEST ALL UPDATE FIELDNAMES") {
        SendAllUpdateFieldNames();
    } else if (line == "S,REQUEST FUNDAMENTAL FIELDNAMES") {
        SendFundamentalFieldNames();
    } else if (StartsWith(line, "S,SELECT UPDATE FIELDS") && line.size() > 23) {
        SelectUpdateFields(line.substr(23));
    } else if (line == "S,REQUEST WATCHES") {
        SendWatches();
    } else if (line == "S,UNWATCH ALL") {
        UnwatchAll();
    } else if (StartsWith(line, "S,SET LOG LEVELS")) {
        SetLogLevels(line);
    } else if (StartsWith(line, "S,SET CLIENT NAME")) {
        m_stats.ClientName = line.size() > 18 ? std::string(line.substr(18)) : std::string();
    } else {
        return false;
    }
    return true;
}

void CQuoteClientCurrent::SetZuvu(bool on)
{
    if (!m_manager) {
        return;
    }
    if (on && !m_zuvuOn) {
        m_manager->RequestZuvuOn();
        m_zuvuOn = true;
    } else if (!on && m_zuvuOn) {
        m_zuvuOn = false;
        m_manager->ReleaseZuvu();
    }
}

void CQuoteClientCurrent::SetTimestamps(bool on)
{
    m_timestampsOn = on;
}

bool CQuoteClientCurrent::PeerIsSameUser()
{
    if (m_sameUser < 0) {
        m_sameUser = (m_manager && m_manager->IsPeerSameUser(GetSocketHandle())) ? 1 : 0;
    }
    return m_sameUser == 1;
}

void CQuoteClientCurrent::RefuseCommand(std::string_view command)
{
    m_log.Log(GetLogCategories().error, LOG_STATUS, "Refused {} from client {}: it runs as another user.", command,
              m_stats.ClientName);
    SendLine(fmt::format("E,{} refused - the client does not run as the same user.,", command));
}

void CQuoteClientCurrent::RequestDisconnect()
{
    if (!PeerIsSameUser()) {
        RefuseCommand("S,DISCONNECT");
        return;
    }
    if (m_manager) {
        m_manager->RequestFeedDisconnect();
    }
}

void CQuoteClientCurrent::RequestConnect()
{
    if (!PeerIsSameUser()) {
        RefuseCommand("S,CONNECT");
        return;
    }
    if (m_manager) {
        m_manager->RequestFeedConnect();
    }
}

void CQuoteClientCurrent::Watch(std::string_view symbol)
{
    if (symbol.empty()) {
        return;
    }
    if (!IsAcceptableSymbol(symbol)) {
        SendLine(kSyntaxError);
        return;
    }
    RegisterFieldTexts(symbol);
    if (m_manager) {
        m_manager->Watch(this, symbol, false);
    }
}

void CQuoteClientCurrent::WatchTradesOnly(std::string_view symbol)
{
    if (symbol.empty()) {
        return;
    }
    if (!IsAcceptableSymbol(symbol)) {
        SendLine(kSyntaxError);
        return;
    }
    RegisterFieldTexts(symbol);
    if (m_manager) {
        m_manager->WatchTradesOnly(this, symbol, false);
    }
    m_stats.TradesOnly = true;
}

void CQuoteClientCurrent::WatchRegional(std::string_view symbol)
{
    if (!IsAcceptableSymbol(symbol)) {
        SendLine(kSyntaxError);
        return;
    }
    RegisterFieldTexts(symbol);
    if (m_manager) {
        m_manager->WatchRegional(this, symbol, false);
    }
}

void CQuoteClientCurrent::UnwatchRegional(std::string_view symbol)
{
    if (m_manager) {
        m_manager->UnwatchRegional(this, symbol);
    }
}

void CQuoteClientCurrent::Unwatch(std::string_view symbol)
{
    if (symbol.empty()) {
        return;
    }
    if (m_manager) {
        m_manager->Unwatch(this, symbol);
    }
    ReleaseFieldTexts(symbol);
}

void CQuoteClientCurrent::UnwatchAll()
{
    if (m_manager) {
        m_manager->UnwatchAll(this);
    }
}

void CQuoteClientCurrent::RefreshSymbol(std::string_view symbol)
{
    if (m_manager) {
        m_manager->RefreshSymbol(this, symbol, false);
    }
}

void CQuoteClientCurrent::SendTime(std::string_view rest)
{
    if (rest.empty() && m_manager && !m_manager->GetLastTimestamp().empty()) {
        SendLine(m_manager->GetLastTimestamp());
    }
}

void CQuoteClientCurrent::SendStats()
{
    if (m_manager && !m_manager->GetStatusLine().empty()) {
        SendLine(m_manager->GetStatusLine());
    }
}

// ---------------------------------------------------------------------------
// Field names and selection

void CQuoteClientCurrent::SendCurrentUpdateFieldNames()
{
    SendLine("S,CURRENT UPDATE FIELDNAMES," + m_fields.SelectedNames());
}

void CQuoteClientCurrent::SendAllUpdateFieldNames()
{
    SendLine("S,UPDATE FIELDNAMES," + GetUpdateFieldTable().NameList());
}

void CQuoteClientCurrent::SendFundamentalFieldNames()
{
    SendLine("S,FUNDAMENTAL FIELDNAMES," + GetFundamentalFieldTable().NameList());
}

void CQuoteClientCurrent::SelectUpdateFields(std::string_view list)
{
    std::set<std::string, std::less<>> used{"Message ID", "Symbol"};
    std::vector<uint16_t> ids;
    std::string codes;
    std::string names = "Symbol,";
    std::vector<std::string> pieces;
    SplitString(',', list, pieces, true);
    for (const std::string& raw : pieces) {
        const std::string_view piece = Trimmed(raw);
        if (piece.empty() || used.count(piece) != 0) {
            continue;
        }
        used.emplace(piece);
        const FieldLookup found = FindUpdateField(piece);
        if (!found.found) {
            SendLine(fmt::format("E,{} is not a valid fieldset field.,", EchoText(piece)));
            return;
        }
        ids.push_back(found.id);
        codes += GetUpdateFieldCode(found.index);
        codes += '-';
        names += piece;
        names += ',';
    }
    m_fields.SetSelectedNames(names.substr(0, names.size() - 1));
    m_stats.SelectedFieldCodes = codes.empty() ? std::string() : codes.substr(0, codes.size() - 1);
    std::erase_if(ids, [](uint16_t id) { return id == 0 || id == 1 || id == 2; });
    std::vector<uint16_t> update = {0, 2};
    update.insert(update.end(), ids.begin(), ids.end());
    SetUpdateFields(std::move(update));
    std::vector<uint16_t> summary = {1, 2};
    summary.insert(summary.end(), ids.begin(), ids.end());
    SetSummaryFields(std::move(summary));
    SendCurrentUpdateFieldNames();
}

// ---------------------------------------------------------------------------
// Log levels

void CQuoteClientCurrent::SetLogLevels(std::string_view line)
{
    // The log is shared by every user's clients: only the same user's
    // programs may change what it records.
    if (!PeerIsSameUser()) {
        RefuseCommand("S,SET LOG LEVELS");
        return;
    }
    if (line.find(",Off") != std::string_view::npos) {
        for (unsigned c = 1; c < kLogCategoryCount; ++c) {
            LogCategoryMask.set(c, false);
        }
        m_log.Log(LOG_INFORMATION, LOG_STATUS, "Turning off all LogLevels.");
        SendLine("S,CURRENT LOG LEVELS,Off");
        return;
    }
    std::vector<std::string> pieces;
    SplitString(',', line, pieces);
    std::array<bool, kLogCategoryCount> wanted{};
    for (size_t i = 2; i < pieces.size(); ++i) {
        bool known = false;
        for (unsigned c = 1; c < kLogCategoryCount; ++c) {
            if (LogCategoryTable[c].name == pieces[i]) {
                wanted[c] = true;
                known = true;
            }
        }
        if (!known) {
            SendErrorLine(fmt::format("E,{} is not a valid logging level.,", EchoText(pieces[i])));
        }
    }
    std::string answer = "S,CURRENT LOG LEVELS";
    for (unsigned c = 1; c < kLogCategoryCount; ++c) {
        const bool was = LogCategoryMask.test(c);
        if (wanted[c]) {
            LogCategoryMask.set(c, true);
            if (!was) {
                m_log.Log(LOG_INFORMATION, LOG_STATUS, "Turning on LogLevel {}.", LogCategoryTable[c].name);
            }
            answer += ',';
            answer += LogCategoryTable[c].name;
        } else {
            if (was) {
                m_log.Log(LOG_INFORMATION, LOG_STATUS, "Turning off LogLevel {}.", LogCategoryTable[c].name);
            }
            LogCategoryMask.set(c, false);
        }
    }
    SendLine(answer);
}

void CQuoteClientCurrent::SendErrorLine(std::string_view line)
{
    SendLine(line);
}

// ---------------------------------------------------------------------------
// Watches list and protocol switch

std::vector<std::string> CQuoteClientCurrent::CollectWatchedSymbols() const
{
    std::vector<std::string> all;
    if (m_manager) {
        m_manager->CollectWatches(const_cast<CQuoteClientCurrent*>(this), all);
    }
    // A symbol that occurs again later is dropped at its earlier place.
    std::vector<std::string> unique;
    for (size_t i = 0; i < all.size(); ++i) {
        if (std::find(all.begin() + static_cast<std::ptrdiff_t>(i) + 1, all.end(), all[i]) == all.end()) {
            unique.push_back(all[i]);
        }
    }
    return unique;
}

void CQuoteClientCurrent::SendWatches()
{
    std::string text = "S,WATCHES";
    for (const std::string& symbol : CollectWatchedSymbols()) {
        text += ',';
        text += symbol;
    }
    SendLine(text);
}

int CQuoteClientCurrent::ProtocolIndex(std::string_view version)
{
    for (const sProtocolVersion& v : ProtocolVersionTable) {
        if (v.text == version) {
            return v.index;
        }
    }
    return -1;
}

void CQuoteClientCurrent::SetProtocol(std::string_view version)
{
    if (!IsInitialProtocol()) {
        SendLine("E,A valid protocol has already been set for this connection.,");
        return;
    }
    if (ProtocolIndex(version) >= 0) {
        BuildReplacement(std::make_unique<CQuoteClientCurrent>(m_manager));
        return;
    }
    SendLine(fmt::format("E,{} is not a valid protocol.,", EchoText(version)));
}

void CQuoteClientCurrent::BuildReplacement(std::unique_ptr<CQuoteClientCurrent> replacement)
{
    MoveFieldTexts(replacement->GetProtocolVersion(), *replacement);
    replacement->SendCurrentProtocol();
    if (m_manager) {
        m_manager->ReplaceClient(GetSocketHandle(), replacement.release());
    }
}

void CQuoteClientCurrent::SendCurrentProtocol()
{
    m_stats.ProtocolText = std::string(GetProtocolVersion());
    SendLine(fmt::format("S,CURRENT PROTOCOL,{},", GetProtocolVersion()));
    SendCurrentUpdateFieldNames();
}

void CQuoteClientCurrent::TakeOver(CQuoteClientCurrent& old)
{
    m_zuvuOn = old.m_zuvuOn;
    m_timestampsOn = old.m_timestampsOn;
    m_sameUser = old.m_sameUser;
    m_stats = old.m_stats;
    m_stats.ProtocolText = std::string(GetProtocolVersion());

    const COleDateTime connected = m_stats.ConnectTime;
    CClientMux* mux = old.GetMux();
    const SOCKET handle = old.Detach();
    if (handle != INVALID_SOCKET) {
        AttachToMux(handle, mux);
    }
    m_stats.ConnectTime = connected;

    // The old connection's unsent bytes go first.
    m_queue.PrependFrom(old.m_queue);
    m_cutOff = old.m_cutOff;
    SetSocketFull(false);

    TakeOverInput(old);
}

void CQuoteClientCurrent::AddStats(const CQuoteClientCurrent& other)
{
    m_stats.BytesSent.Add(static_cast<uint32_t>(other.m_stats.BytesSent.Value));
    m_stats.BytesReceived.Add(static_cast<uint32_t>(other.m_stats.BytesReceived.Value));
}

void CQuoteClientCurrent::IdentifyPeer()
{
    m_stats.ClientName = GetPeerOwnerName(GetSocketHandle());
}

void CQuoteClientCurrent::FitSendBuffer()
{
    constexpr int kWanted = static_cast<int>(2 * kPromptSendBytes);
    int size = 0;
    socklen_t length = sizeof size;
    if (GetOption(SO_SNDBUF, &size, &length) && size < kWanted) {
        // The system may give less than asked; a send then leaves in pieces.
        SetOption(SO_SNDBUF, &kWanted, sizeof kWanted);
    }
}

// ---------------------------------------------------------------------------
// Cache registrations

void CQuoteClientCurrent::RegisterFieldTexts(std::string_view symbol, std::string_view version)
{
    m_registrations.Register(Fanout().Texts(), symbol, version, version == GetProtocolVersion());
}

void CQuoteClientCurrent::ReleaseFieldTexts(std::string_view symbol)
{
    m_registrations.Release(Fanout().Texts(), symbol, GetProtocolVersion());
}

void CQuoteClientCurrent::MoveFieldTexts(std::string_view version, CQuoteClientCurrent& newClient)
{
    // The registrations are those of the watched symbols.
    const CClientTextRegistrations::Symbols symbols = m_registrations.All();
    for (const std::string& symbol : symbols) {
        ReleaseFieldTexts(symbol);
        newClient.RegisterFieldTexts(symbol, version);
    }
}

// ---------------------------------------------------------------------------
// Send queue

void CQuoteClientCurrent::QueueLine(std::string_view line)
{
    SendLine(line);
}

void CQuoteClientCurrent::SendLine(std::string_view text)
{
    if (m_cutOff) {
        return;
    }
    m_stats.MessagesSent.Increment();
    std::string& queue = OwnQueue();
    queue.append(text);
    queue.append(GetLineEnd());
    CheckQueue();
}

void CQuoteClientCurrent::QueueGrown()
{
    if (GetQueuedBytes() > kMaxSendQueue) {
        CutOff();
    } else if (!m_socketFull && GetQueuedBytes() >= kPromptSendBytes) {
        FlushSendBuffer();
    }
}

void CQuoteClientCurrent::ServeAndNoteReady(sSymbolData& record, char letter, uint64_t selection, CReadyLine& ready)
{
    const FieldTextEntry::sBuiltLine* built = m_fanout->FindBuilt(record, selection);
    if (built != nullptr) {
        AppendShared(*built);
        ready.m_selection = selection;
        ready.m_built = built;
        return;
    }
    // The line this client builds is looked up by the next watcher of its
    // selection, if there is one (a lone watcher pays no look-up).
    FormatAndSend(record, letter);
    ready.m_selection = 0;
    ready.m_built = nullptr;
}

void CQuoteClientCurrent::CutOff()
{
    m_cutOff = true;
    m_log.Log(GetLogCategories().error, LOG_TO_CLIENT,
              "Client {} ({}) does not read its data: {} bytes unsent. Connection closed.", m_stats.ClientId,
              m_stats.ClientName, GetQueuedBytes());
    // Also in the information log, which is always on.
    m_log.Log(LOG_INFORMATION, LOG_STATUS, "Client {} ({}) cut off: more than {} bytes unsent.", m_stats.ClientId,
              m_stats.ClientName, kMaxSendQueue);
    m_queue.Clear(true);
}

void CQuoteClientCurrent::LogSent(const char* data, size_t length)
{
    const unsigned category = GetLogCategories().data;
    if (LogCategoryMask.test(category)) {
        // The greeting carries the account's token: never in the log.
        m_log.LogText(category, LOG_TO_CLIENT, MaskGreetingToken(std::string_view(data, length)));
    }
}

void CQuoteClientCurrent::FlushSendBuffer()
{
    if (m_cutOff) {
        return;
    }
    size_t queued = GetQueuedBytes();
    if (queued == 0 && m_stats.CurrentQueueKB == 0) {
        SetSocketFull(false); // nothing waits (the usual case at the round's end)
        return;
    }
    if (GetSocketHandle() == INVALID_SOCKET) {
        return;
    }
    // Piece by piece until the socket is full: a partial send is followed by
    // one more try, which either takes the rest or would block (and so
    // brings OnSend). What waits stays where it is, the shared bytes too.
    while (queued != 0) {
        const std::string_view front = m_queue.Front();
        const char* data = front.data();
        const int length = static_cast<int>(std::min<size_t>(front.size(), INT_MAX));
        const int sent = Send(data, length);
        if (sent <= 0) {
            SetSocketFull(true);
            if (sent == SOCKET_ERROR && GetLastSocketError() != WSAEWOULDBLOCK) {
                m_log.Log(GetLogCategories().error, LOG_TO_CLIENT,
                          "Encountered {} socket error while sending to client {}.", GetLastSocketError(),
                          m_stats.ClientName);
            }
            break;
        }
        LogSent(data, static_cast<size_t>(sent));
        m_queue.Consume(static_cast<size_t>(sent));
        queued = GetQueuedBytes();
    }
    if (queued == 0) {
        SetSocketFull(false);
    }
    m_queue.Compact();
    if (queued != 0 || m_stats.CurrentQueueKB != 0) {
        m_stats.UpdateQueue(static_cast<int64_t>(queued));
    }
}

int CQuoteClientCurrent::Receive(void* data, int length, int flags)
{
    const int most = m_manager != nullptr && m_manager->RequestTimeSpent() ? kMinReadPerRound : kMaxReadPerRound;
    return CTWLStreamSocket::Receive(data, std::min(length, most), flags);
}

void CQuoteClientCurrent::OnReceive(int error)
{
    // The manager files a closed client and deletes it only later, so the
    // object outlives the requests it serves here.
    const auto start = std::chrono::steady_clock::now();
    // The watches of one batch of requests reach the server in one send.
    CQuoteServer* link = m_manager != nullptr ? m_manager->GetLink() : nullptr;
    if (link != nullptr) {
        link->HoldSymbolCommands();
    }
    CTWLStreamSocket::OnReceive(error);
    if (link != nullptr) {
        link->ReleaseSymbolCommands();
    }
    if (m_manager != nullptr) {
        m_manager->CountRequestTime(std::chrono::steady_clock::now() - start);
    }
}

void CQuoteClientCurrent::OnSend(int error)
{
    if (error == 0) {
        SetSocketFull(false);
        FlushSendBuffer();
    }
}

bool CQuoteClientCurrent::ReleaseBuffers()
{
    const bool held = m_bufferSize > 1 || m_queue.Capacity() > 16;
    m_queue.Clear(m_queue.Capacity() > 16);
    m_buffer.reset(new char[1]);
    m_buffer[0] = '\0';
    m_bufferSize = 1;
    m_bytesHeld = 0;
    if (GetSocketHandle() != INVALID_SOCKET) {
        // The connection is over: no notification may reach the manager.
        m_mux = nullptr;
        Close();
    }
    return held;
}

} // namespace tw
