"""A test kit: the simulated vendor and a real twconnect on free loopback
ports, in a private Tidewell folder, for this package's tests and for the
tests of programs written on it.

    from tidewell.testing import Feed
    with Feed() as feed:
        with tidewell.Client(ports=feed.ports, start=False) as client: ...

or, with pytest, the `tidewell_feed` fixture of tidewell.pytest_plugin
(`pytest_plugins = ["tidewell.pytest_plugin"]` in a conftest.py).

The programs are found in TIDEWELL_BUILD (a build folder: its
twconnect_exe/ and vendor_sim/), else on PATH, else in the installed suite.
Faults on request: `drop_vendor_link` (the vendor's level 1 or level 2 link
drops), `kill_twconnect` and `restart_twconnect`, `stop_vendor`.
"""
from __future__ import annotations

import fcntl
import os
import random
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import threading
import time
from pathlib import Path
from types import TracebackType

from .settings import PRODUCT_ID, PRODUCT_VERSION, STARTUP_KEY, Ports

PASSWORD = "pw-demo-1"
READY_TIMEOUT = 30.0


def find_program(name: str) -> str:
    """A suite program (twconnect, twvendorsim) to run."""
    build = os.environ.get("TIDEWELL_BUILD")
    if build:
        for sub in ("bin", "twconnect_exe", "vendor_sim", "."):
            candidate = Path(build) / sub / name
            if candidate.is_file():
                return str(candidate)
    found = shutil.which(name)
    if found:
        return found
    installed = Path("/usr/lib/tidewell/bin") / name
    if installed.is_file():
        return str(installed)
    raise FileNotFoundError(f"{name} not found: set TIDEWELL_BUILD to a build folder")


_taken: set[int] = set()

# The ports tried are handed out in turn through a file every test run of
# this user shares (the suite's own test programs use it too), so that tests
# running side by side never pick the same port before the range has been
# gone through. Without the file the pick is random.
_PORTS_FILE = f"/tmp/tidewell-test-ports-{os.getuid()}"


def _port_range() -> tuple[int, int]:
    """From above every default port of the programs to below the range the
    system hands out for "any port" and outgoing connections."""
    low = 32768
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        pass
    first = 10000
    return first, max(first + 1000, low) - 1


def _next_port_to_try(first: int, last: int) -> int:
    try:
        fd = os.open(_PORTS_FILE, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o600)
    except OSError:
        return random.randint(first, last)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX)
        text = os.pread(fd, 15, 0).decode("ascii", "replace").strip()
        given = int(text) if text.isdigit() else 0
        port = random.randint(first, last) if given == 0 else given + 1 if first <= given < last else first
        os.ftruncate(fd, 0)
        os.pwrite(fd, f"{port}\n".encode(), 0)
        return port
    except OSError:
        return random.randint(first, last)
    finally:
        os.close(fd)


def free_port() -> int:
    """A loopback port nobody listens on, below the range the system hands
    out for outgoing connections (a program restarted on it finds it free)."""
    first, last = _port_range()
    for _ in range(1000):
        port = _next_port_to_try(first, last)
        if port in _taken:
            continue
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
        _taken.add(port)
        return port
    raise RuntimeError("no free loopback port")


def write_settings(home: Path, values: dict[str, str]) -> None:
    """Writes start-up values into a new settings store in home, before any
    program of the suite runs there (same layout the programs create)."""
    db = sqlite3.connect(home / "registry.db")
    try:
        db.executescript("""
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS reg_keys(id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE, name TEXT NOT NULL COLLATE NOCASE,
    UNIQUE(parent, name));
CREATE TABLE IF NOT EXISTS reg_values(key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, name));
INSERT OR IGNORE INTO reg_keys(id, parent, name) VALUES (1, NULL, 'HKEY_CURRENT_USER');
INSERT OR IGNORE INTO reg_keys(id, parent, name) VALUES (2, NULL, 'HKEY_LOCAL_MACHINE');
PRAGMA user_version = 1;
""")
        key = 1
        for name in STARTUP_KEY:
            db.execute("INSERT OR IGNORE INTO reg_keys(parent, name) VALUES (?, ?)", (key, name))
            key = int(db.execute("SELECT id FROM reg_keys WHERE parent = ? AND name = ?", (key, name)).fetchone()[0])
        for name, value in values.items():
            db.execute("INSERT OR REPLACE INTO reg_values(key, name, type, data) VALUES (?, ?, 1, ?)",
                       (key, name, value.encode() + b"\0"))
        db.commit()
    finally:
        db.close()


class _Process:
    """A child process whose output is collected on a thread."""

    def __init__(self, args: list[str], env: dict[str, str], stdin: bytes | None = None) -> None:
        self.args = args
        self.output = ""
        self._lock = threading.Lock()
        self.proc = subprocess.Popen(args, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        assert self.proc.stdin is not None
        if stdin:
            self.proc.stdin.write(stdin)
        self.proc.stdin.close()
        threading.Thread(target=self._collect, daemon=True).start()

    def _collect(self) -> None:
        assert self.proc.stdout is not None
        for raw in iter(self.proc.stdout.readline, b""):
            with self._lock:
                if len(self.output) < 1_000_000:
                    self.output += raw.decode("latin-1")

    def text(self) -> str:
        with self._lock:
            return self.output

    def stop(self, sig: int = signal.SIGTERM) -> None:
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, sig)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait(5)


def _wait_port(port: int, timeout: float, alive: _Process) -> bool:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if alive.proc.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


