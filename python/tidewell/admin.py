"""The Admin port: the once-a-second status, client statistics, and feed
control."""
from __future__ import annotations

import asyncio
import datetime as _dt
from dataclasses import dataclass

from .context import PortContext
from .errors import ProtocolError
from .events import FeedState
from .market import aware, market_zone
from .session import PortSession
from .settings import PRODUCT_ID, PRODUCT_VERSION


def _int(text: str) -> int | None:
    return int(text) if text.strip().lstrip("-").isdigit() else None


def _float(text: str) -> float | None:
    try:
        return float(text)
    except ValueError:
        return None


@dataclass(frozen=True)
class Status:
    """One "S,STATS," line: twconnect's state, its 21 fields by name."""

    message: str
    kind: str
    ip: str
    port: int | None
    max_symbols: int | None
    symbols: int | None
    clients: int | None
    seconds_since_update: int | None
    reconnections: int | None
    attempted_reconnections: int | None
    start_time: str
    market_time: str
    status: str
    version: str
    login_id: str
    internet_total_kb: float | None
    internet_kb_per_sec: float | None
    internet_average_kb_per_sec: float | None
    local_total_kb: float | None
    local_kb_per_sec: float | None
    local_average_kb_per_sec: float | None
    raw: bytes = b""
    received: _dt.datetime | None = None

    @property
    def connected(self) -> bool:
        """True while twconnect's link to the vendor is up."""
        return self.status == "Connected"

    @property
    def started(self) -> _dt.datetime | None:
        """start_time as an aware market time (None when it does not read);
        the line carries no year: the one nearest the line's arrival."""
        return _status_time(self.start_time, self.received)

    @property
    def market(self) -> _dt.datetime | None:
        """market_time as an aware market time (None when it does not read);
        the line carries no year: the one nearest the line's arrival."""
        return _status_time(self.market_time, self.received)

    @classmethod
    def parse(cls, line: bytes, received: _dt.datetime | None = None) -> "Status":
        """The status of one "S,STATS," line; ProtocolError when it is none."""
        if any(b < 0x20 or b == 0x7F for b in line):
            raise ProtocolError("admin", "status line holds control characters", line)
        f = line.decode("latin-1").split(",")
        if len(f) < 21 or f[0] != "S" or f[1] != "STATS":
            raise ProtocolError("admin", "not a status line with 21 fields", line)
        return cls(f[0], f[1], f[2], _int(f[3]), _int(f[4]), _int(f[5]), _int(f[6]), _int(f[7]), _int(f[8]),
                   _int(f[9]), f[10], f[11], f[12], f[13], f[14], _float(f[15]), _float(f[16]), _float(f[17]),
                   _float(f[18]), _float(f[19]), _float(f[20]), line, received)


def _status_time(text: str, received: _dt.datetime | None) -> _dt.datetime | None:
    """A status time ("Apr 15 10:00AM") in the year nearest received."""
    try:
        value = _dt.datetime.strptime("2000 " + text.strip(), "%Y %b %d %I:%M%p")  # a leap year: 29 Feb reads
    except ValueError:
        return None
    near = (received or _dt.datetime.now(_dt.timezone.utc)).astimezone(market_zone()).replace(tzinfo=None)
    years = []
    for year in (near.year - 1, near.year, near.year + 1):
        try:
            years.append(value.replace(year=year))
        except ValueError:
            continue
    return aware(min(years, key=lambda v: abs(v - near))) if years else None


CLIENT_TYPES = {0: "admin", 1: "level1", 2: "level2", 3: "lookup"}


@dataclass(frozen=True)
class ClientStats:
    """One "S,CLIENTSTATS," line: one local connection of twconnect."""

    client_type: int
    client_id: int
    name: str
    connected_since: str
    symbols: int | None
    regionals: int | None
    kb_received: float | None
    kb_sent: float | None
    queue_kb: float | None
    raw: bytes = b""

    @property
    def port(self) -> str:
        """The port of the connection: "admin", "level1", "level2", "lookup"."""
        return CLIENT_TYPES.get(self.client_type, "unknown")

    @classmethod
    def parse(cls, line: bytes) -> "ClientStats":
        """The statistics of one "S,CLIENTSTATS," line."""
        f = line.decode("latin-1").split(",")
        if len(f) < 11:
            raise ProtocolError("admin", "client statistics line with too few fields", line)
        return cls(int(f[2]), int(f[3]), f[4], f[5], _int(f[6]), _int(f[7]), _float(f[8]), _float(f[9]),
                   _float(f[10]), line)


class Admin(PortSession):
    """The Admin port session of a client."""

    port_name = "admin"

    def __init__(self, context: PortContext, name: str) -> None:
        super().__init__(context)
        self.name = name
        #: The last status line that could not be read, when one came.
        self.bad_line: bytes | None = None
        self.status: Status | None = None
        self.client_stats: dict[int, ClientStats] = {}
        self.stats_wanted = False
        self._status_changed = asyncio.Event()

    def replay_lines(self) -> list[str]:
        lines = [f"S,REGISTER CLIENT APP,{PRODUCT_ID},{PRODUCT_VERSION}", f"S,SET CLIENT NAME,{self.name}"]
        if self.stats_wanted:
            lines.append("S,CLIENTSTATS ON")
        return lines

    def on_line(self, line: bytes) -> None:
        if line.startswith(b"S,STATS,"):
            before = self.status
            try:
                self.status = Status.parse(line, self.last_message)
            except ProtocolError:
                self.bad_line = line
                raise
            if before is None or before.connected != self.status.connected:
                self.context.emit(FeedState(self.port_name, connected=self.status.connected))
            self._status_changed.set()
        elif line.startswith(b"S,CLIENTSTATS,"):
            stats = ClientStats.parse(line)
            self.client_stats[stats.client_id] = stats

    async def next_status(self, timeout: float) -> Status:
        """The next status line (one comes every second)."""
        await self.ensure()
        self._status_changed.clear()
        await asyncio.wait_for(self._status_changed.wait(), timeout)
        assert self.status is not None
        return self.status

    async def wait_connected(self, timeout: float) -> Status:
        """Waits until the status says the feed is connected."""
        await self.ensure()
        loop = asyncio.get_running_loop()
        deadline = loop.time() + timeout
        while self.status is None or not self.status.connected:
            left = deadline - loop.time()
            if left <= 0:
                raise asyncio.TimeoutError
            self._status_changed.clear()
            await asyncio.wait_for(self._status_changed.wait(), left)
        return self.status
