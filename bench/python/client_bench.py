"""Speed of the Python client tidewell, each figure beside its baseline
measured in the same run:

1. Level1 decoding end to end: 500,000 update lines replayed by a fake
   twconnect over loopback into a client with one default stream read with
   async for (live table on, then off), against a bare line.split(b",")
   loop over the same lines (goal: at least 0.5 x its rate).
2. A history of TW_BENCH_TICKS ticks (default 1,000,000) into a DataFrame
   against a raw socket reader receiving the same reply from twconnect
   (goal: at least 0.8 x its rate).
3. Live: TW_BENCH_SYMBOLS symbols (default 5,000) at the simulator's full
   rate for TW_BENCH_SECONDS seconds (default 30): the client's lag over
   time (it must not grow) and the latency from the simulator's send to the
   record reaching the caller, p50, against a raw asyncio socket reader on
   the same feed (goal: at most 1.2 x its p50).

Usage: TIDEWELL_BUILD=<release build folder> /usr/bin/python3 bench/python/client_bench.py
(the programs of build/package, scripts/package's optimised build, by default;
TW_BENCH_CASES names the cases to run, of decode,history,live; all by default).
level1_instructions.py counts the decoding case's instructions per line.
"""
from __future__ import annotations

import asyncio
import datetime as dt
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python"))
os.environ.setdefault("TIDEWELL_BUILD", str(ROOT / "build" / "package"))

import tidewell  # noqa: E402
from tidewell.testing import Feed  # noqa: E402

SYMBOLS = int(os.environ.get("TW_BENCH_SYMBOLS", 5000))
TICKS = int(os.environ.get("TW_BENCH_TICKS", 1_000_000))
SECONDS = float(os.environ.get("TW_BENCH_SECONDS", 30))
#: The cases to run (comma-separated: decode, history, live; all by default).
CASES = set(os.environ.get("TW_BENCH_CASES", "decode,history,live").split(","))


def sample_lines(n: int) -> list[bytes]:
    lines = []
    for i in range(n):
        lines.append(b"Q,SYM%04d,175.%02d,%d,10:00:%02d.%06d,12,%d,175.40,1300,175.46,2900,175.78,175.92,175.07,175.03,"
                     b"Cav,8E," % (i % 5000, i % 100, 100 + i % 900, i % 60, i % 999999, 1977326 + i))
    return lines


# A twconnect stand-in for the decoding case: it answers the protocol
# request, waits for the first watch, then sends its file of lines at once
# and stays connected.
REPLAYER = r"""
import socket, sys
blob = open(sys.argv[1], "rb").read()
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(4)
print(server.getsockname()[1], flush=True)
while True:
    conn, _ = server.accept()
    f = conn.makefile("rb")
    for line in f:
        if line.startswith(b"S,SET PROTOCOL"):
            conn.sendall(b"S,CURRENT PROTOCOL,6.2,\r\n")
        elif line.startswith(b"w"):
            conn.sendall(blob)
            break
    for line in f:
        pass
    conn.close()
"""
DECODE_LINES = 500_000


