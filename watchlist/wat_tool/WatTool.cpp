// wat_tool IN OUT: reads the watchlist file IN exactly as the watchlist
// program opens a file (its view defaults included) and writes OUT as the
// program saves it, with the window placement IN recorded. No window, no
// connection: the document and file code alone.
#include <cstdio>
#include <string>

#include "client_framework/marketdata/L1DataStore.h"
#include "watchlist/engine/WatchlistDoc.h"

namespace {

class NoPaint final : public tw::marketdata::IPaintPoster {
public:
    void PostPaint(tw::marketdata::WindowHandle, int, std::uint32_t) override {}
};

} // namespace

int main(int argc, char** argv)
{
    using namespace tw::watchlist;
    if (argc != 3) {
        std::fprintf(stderr, "usage: wat_tool IN OUT\n");
        return 2;
    }
    NoPaint poster;
    NoReferenceNames names;
    CL1DataStore store(poster, names);
    MemoryWatchlistSettings settings;
    CWatchlistDoc doc(store, 1, settings, nullptr);
    std::string error;
    if (!doc.OpenFile(argv[1], error)) {
        std::fprintf(stderr, "wat_tool: %s\n", error.c_str());
        return 1;
    }
    if (!doc.SaveFile(argv[2], doc.GetFilePlacement(), error)) {
        std::fprintf(stderr, "wat_tool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
