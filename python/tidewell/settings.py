"""Where twconnect listens, and how to start it when it does not.

The port numbers come from the settings store the suite's programs share
(registry.db in the user's Tidewell folder: TIDEWELL_HOME, else
$XDG_CONFIG_HOME/tidewell, else ~/.config/tidewell). The store is opened
read-only through SQLite itself and closed again after one query; nothing is
ever written, so a running program's store is never disturbed. A port that
is missing or unreadable takes its default, as the programs do.
"""
from __future__ import annotations

import os
import shutil
import sqlite3
import subprocess
from dataclasses import dataclass, replace
from pathlib import Path

#: The product id this client registers with and starts twconnect with.
PRODUCT_ID = "TIDEWELL_PYTHON"
#: The version text sent beside PRODUCT_ID.
PRODUCT_VERSION = "1.0"
#: The protocol version spoken on every port.
PROTOCOL = "6.2"
#: Loopback address twconnect listens on.
HOST = "127.0.0.1"

STARTUP_KEY = ("Software", "Korvex", "Tidewell", "Startup")
#: The value names of the five ports, with their defaults.
PORT_VALUES = {
    "level1": ("Level1Port", 5009),
    "level2": ("Level2Port", 9200),
    "lookup": ("LookupPort", 9100),
    "admin": ("AdminPort", 9300),
    "derivative": ("DerivativePort", 9400),
}
REG_SZ = 1
REG_DWORD = 4


@dataclass(frozen=True)
class Ports:
    """The numbers of twconnect's five local ports."""

    level1: int = 5009
    level2: int = 9200
    lookup: int = 9100
    admin: int = 9300
    derivative: int = 9400

    def of(self, name: str) -> int:
        """The port named "level1", "level2", "lookup", "admin" or "derivative"."""
        value: int = getattr(self, name)
        return value


def home_folder() -> Path:
    """The user's Tidewell folder."""
    home = os.environ.get("TIDEWELL_HOME")
    if home:
        return Path(home)
    config = os.environ.get("XDG_CONFIG_HOME")
    if config:
        return Path(config) / "tidewell"
    return Path(os.path.expanduser("~")) / ".config" / "tidewell"


def _port_text(kind: int, data: bytes) -> int | None:
    if kind == REG_DWORD and len(data) == 4:
        return int.from_bytes(data, "little") & 0xFFFF
    if kind != REG_SZ or not data.endswith(b"\0") or len(data) > 255:
        return None
    text = data[:-1].decode("latin-1").strip()
    digits = ""
    for ch in text:
        if not ch.isdigit():
            break
        digits += ch
    # The programs read the text as atoi does and keep its low 16 bits.
    return int(digits) & 0xFFFF if digits else None


def read_ports(home: str | os.PathLike[str] | None = None) -> Ports:
    """The ports from the settings store in home (default: the user's folder).

    A store that does not exist or cannot be read gives the defaults.
    """
    path = Path(home) if home is not None else home_folder()
    store = path / "registry.db"
    ports = Ports()
    if not store.is_file():
        return ports
    try:
        db = sqlite3.connect(f"{store.as_uri()}?mode=ro", uri=True, timeout=2.0)
    except sqlite3.Error:
        return ports
    try:
        key: int | None = 1  # HKEY_CURRENT_USER
        for name in STARTUP_KEY:
            row = db.execute("SELECT id FROM reg_keys WHERE parent = ? AND name = ?", (key, name)).fetchone()
            if row is None:
                return ports
            key = int(row[0])
        values = {str(n).lower(): (int(t), bytes(d)) for n, t, d in
                  db.execute("SELECT name, type, data FROM reg_values WHERE key = ?", (key,))}
    except sqlite3.Error:
        return ports
    finally:
        db.close()
    found: dict[str, int] = {}
    for field, (value_name, _default) in PORT_VALUES.items():
        entry = values.get(value_name.lower())
        if entry is not None:
            number = _port_text(*entry)
            if number:
                found[field] = number
    return replace(ports, **found)


def find_twconnect(explicit: str | None = None) -> str | None:
    """The twconnect program to start: explicit, then TIDEWELL_TWCONNECT,
    then twconnect on PATH, then the installed suite's folder."""
    for candidate in (explicit, os.environ.get("TIDEWELL_TWCONNECT")):
        if candidate:
            return candidate
    on_path = shutil.which("twconnect")
    if on_path:
        return on_path
    installed = Path("/usr/lib/tidewell/bin/twconnect")
    return str(installed) if installed.exists() else None


def start_twconnect(program: str | None = None, extra: list[str] | None = None) -> subprocess.Popen[bytes]:
    """Starts twconnect the way the suite's display programs do, with this
    client's product id and version; it runs on by itself afterwards."""
    path = find_twconnect(program)
    if path is None:
        raise FileNotFoundError("twconnect was not found (set TIDEWELL_TWCONNECT or put it on PATH)")
    args = [path, "-product", PRODUCT_ID, "-version", PRODUCT_VERSION] + list(extra or [])
    return subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