def bench_decode(live_table: bool = True) -> tuple[float, float, int, int]:
    """Level1 decoding end to end: DECODE_LINES update lines replayed by a
    fake twconnect over loopback into a client with one default stream,
    read with async for; against a bare line.split(b",") loop over the
    same lines. (split lines/s, client lines/s, records read, dropped)."""
    lines = sample_lines(DECODE_LINES)
    blob_file = Path(tempfile.mkdtemp(prefix="tidewell-bench-")) / "level1.txt"
    blob_file.write_bytes(b"".join(line + b"\r\n" for line in lines) + b"S,BENCH END\r\n")
    replayer = subprocess.Popen([sys.executable, "-c", REPLAYER, str(blob_file)], stdout=subprocess.PIPE, text=True)
    try:
        assert replayer.stdout is not None
        port = int(replayer.stdout.readline())

        async def run() -> tuple[float, int, int]:
            client = tidewell.AsyncClient(ports=tidewell.Ports(port, port, port, port, port), start=False,
                                          live_table=live_table)
            stream = await client.stream()
            read = 0
            t = time.perf_counter()
            await client.watch("SYM0000")
            async for record in stream:
                if record.raw == b"S,BENCH END":
                    break
                read += 1
            elapsed = time.perf_counter() - t
            dropped = stream.dropped
            await client.close()
            return elapsed, read, dropped
        # By turns, the split loop and the client, so that a change of the
        # machine's pace within the run moves both alike; the best of each.
        best = (float("inf"), 0, 0)
        best_split = float("inf")
        for _ in range(5):
            t = time.perf_counter()
            for line in lines:
                line.split(b",")
            best_split = min(best_split, time.perf_counter() - t)
            result = asyncio.run(run())
            best = min(best, result)
    finally:
        replayer.kill()
        replayer.wait()
    return len(lines) / best_split, len(lines) / best[0], best[1], best[2]


def raw_history(port: int, request: bytes) -> tuple[float, int]:
    t = time.perf_counter()
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(b"S,SET PROTOCOL,6.2\r\n" + request + b"\r\n")
        total = 0
        tail = b""
        while True:
            chunk = s.recv(1 << 20)
            if not chunk:
                break
            total += len(chunk)
            tail = (tail + chunk)[-64:]
            if tail.endswith(b"!ENDMSG!,\r\n"):
                break
    return time.perf_counter() - t, total


def bench_history(feed: Feed) -> tuple[float, float, int]:
    request = f"HTD,BNCH,30,{TICKS},,,0"
    raw_times, client_times, rows = [], [], 0
    with tidewell.Client(ports=feed.ports, start=False, timeout=120) as client:
        for _ in range(3):
            raw_times.append(raw_history(feed.ports.lookup, request.encode())[0])
            t = time.perf_counter()
            frame = client.history_ticks("BNCH", days=30, count=TICKS)
            client_times.append(time.perf_counter() - t)
            rows = len(frame)
    return rows / min(raw_times), rows / min(client_times), rows


def micros_of_day() -> float:
    now = dt.datetime.now(dt.timezone.utc)
    return (now.hour * 3600 + now.minute * 60 + now.second) * 1e6 + now.microsecond


