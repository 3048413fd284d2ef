"""Instructions per line of the Python client's Level1 decoding, counted by
callgrind (wall clock on a shared machine is noise; an instruction count is
not), beside a bare line.split(b",") loop over the same lines.

The case is client_bench.py's: update lines replayed by a fake twconnect
over loopback into a client with one default stream read with async for
(live table on, then off). Each figure comes from a Python process of its
own run under callgrind with collection off; a small helper library turns
it on for the measured span only (the watch that starts the replay up to
the last record, or the split loop), so start-up, imports and making the
sample lines are not counted. The fake twconnect runs outside valgrind.

Usage: /usr/bin/python3 bench/python/level1_instructions.py
(TW_BENCH_CG_LINES lines per run, default 100,000; TW_BENCH_CG_RUNS runs of
each case, default 1).
"""
from __future__ import annotations

import asyncio
import ctypes
import os
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parents[1] / "python"))

LINES = int(os.environ.get("TW_BENCH_CG_LINES", 100_000))
RUNS = int(os.environ.get("TW_BENCH_CG_RUNS", 1))

# tw_collect toggles the counting of the calling thread; tw_start and
# tw_stop turn callgrind's instrumentation (and so the counting of every
# thread) on and off.
HELPER = r"""
#include <valgrind/callgrind.h>
void tw_collect(void) { CALLGRIND_TOGGLE_COLLECT; }
void tw_start(void) { CALLGRIND_START_INSTRUMENTATION; }
void tw_stop(void) { CALLGRIND_STOP_INSTRUMENTATION; }
"""


def build_helper(folder: Path) -> Path:
    source = folder / "collect.c"
    source.write_text(HELPER)
    library = folder / "libcollect.so"
    subprocess.run(["cc", "-O1", "-shared", "-fPIC", "-o", str(library), str(source)], check=True)
    return library


def worker(mode: str, count: int, port: int, library: str) -> None:
    toggle = ctypes.CDLL(library).tw_collect
    if mode == "split":
        from client_bench import sample_lines
        lines = sample_lines(count)
        toggle()
        for line in lines:
            line.split(b",")
        toggle()
        return
    import tidewell

    async def run() -> int:
        client = tidewell.AsyncClient(ports=tidewell.Ports(port, port, port, port, port), start=False,
                                      live_table=mode == "table-on")
        stream = await client.stream()
        read = 0
        toggle()
        await client.watch("SYM0000")
        async for record in stream:
            if record.raw == b"S,BENCH END":
                break
            read += 1
        toggle()
        await client.close()
        return read
    read = asyncio.run(run())
    if read != count:
        raise SystemExit(f"{read} records read of {count}")


def counted(out: Path) -> int:
    """The instructions a callgrind output file counts (its "totals:" line,
    else its "summary:" line: with the instrumentation turned on late the
    summary may say 0)."""
    found: dict[str, int] = {}
    for line in out.read_text().splitlines():
        if line.startswith(("totals:", "summary:")):
            key, value = line.split(":", 1)
            found[key] = int(value.split()[0])
    if not found:
        raise SystemExit(f"no total in {out}")
    return found.get("totals", found.get("summary", 0))


def main() -> None:
    from client_bench import REPLAYER, sample_lines
    folder = Path(tempfile.mkdtemp(prefix="tidewell-cg-"))
    library = build_helper(folder)
    blob = folder / "level1.txt"
    blob.write_bytes(b"".join(line + b"\r\n" for line in sample_lines(LINES)) + b"S,BENCH END\r\n")
    replayer = subprocess.Popen([sys.executable, "-c", REPLAYER, str(blob)], stdout=subprocess.PIPE, text=True)
    print(f"load average before: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    try:
        assert replayer.stdout is not None
        port = int(replayer.stdout.readline())
        for run in range(RUNS):
            figures = {}
            for mode in ("split", "table-on", "table-off"):
                out = folder / f"callgrind.{mode}.{run}"
                subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no",
                                f"--callgrind-out-file={out}", sys.executable, __file__, "--worker", mode,
                                str(LINES), str(port), str(library)],
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                figures[mode] = counted(out) / LINES
            split = figures["split"]
            print(f"level1 decoding, {LINES:,} update lines, instructions per line: split {split:,.0f}, "
                  f"client table on {figures['table-on']:,.0f} (ratio {split / figures['table-on']:.3f}), "
                  f"table off {figures['table-off']:,.0f} (ratio {split / figures['table-off']:.3f}); "
                  f"goal >= 0.5", flush=True)
    finally:
        replayer.kill()
        replayer.wait()
    print(f"load average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[1] == "--worker":
        worker(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    else:
        main()
