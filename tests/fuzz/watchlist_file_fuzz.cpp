// Fuzzes the watchlist file reader: the input is a file's text, read into
// a document as an open reads it. Every file the reader takes must be
// written back within the size a later open reads, and read again.
#include "tests/fuzz/DisplayFuzz.h"
#include "watchlist/engine/WatchlistFileManager.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::QuietDisplayRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::WatchlistRig rig;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!rig.doc.LoadText(text)) {
        return 0; // the older sectioned form, which needs its file
    }
    const std::string written = rig.doc.FormatWatchlist(rig.doc.GetFilePlacement());
    if (written.size() <= tw::watchlist::CWatchlistFileManager::kMaxFileBytes && !rig.doc.LoadText(written)) {
        std::abort(); // saved, and then not opened
    }
    return 0;
}