async def bench_live(feed: Feed) -> dict[str, float]:
    symbols = [f"B{i:04d}" for i in range(SYMBOLS)]
    raw_latency: list[float] = []
    client_latency: list[float] = []
    lag_samples: list[tuple[float, int, float]] = []

    async def raw_reader(stop: asyncio.Event) -> None:
        reader, writer = await asyncio.open_connection("127.0.0.1", feed.ports.level1, limit=1 << 16)
        writer.write(b"S,SET PROTOCOL,6.2\nS,TIMESTAMPSOFF\nS,SELECT UPDATE FIELDS,Most Recent Trade Time\n"
                     + b"".join(b"w%s\n" % s.encode() for s in symbols))
        await writer.drain()
        while not stop.is_set():
            line = await reader.readuntil(b"\n")
            if line[:1] == b"Q":
                stamp = line.split(b",")[2]
                if len(stamp) >= 15:
                    sent = (int(stamp[0:2]) * 3600 + int(stamp[3:5]) * 60 + int(stamp[6:8])) * 1e6 + int(stamp[9:15])
                    raw_latency.append(micros_of_day() - sent)
        writer.close()

    async with tidewell.AsyncClient(ports=feed.ports, start=False, timeout=60) as client:
        await client.set_timestamps(False)
        await client.select_fields("Most Recent Trade Time")
        stream = await client.stream("queue", maxsize=1_000_000)
        await client.watch(*symbols)
        stop = asyncio.Event()
        raw_task = asyncio.create_task(raw_reader(stop))
        start = time.monotonic()
        # Warm-up: the snapshots of every symbol go by first, read and let
        # go (a stream not read for longer than its max_age drops what
        # waited, as it should: those drops are not the measurement's).
        while time.monotonic() - start < 5:
            try:
                await stream.get(0.5)
            except asyncio.TimeoutError:
                pass
        raw_latency.clear()
        dropped_before = stream.dropped
        measure_from = time.monotonic()
        while time.monotonic() - measure_from < SECONDS:
            record = await stream.get()
            if isinstance(record, tidewell.Update):
                t = record.most_recent_trade_time
                if t is not None:
                    sent = (t.hour * 3600 + t.minute * 60 + t.second) * 1e6 + t.microsecond
                    client_latency.append(micros_of_day() - sent)
            if len(client_latency) % 2000 == 0:
                depth, age = stream.lag()
                lag_samples.append((time.monotonic() - start, depth, age))
        stop.set()
        raw_task.cancel()
        dropped = stream.dropped - dropped_before
    third = max(1, len(lag_samples) // 3)
    return {
        "raw_p50_us": statistics.median(raw_latency) if raw_latency else float("nan"),
        "client_p50_us": statistics.median(client_latency) if client_latency else float("nan"),
        "records": float(len(client_latency)),
        "records_per_s": len(client_latency) / SECONDS,
        "lag_first_third_s": statistics.mean(a for _, _, a in lag_samples[:third]) if lag_samples else 0.0,
        "lag_last_third_s": statistics.mean(a for _, _, a in lag_samples[-third:]) if lag_samples else 0.0,
        "dropped": float(dropped),
    }


def feed_cases() -> None:
    """The history and live cases, against the simulator and twconnect."""
    home = Path(tempfile.mkdtemp(prefix="tidewell-bench-"))
    symbols_file = home / "symbols.txt"
    symbols_file.write_text("BNCH,EQUITY,Bench heavy,100.50,6000\n" +
                            "".join(f"B{i:04d},EQUITY,Bench {i},{10 + i % 290}.50\n" for i in range(SYMBOLS)))
    with Feed(sim_args=["--symbols", str(symbols_file), "--stamp-send-time"]) as feed:
        tidewell.Client(ports=feed.ports, start=False, timeout=60).open()
        if "history" in CASES:
            raw_rate, client_rate, rows = bench_history(feed)
            print(f"history: {rows:,} ticks; raw socket reader {raw_rate:,.0f} ticks/s, DataFrame "
                  f"{client_rate:,.0f} ticks/s, ratio {client_rate / raw_rate:.2f} (goal >= 0.8)")
        if "live" not in CASES:
            return
        live = asyncio.run(bench_live(feed))
        print(f"live: {SYMBOLS} symbols, {live['records']:,.0f} updates in {SECONDS:.0f} s "
              f"({live['records_per_s']:,.0f}/s); lag (age of the oldest queued) first third "
              f"{live['lag_first_third_s'] * 1000:.1f} ms, last third {live['lag_last_third_s'] * 1000:.1f} ms; "
              f"dropped {live['dropped']:.0f}")
        print(f"live latency p50: raw asyncio reader {live['raw_p50_us']:.0f} us, client {live['client_p50_us']:.0f} us, "
              f"ratio {live['client_p50_us'] / live['raw_p50_us']:.2f} (goal <= 1.2)")


def main() -> None:
    print(f"load average before: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    for live_table in ((True, False) if "decode" in CASES else ()):
        split_rate, decode_rate, read, dropped = bench_decode(live_table)
        print(f"level1 decoding, case: {DECODE_LINES:,} update lines replayed by a fake twconnect over loopback, "
              f"one default stream read with async for, live table {'on' if live_table else 'off'}: "
              f"split {split_rate:,.0f} lines/s, client {decode_rate:,.0f} lines/s, "
              f"ratio {decode_rate / split_rate:.2f} (goal >= 0.5); {read:,} records read, {dropped:,} dropped")
    if CASES & {"history", "live"}:
        feed_cases()
    print(f"load average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")


if __name__ == "__main__":
    main()
