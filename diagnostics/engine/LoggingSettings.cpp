/*
 * Translates between the logging check boxes, the bit mask that stands for them and the text
 * command that sets the levels, and carries that command over a loopback connection.
 * BuildLogCommand makes the command and its mask together, so both describe the same choice;
 * BoxesFromMask goes back from a mask to boxes.
 */
#include "diagnostics/engine/LoggingSettings.h"

#include "platform/BlockingSocket.h"

#include <algorithm>

namespace tw::diagnostics {

const std::vector<sLogGroup>& LogGroups()
{
    // Groups overlap: 1 is in both "All Level 1" and "All Requests".
    static const std::vector<sLogGroup> groups = {
        {"All Level 1", {0, 1, 2, 3}},  {"All Level 2", {4, 5, 6, 7}}, {"All Lookup", {8, 9, 10}},
        {"All Requests", {1, 5, 9}},    {"All Errors", {3, 7, 10}},    {"All Data", {0, 4, 8}},
    };
    return groups;
}

sLogBoxes BoxesFromMask(uint32_t mask)
{
    sLogBoxes boxes;
    // Zero, or a value beyond 16 bits, leaves every box clear.
    if (mask == 0 || mask >= 65536) {
        return boxes;
    }
    // Bit 0 stands for all logging and overrides the other bits; the single checks stay clear.
    if ((mask & 1) != 0) {
        boxes.allLogging = true;
        return boxes;
    }
    for (size_t i = 0; i < kLogCategoryCount; ++i) {
        boxes.checks[i] = (mask & kLogCategories[i].bit) != 0;
    }
    return boxes;
}

sLogCommand BuildLogCommand(bool allLogging, bool allLoggingDeclined, const LogChecks& checks)
{
    sLogCommand result;
    result.command = "S,SET LOG LEVELS,";
    // Tested first, so allLogging wins when allLoggingDeclined is set too.
    if (allLogging) {
        result.command += "Admin,Debug,Connectivity,Information,L1Data,L1Error,L1Request,L1System,L2Data,L2Error,"
                          "L2Request,L2System,LookupRequest,LookupError,LookupData\r\n";
        result.mask = kAllLoggingMask;
        return result;
    }
    if (allLoggingDeclined) {
        result.command += "Off\r\n";
        result.mask = 0;
        return result;
    }
    // These three go out even with no box checked; the mask starts from the matching constant.
    result.command += "Admin,Connectivity,Information";
    result.mask = kAlwaysOnMask;
    for (size_t i = 0; i < kLogCategoryCount; ++i) {
        if (checks[i]) {
            result.command += ",";
            result.command += kLogCategories[i].category;
            result.mask |= kLogCategories[i].bit;
        }
    }
    result.command += "\r\n";
    return result;
}

bool SendLogCommand(unsigned port, std::string_view command, std::string* reply)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers connecting, sending and receiving, so slow steps shorten the later waits
    // instead of adding up.
    const Clock::time_point deadline = Clock::now() + kExchangeLimit;
    const auto left = [&] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    };
    CBlockingSocket socket;
    if (!socket.ConnectLoopback(port, std::min(left(), kReceiveWait)) || !socket.SendAll(command, left())) {
        return false;
    }
    std::string text;
    bool answered = false;
    char buffer[16384];
    for (int i = 0; i < kMaxReceives && !answered; ++i) {
        const auto wait = std::min(left(), kReceiveWait);
        if (wait.count() <= 0) {
            break;
        }
        const int received = socket.Receive(buffer, sizeof buffer - 1, wait);
        if (received <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(received));
        // The whole text so far is searched, because the marker may arrive split over two
        // receives.
        answered = text.find("S,CURRENT LOG LEVELS") != std::string::npos;
    }
    socket.Close();
    // Filled even when the marker never came; after a failed connect or send the caller's string
    // is left untouched.
    if (reply != nullptr) {
        *reply = std::move(text);
    }
    return answered;
}

std::string LogFilePath(const std::string& folder)
{
    // An empty folder gives the bare file name, not a path at the root.
    if (folder.empty() || folder.back() == '/') {
        return folder + std::string(kLogFileName);
    }
    return folder + "/" + std::string(kLogFileName);
}

} // namespace tw::diagnostics