class Feed:
    """twvendorsim and twconnect on free ports in a private folder."""

    def __init__(self, sim_args: list[str] | None = None, startup: dict[str, str] | None = None,
                 home: str | None = None) -> None:
        self._own_home = home is None
        self.home = Path(home or tempfile.mkdtemp(prefix="tidewell-test-"))
        os.chmod(self.home, 0o700)
        self.ports = Ports(level1=free_port(), level2=free_port(), lookup=free_port(), admin=free_port(),
                           derivative=free_port())
        self.login_port = free_port()
        self.sim_args = list(sim_args or [])
        self.startup = dict(startup or {})
        self.sim: _Process | None = None
        self.twconnect: _Process | None = None
        self.sim_ports: dict[str, int] = {}
        # The runtime folder holds the single-instance lock: a folder of its
        # own keeps this twconnect apart from any other on the machine.
        self.env = dict(os.environ, TIDEWELL_HOME=str(self.home), XDG_RUNTIME_DIR=str(self.home))

    # -- lifetime --
    def start(self) -> "Feed":
        values = {"AdminPort": str(self.ports.admin), "Level1Port": str(self.ports.level1),
                  "Level2Port": str(self.ports.level2), "LookupPort": str(self.ports.lookup),
                  "DerivativePort": str(self.ports.derivative), "LoginPort": str(self.login_port),
                  "ShutdownDelayStartup": "60", "LogPath": str(self.home / "logs"),
                  # twconnect stays up between one client and the next however
                  # slowly the next starts (a command line importing pandas on
                  # a busy machine takes longer than twconnect's usual 5 s).
                  "ShutdownDelayLastClient": "3600"}
        values.update(self.startup)
        write_settings(self.home, values)
        accounts = self.home / "accounts.txt"
        accounts.write_text(f"demo\t{PASSWORD}\t5000\tMRKTSCANS\t4242\n")
        self.start_vendor()
        self.start_twconnect()
        return self

    def start_vendor(self) -> None:
        args = [find_program("twvendorsim"), "--date", "20240415", "--time", "10:00:00", "--news-interval", "0",
                "--control-port", "0", "--scans-port", "0", "--scans-login-port", "0"]
        if self.sim_ports:
            options = {"LEVEL1": "--level1-port", "LEVEL2": "--level2-port", "HISTORY": "--history-port",
                       "SYMBOLLOOKUP": "--symbol-lookup-port", "OPTIONCHAINS": "--option-chains-port",
                       "NEWS": "--news-port", "MARKETSUMMARY": "--market-summary-port"}
            for server, option in options.items():
                if server in self.sim_ports:
                    args += [option, str(self.sim_ports[server])]
        else:
            for option in ("--level1-port", "--level2-port", "--history-port", "--symbol-lookup-port",
                           "--option-chains-port", "--news-port", "--market-summary-port"):
                args += [option, str(free_port())]
        args += ["--login-port", str(self.login_port), "--accounts", str(self.home / "accounts.txt")]
        args += self.sim_args
        self.sim = _Process(args, self.env)
        deadline = time.monotonic() + READY_TIMEOUT
        while "READY\n" not in self.sim.text():
            if self.sim.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("twvendorsim did not start:\n" + self.sim.text())
            time.sleep(0.02)
        for line in self.sim.text().splitlines():
            words = line.split()
            if len(words) == 3 and words[1] == "PORT":
                self.sim_ports[words[0]] = int(words[2])

    def start_twconnect(self) -> None:
        args = [find_program("twconnect"), "-login", "demo", "-password-stdin", "-autoconnect",
                "-product", PRODUCT_ID, "-version", PRODUCT_VERSION]
        self.twconnect = _Process(args, self.env, (PASSWORD + "\n").encode())
        if not _wait_port(self.ports.admin, READY_TIMEOUT, self.twconnect):
            raise RuntimeError("twconnect did not start:\n" + self.twconnect.text())

    def stop(self) -> None:
        for proc in (self.twconnect, self.sim):
            if proc is not None:
                proc.stop()
        if self._own_home:
            shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self) -> "Feed":
        return self.start()

    def __exit__(self, t: type[BaseException] | None, v: BaseException | None, tb: TracebackType | None) -> None:
        self.stop()

    # -- faults --
    def control(self, command: str) -> list[str]:
        """One command to the simulator's control port; its reply lines."""
        with socket.create_connection(("127.0.0.1", self.sim_ports["CONTROL"]), timeout=10) as s:
            s.sendall(command.encode() + b"\n")
            f = s.makefile("rb")
            lines: list[str] = []
            for raw in f:
                line = raw.decode().rstrip("\n")
                if line == "END":
                    break
                lines.append(line)
                if line.startswith(("OK", "ERR")):
                    break
            return lines

    def drop_vendor_link(self, server: str = "LEVEL1") -> None:
        """The simulator drops twconnect's link to one of its servers."""
        self.control(f"DROP {server}")

    def kill_twconnect(self) -> None:
        """twconnect dies at once (SIGKILL): every port closes."""
        if self.twconnect is not None:
            self.twconnect.stop(signal.SIGKILL)

    def restart_twconnect(self) -> None:
        """Starts twconnect again on the same ports."""
        self.kill_twconnect()
        self.start_twconnect()

    def stop_vendor(self) -> None:
        if self.sim is not None:
            self.sim.stop()

    def twconnect_output(self) -> str:
        return self.twconnect.text() if self.twconnect else ""
