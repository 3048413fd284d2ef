"""Instructions per tick of a history fetch into a DataFrame by the Python
client, beside a raw socket reader receiving the same reply, counted by
callgrind (wall clock on a shared machine is noise; an instruction count is
not). client_bench.py's history case, counted: the simulator and twconnect
(TIDEWELL_BUILD, a Release build folder) run outside valgrind; each reader
is a Python process of its own under callgrind with its instrumentation on
over the fetch only (so every thread of it counts: the client parses blocks
on worker threads).

Usage: TIDEWELL_BUILD=build/bench /usr/bin/python3 bench/python/history_instructions.py
(TW_BENCH_CG_TICKS ticks, default 200,000).
"""
from __future__ import annotations

import ctypes
import os
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parents[1] / "python"))

TICKS = int(os.environ.get("TW_BENCH_CG_TICKS", 200_000))


def worker(mode: str, port_list: str, library: str) -> None:
    import tidewell
    from client_bench import raw_history
    helper = ctypes.CDLL(library)
    request = f"HTD,BNCH,30,{TICKS},,,0"
    ports = tidewell.Ports(*(int(p) for p in port_list.split(",")))
    with tidewell.Client(ports=ports, start=False, timeout=600) as client:
        # A first fetch outside the count: the connection, the imports and
        # twconnect's own first reading of the history.
        client.history_ticks("BNCH", days=30, count=1)
        helper.tw_start()
        if mode == "raw":
            raw_history(ports.lookup, request.encode())
        else:
            rows = len(client.history_ticks("BNCH", days=30, count=TICKS))
        helper.tw_stop()
    if mode != "raw" and rows != TICKS:
        raise SystemExit(f"{rows} rows of {TICKS}")


def main() -> None:
    from level1_instructions import build_helper, counted
    from tidewell.testing import Feed
    folder = Path(tempfile.mkdtemp(prefix="tidewell-cg-"))
    library = build_helper(folder)
    symbols = folder / "symbols.txt"
    symbols.write_text("BNCH,EQUITY,Bench heavy,100.50,6000\n")
    print(f"load average before: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    with Feed(sim_args=["--symbols", str(symbols)]) as feed:
        p = feed.ports
        port_list = ",".join(str(n) for n in (p.level1, p.level2, p.lookup, p.admin, p.derivative))
        figures = {}
        for mode in ("raw", "client"):
            out = folder / f"callgrind.history.{mode}"
            subprocess.run(["valgrind", "--tool=callgrind", "--instr-atstart=no", f"--callgrind-out-file={out}",
                            sys.executable, __file__, "--worker", mode, port_list, str(library)],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            figures[mode] = counted(out) / TICKS
    print(f"history, {TICKS:,} ticks, instructions per tick: raw socket reader {figures['raw']:,.0f}, "
          f"client into a DataFrame {figures['client']:,.0f}")
    print(f"load average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--worker":
        worker(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        main()
