// Instructions a bench's own main thread executes over a span, counted by
// valgrind's callgrind when the bench runs under it (wall clock on a shared
// machine is noise; an instruction count is not). Run a bench as
//   valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file=callgrind.out.%p BENCH
// (from a folder the bench may write in); outside valgrind Available() is
// false and nothing is counted. The count covers the main thread only, so a
// helper thread of the bench (a plain client splitting the same lines) does
// not add to the program's figure. (BenchSupport.h's CInstructionCount
// counts a program the bench starts instead.)
#pragma once

#include <unistd.h>

#include <valgrind/callgrind.h>

#include "bench/CallgrindDump.h"

#include <cstdint>
#include <optional>
#include <string>

namespace twbench {

class COwnInstructionCount {
public:
    static bool Available() { return RUNNING_ON_VALGRIND != 0; }

    // Starts the span: every count so far is set to zero.
    void Start()
    {
        if (Available()) {
            CALLGRIND_ZERO_STATS;
        }
    }

    // Ends the span: the main thread's instructions since Start, read back
    // from the dump callgrind writes (nothing outside valgrind or when the
    // dump cannot be read).
    std::optional<double> Stop()
    {
        if (!Available()) {
            return std::nullopt;
        }
        CALLGRIND_DUMP_STATS_AT("bench span");
        ++m_dumps;
        // callgrind.out.PID.DUMP-THREAD; thread 1 is the main thread.
        const std::string path =
            "callgrind.out." + std::to_string(::getpid()) + "." + std::to_string(m_dumps) + "-01";
        const std::optional<uint64_t> total = CallgrindDumpTotal(path);
        return total ? std::optional<double>(static_cast<double>(*total)) : std::nullopt;
    }

private:
    int m_dumps = 0;
};

} // namespace twbench
