#!/usr/bin/python3
"""The nine programs through twconnect's outages, measured by hand.

twvendorsim and twconnect on free loopback ports in a private folder (the
kit of python/tidewell/testing.py), and the nine programs as a user runs
them, each its own process on Qt's offscreen platform: TWWatchlist with a
watchlist of three symbols; TWTimeAndSales, TWCharts, TWOptionChains,
TWMarketDepth and TWSnapQuote on KRNX; TWScans; Diagnostics; DUVazu. Then,
one after another, the outages:

  a  twconnect's program missing for a while (renamed away in the build
     folder and killed), then back;
  b  every twconnect of the folder killed every 0.3 s for a while, then left
     alone (the most twconnects alive at once is counted);
  c  the Level1 port, then the Admin port, held by another process of the
     user across twconnect's restart for a while, then freed;
  d  a listener of another user (uid 65534; needs root) on the Level1 port
     for a while, then gone.

For each outage and program the table says what the program's status texts
said during the outage (its log's "StatusBar:" lines: any that names a
port held or a listener refused, and the last three), and
whether its stale mark showed then (its log's "Values shown stale"), and the
seconds from the outage's end to live data: the log's first "Live data
again" line (TWScans, with no scan running, shows no data: its
"Reconnected to Tidewell"; Diagnostics logs neither: its return to
twconnect's client list). A program live before the outage ended shows the
seconds as negative.

Run:  bench/display_outages.py [--build build/asan] [--cases abcd]
                               [--seconds 60] [--short 30] [--foreign 20]
The build folder's programs are used as they are (a sanitizer build is
slower to start than a release build); case a renames its twconnect and
always puts it back.
"""
from __future__ import annotations

import argparse
import os
import signal
import socket
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python"))

from tidewell.testing import PASSWORD, Feed  # noqa: E402

NOBODY = 65534


@dataclass
class Program:
    name: str
    args: list[str]
    live: str = "Live data again: "  # the log line that shows data again
    holds: tuple[str, ...] = ("KRNX",)  # and one of what it must hold
    proc: subprocess.Popen[bytes] | None = None
    mark: int = 0

    def log_path(self, home: Path) -> Path:
        assert self.proc is not None
        return home / "logs" / f"{self.name}Log_{self.proc.pid}.txt"

    def log(self, home: Path) -> str:
        try:
            return self.log_path(home).read_bytes().decode("utf-8", "replace")
        except OSError:
            return ""

    def since_mark(self, home: Path) -> str:
        return self.log(home)[self.mark:]


class OutageFeed(Feed):
    """The kit's feed, with a saved login (so that a twconnect a program
    starts logs in by itself), the scans services and a headline a second."""

    def __init__(self) -> None:
        super().__init__(sim_args=["--news-interval", "1"], startup={"SaveLoginPassword": "1"})

    def start_vendor(self) -> None:
        (self.home / "accounts.txt").write_text(f"demo\t{PASSWORD}\t5000\tMRKTSCANS CUSTSCANS\t4242\n")
        super().start_vendor()

    def start_twconnect(self) -> None:
        # As the kit starts it, with the login saved.
        import tidewell.testing as kit
        from tidewell.settings import PRODUCT_ID, PRODUCT_VERSION
        args = [kit.find_program("twconnect"), "-login", "demo", "-password-stdin", "-autoconnect", "-savelogininfo",
                "-product", PRODUCT_ID, "-version", PRODUCT_VERSION]
        self.twconnect = kit._Process(args, self.env, (PASSWORD + "\n").encode())
        if not kit._wait_port(self.ports.admin, kit.READY_TIMEOUT, self.twconnect):
            raise RuntimeError("twconnect did not start:\n" + self.twconnect.text())


def twconnects(home: Path) -> list[int]:
    """The twconnect processes running with this folder as their home."""
    found = []
    marker = f"TIDEWELL_HOME={home}".encode()
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if (entry / "comm").read_text().strip() != "twconnect":
                continue
            if marker in (entry / "environ").read_bytes().split(b"\0"):
                found.append(int(entry.name))
        except OSError:
            continue
    return found


def kill_twconnects(home: Path) -> int:
    killed = 0
    for pid in twconnects(home):
        try:
            os.kill(pid, signal.SIGKILL)
            killed += 1
        except ProcessLookupError:
            pass
    return killed


