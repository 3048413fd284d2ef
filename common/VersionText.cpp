#include "common/VersionText.h"

#include "common/TextUtil.h"

namespace tw {

namespace {

// Head number and the text after the first "." (empty when none, or when the
// "." comes first).
int SplitHead(std::string_view text, std::string_view& rest)
{
    size_t dot = text.find('.');
    if (dot != std::string_view::npos && dot > 0) {
        rest = text.substr(dot + 1);
        return AtoiText(text.substr(0, dot));
    }
    rest = {};
    return AtoiText(text);
}

} // namespace

int CompareVersionText(std::string_view a, std::string_view b)
{
    // Each round consumes at least one character of a or ends, so the loop
    // is bounded by the texts' lengths.
    for (;;) {
        std::string_view restA;
        std::string_view restB;
        int headA = SplitHead(a, restA);
        int headB = SplitHead(b, restB);
        if (headA != headB) {
            return headA < headB ? -1 : 1;
        }
        if (restA.empty()) {
            return restB.empty() ? 0 : -1;
        }
        if (restB.empty()) {
            return 1;
        }
        a = restA;
        b = restB;
    }
}

void ParseProtocolVersion(std::string_view text, int& majorVersion, int& minorVersion)
{
    size_t dot = text.find('.');
    if (dot != std::string_view::npos && dot > 0) {
        majorVersion = AtoiText(text.substr(0, dot));
        minorVersion = AtoiText(text.substr(dot + 1));
        return;
    }
    majorVersion = AtoiText(text);
    minorVersion = 0;
}

} // namespace tw