def clients_of_twconnect(port: int, name: str) -> bool:
    """Whether twconnect's client statistics name a client name."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
            s.sendall(b"S,CLIENTSTATS ON\n")
            text = b""
            end = time.monotonic() + 3
            while time.monotonic() < end and name.encode() not in text:
                s.settimeout(max(0.05, end - time.monotonic()))
                chunk = s.recv(65536)
                if not chunk:
                    break
                text += chunk
            return name.encode() in text
    except OSError:
        return False


def holder(port: int, user: int | None) -> subprocess.Popen[bytes]:
    """Another process listening on the loopback port (of another user when
    user is given); it says READY once it listens."""
    code = ("import socket,sys,time\n"
            "s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
            f"s.bind(('127.0.0.1',{port})); s.listen(16); print('READY', flush=True)\n"
            "while True:\n"
            "    c,_=s.accept(); c.settimeout(0.2)\n"
            "    try: c.recv(4096)\n"
            "    except OSError: pass\n"
            "    c.close()\n")
    deadline = time.monotonic() + 10
    while True:
        proc = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                user=user, start_new_session=True)
        assert proc.stdout is not None
        if proc.stdout.readline().strip() == b"READY":
            return proc
        proc.wait()
        # The port is still twconnect's (a new one took it first): it goes.
        if time.monotonic() > deadline:
            raise RuntimeError(f"port {port} could not be taken")
        time.sleep(0.05)


class Bench:
    def __init__(self, build: Path, seconds: float, short: float, foreign: float) -> None:
        self.build = build
        self.seconds = seconds
        self.short = short
        self.foreign = foreign
        os.environ["TIDEWELL_BUILD"] = str(build)
        self.feed = OutageFeed()
        self.home = self.feed.home
        self.programs: list[Program] = []
        self.diagnostics_listed = False

    def start(self) -> None:
        self.feed.start()
        watchlist = self.home / "Outage.wat"
        watchlist.write_bytes(b"Columns=Symbol:800;Tick Trend:900;Change:800;% Chg:800;Last:900;Volume:1000;"
                              b"Bid:900;Ask:900;B Size:700;A Size:700;High:900;Low:900;T Time:1000;\r\n"
                              b"Symbols=KRNX:1,;VTRA:2,;ATLS:3,;\r\n")
        self.programs = [
            Program("TWWatchlist", [str(watchlist)], holds=("KRNX", "VTRA", "ATLS")),
            Program("TWTimeAndSales", ["-symbol", "KRNX"]),
            Program("TWCharts", ["-symbol", "KRNX"]),
            Program("TWOptionChains", ["-symbol", "KRNX"]),
            Program("TWMarketDepth", ["-symbol", "KRNX"]),
            Program("TWSnapQuote", ["-symbol", "KRNX"]),
            Program("TWScans", [], live="Reconnected to Tidewell", holds=("",)),
            Program("Diagnostics", [], live="", holds=("",)),
            Program("DUVazu", [], holds=("N,",)),
        ]
        env = dict(self.feed.env, QT_QPA_PLATFORM="offscreen",
                   TIDEWELL_MESSAGEBOX_RECORD=str(self.home / "boxes.txt"))
        for program in self.programs:
            out = open(self.home / f"{program.name}.out", "wb")
            program.proc = subprocess.Popen([str(self.build / "bin" / program.name), *program.args], env=env,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                            start_new_session=True)
        # Every program that shows data has shown some.
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if all(clients_of_twconnect(self.feed.ports.admin, p.name) for p in self.programs
                   if p.name != "Diagnostics"):
                break
            time.sleep(1)
        time.sleep(5)
        # Diagnostics is followed through twconnect's client list when it is
        # on it.
        self.diagnostics_listed = clients_of_twconnect(self.feed.ports.admin, "Diagnostics")

    def stop(self) -> None:
        for program in self.programs:
            if program.proc is not None and program.proc.poll() is None:
                os.killpg(program.proc.pid, signal.SIGTERM)
        for program in self.programs:
            if program.proc is not None:
                try:
                    program.proc.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(program.proc.pid, signal.SIGKILL)
        kill_twconnects(self.home)
        self.feed.stop()

    # -- one outage --
    def run_case(self, title: str, fault: Callable[[], str]) -> None:
        for program in self.programs:
            program.mark = len(program.log(self.home))
        outcome: list[str] = []
        worker = threading.Thread(target=lambda: outcome.append(fault()))
        started = time.monotonic()
        worker.start()
        ended: float | None = None
        seen: dict[str, float] = {}  # first live line, seconds from the start
        during: dict[str, str] = {}  # each log from the fault's start to its end
        diagnostics_gone = False
        last_query = 0.0
        while True:
            now = time.monotonic()
            if ended is None and not worker.is_alive():
                ended = now
                during = {p.name: p.since_mark(self.home) for p in self.programs}
            followed = len(self.programs) - (0 if self.diagnostics_listed else 1)
            if ended is not None and (len(seen) >= followed or now > ended + 60):
                break
            for program in self.programs:
                if program.name in seen:
                    continue
                if program.name == "Diagnostics":
                    # Back in twconnect's client list after it was gone.
                    if self.diagnostics_listed and now - last_query >= 1:
                        last_query = now
                        present = clients_of_twconnect(self.feed.ports.admin, "Diagnostics")
                        if not present:
                            diagnostics_gone = True
                        elif diagnostics_gone:
                            seen[program.name] = time.monotonic() - started
                    continue
                log = program.since_mark(self.home)
                at = log.find(program.live)
                while at >= 0:
                    line = log[at:log.find("\n", at)]
                    if any(h in line for h in program.holds):
                        seen[program.name] = now - started
                        break
                    at = log.find(program.live, at + 1)
            time.sleep(0.1)
        worker.join()
        assert ended is not None
        outage = ended - started
        print(f"\n{title}")
        if outcome:
            print(f"  {outcome[0]}")
        print(f"  fault lasted {outage:.1f} s")
        print(f"  {'program':<16} {'stale':<6} {'live after end (s)':>18}  status texts during the fault (any naming a cause, the last 3)")
        for program in self.programs:
            log = during[program.name]
            texts: list[str] = []
            for line in log.splitlines():
                if "StatusBar: " in line:
                    text = line.split("StatusBar: ", 1)[1].strip()
                    if text not in texts[-1:]:
                        texts.append(text)
            stale = "Values shown stale" in log
            live = "never" if program.name not in seen else f"{seen[program.name] - outage:.1f}"
            if program.name == "Diagnostics" and not self.diagnostics_listed:
                live = "not followed"
            alive = program.proc is not None and program.proc.poll() is None
            # What names a cause (a port held, a listener refused) is shown
            # whenever it was said; then the last texts.
            causes = [t for t in dict.fromkeys(texts) if "held" in t or "refused" in t or "another user" in t]
            rest = [t for t in texts[-3:] if t not in causes]
            shown = " | ".join(causes[:2] + rest) if texts else "-"
            print(f"  {program.name:<16} {'yes' if stale else 'no':<6} {live:>18}  {shown}"
                  f"{'' if alive else '  (the program ENDED)'}")
        sys.stdout.flush()

    # -- the faults --
    def missing_program(self) -> str:
        exe = self.build / "bin" / "twconnect"
        away = exe.with_name("twconnect.away")
        exe.rename(away)
        try:
            kill_twconnects(self.home)
            time.sleep(self.seconds)
        finally:
            away.rename(exe)
        return f"twconnect's program missing for {self.seconds:.0f} s"

    def killed_again_and_again(self) -> str:
        most = 0
        kills = 0
        end = time.monotonic() + self.seconds
        while time.monotonic() < end:
            alive = twconnects(self.home)
            most = max(most, len(alive))
            kills += kill_twconnects(self.home)
            time.sleep(0.3)
        # Afterwards (beside the recovery): how many run at once while the
        # programs start theirs.
        after = [0]

        def count() -> None:
            settle = time.monotonic() + 10
            while time.monotonic() < settle:
                after[0] = max(after[0], len(twconnects(self.home)))
                time.sleep(0.1)
            print(f"  b: at most {after[0]} twconnects alive at once in the 10 s after the killing stopped")

        threading.Thread(target=count, daemon=True).start()
        return (f"every twconnect killed every 0.3 s for {self.seconds:.0f} s: {kills} killed, at most {most} alive "
                f"at once during it")

    def hold_across_restart(self, port: int, uid: int | None, seconds: float) -> None:
        """Kills twconnect and holds its port (as uid, or as this user) for a while."""
        kill_twconnects(self.home)
        held = holder(port, uid)
        try:
            time.sleep(seconds)
        finally:
            os.killpg(held.pid, signal.SIGKILL)
            held.wait()

    def port_held(self, port: int, name: str) -> str:
        self.hold_across_restart(port, None, self.short)
        return f"{name} port {port} held by another process of the user for {self.short:.0f} s across the restart"

    def foreign_listener(self) -> str:
        if os.geteuid() != 0:
            return "skipped: a listener of another user needs root"
        port = self.feed.ports.level1
        self.hold_across_restart(port, NOBODY, self.foreign)
        return f"a listener of uid {NOBODY} on the Level1 port {port} for {self.foreign:.0f} s"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build" / "asan"))
    parser.add_argument("--cases", default="abcd")
    parser.add_argument("--seconds", type=float, default=60, help="outage of cases a and b")
    parser.add_argument("--short", type=float, default=30, help="port held in case c")
    parser.add_argument("--foreign", type=float, default=20, help="foreign listener in case d")
    options = parser.parse_args()
    bench = Bench(Path(options.build).resolve(), options.seconds, options.short, options.foreign)
    bench.start()
    try:
        print(f"nine programs on {bench.home}; twconnect's ports {bench.feed.ports}")
        cases = {
            "a": ("a. twconnect's program missing, then back", bench.missing_program),
            "b": ("b. twconnect killed every 0.3 s, then left alone", bench.killed_again_and_again),
            "c": ("c1. the Level1 port held across twconnect's restart, then freed",
                  lambda: bench.port_held(bench.feed.ports.level1, "Level1")),
            "C": ("c2. the Admin port held across twconnect's restart, then freed",
                  lambda: bench.port_held(bench.feed.ports.admin, "Admin")),
            "d": ("d. a listener of another user on the Level1 port, then gone", bench.foreign_listener),
        }
        for key in options.cases.replace("c", "cC"):
            if key in cases:
                title, fault = cases[key]
                bench.run_case(title, fault)
    finally:
        bench.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
