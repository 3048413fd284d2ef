"""The Level2 port: order books, price levels and market makers.

Each watched symbol has a Book kept up to date from the depth lines: bids
highest first, asks lowest first, the orders (or market makers' quotes) at
each price. Depth lines are also handed out as records through bounded
streams.
"""
from __future__ import annotations

import datetime as _dt
import time as _time
from dataclasses import dataclass, field
from typing import TYPE_CHECKING, Iterable

from .context import PortContext
from .errors import check_symbol, choose
from .events import Stream
from .fields import to_date, to_time
from .market import MarketClock, aware, live_time
from .records import TimeStamp
from .session import PortSession

if TYPE_CHECKING:
    import pandas as pd  # type: ignore[import]


@dataclass(slots=True)
class DepthEntry:
    """An order (order_id set) or a market maker's quote (market_maker set).
    time is aware market time (of its line's date, else dated by the
    market's clock as live times are)."""
    side: str
    price: float
    size: int
    order_id: str = ""
    market_maker: str = ""
    priority: int | None = None
    time: _dt.datetime | None = None
    date: _dt.date | None = None


@dataclass(slots=True)
class Level:
    """One price level: its total size and number of orders; time is aware
    market time, dated by the market's clock as live times are."""
    side: str
    price: float
    size: int
    orders: int
    time: _dt.datetime | None = None


@dataclass(slots=True)
class DepthRecord:
    """One Level2 line: its message letter ("3" add, "4" update, "5" delete,
    "6" summary, "0" order at price, "7"/"8"/"9" price level summary,
    update, delete, "q" not found, "C" cleared side), symbol, and the entry
    or level it carries."""
    letter: str
    symbol: str
    raw: bytes
    entry: DepthEntry | None = None
    level: Level | None = None


@dataclass
class Book:
    """The depth of one symbol."""
    symbol: str
    entries: dict[str, DepthEntry] = field(default_factory=dict)
    levels: dict[tuple[str, float], Level] = field(default_factory=dict)
    found: bool = True

    def bids(self) -> list[Level]:
        """Bid levels, best (highest) first: the price levels, or the
        entries summed by price when the symbol has orders only."""
        return sorted(self._side("B"), key=lambda l: -l.price)

    def asks(self) -> list[Level]:
        """Ask levels, best (lowest) first."""
        return sorted(self._side("A"), key=lambda l: l.price)

    def orders_at(self, side: str, price: float) -> list[DepthEntry]:
        """The orders (or market makers) at one price, by priority."""
        found = [e for e in self.entries.values() if e.side == side and e.price == price]
        return sorted(found, key=lambda e: (e.priority is None, e.priority or 0, e.order_id or e.market_maker))

    def market_makers(self) -> dict[str, list[DepthEntry]]:
        """Each market maker's quotes."""
        makers: dict[str, list[DepthEntry]] = {}
        for e in self.entries.values():
            if e.market_maker:
                makers.setdefault(e.market_maker, []).append(e)
        return makers

    def _side(self, side: str) -> list[Level]:
        levels = [l for (s, _), l in self.levels.items() if s == side]
        if levels:
            return levels
        summed: dict[float, Level] = {}
        for e in self.entries.values():
            if e.side == side:
                level = summed.setdefault(e.price, Level(side, e.price, 0, 0, e.time))
                level.size += e.size
                level.orders += 1
        return list(summed.values())

    def frame(self) -> "pd.DataFrame":
        """A snapshot: one row per level, bids then asks, best first."""
        import pandas as pd
        rows = [(l.side, l.price, l.size, l.orders) for l in self.bids() + self.asks()]
        return pd.DataFrame(rows, columns=["side", "price", "size", "orders"]).astype(
            {"price": "float64", "size": "int64", "orders": "int64"})

    def apply(self, record: DepthRecord) -> None:
        """Brings the book up to date with one depth record."""
        if record.letter == "q":
            self.found = False
        elif record.letter == "C":
            side = record.raw.split(b",")[3].decode("latin-1")
            self.entries = {k: e for k, e in self.entries.items() if e.side != side}
            self.levels = {k: l for k, l in self.levels.items() if k[0] != side}
        elif record.entry is not None:
            key = record.entry.order_id or f"{record.entry.market_maker}:{record.entry.side}"
            if record.letter == "5":
                self.entries.pop(key, None)
            else:
                self.entries[key] = record.entry
        elif record.level is not None:
            key2 = (record.level.side, record.level.price)
            if record.letter == "9":
                self.levels.pop(key2, None)
            else:
                self.levels[key2] = record.level


def _int(b: bytes) -> int:
    return int(b) if b else 0


def _when(text: bytes, day: _dt.date | None, market: float) -> _dt.datetime | None:
    """A depth line's time: on its own date when it has one, else dated by
    the market's clock (market: seconds since the epoch) as live times are."""
    value = to_time(text)
    if value is None:
        return None
    if day is not None:
        return aware(_dt.datetime.combine(day, value))
    return live_time(value, market)


def parse_depth(line: bytes, market: float | None = None) -> DepthRecord | None:
    """A depth line as a record; None for lines that are no depth data.
    market: the market's clock when the line arrived (seconds since the
    epoch; default the wall clock now)."""
    p = line.split(b",")
    letter = p[0].decode("latin-1")
    if len(p) < 2:
        return None
    if market is None:
        market = _time.time()
    symbol = p[1].decode("latin-1")
    if letter in ("3", "4", "6", "0") and len(p) >= 11:
        day = to_date(p[10])
        entry = DepthEntry(p[4].decode("latin-1"), float(p[5]), _int(p[6]), p[2].decode("latin-1"),
                           p[3].decode("latin-1"), int(p[7]) if p[7] else None, _when(p[9], day, market), day)
        return DepthRecord(letter, symbol, line, entry=entry)
    if letter == "5" and len(p) >= 7:
        day = to_date(p[6])
        entry = DepthEntry(p[4].decode("latin-1"), 0.0, 0, p[2].decode("latin-1"), p[3].decode("latin-1"),
                           None, _when(p[5], day, market), day)
        return DepthRecord(letter, symbol, line, entry=entry)
    if letter in ("7", "8") and len(p) >= 9:
        level = Level(p[2].decode("latin-1"), float(p[3]), _int(p[4]), _int(p[5]), _when(p[7], None, market))
        return DepthRecord(letter, symbol, line, level=level)
    if letter == "9" and len(p) >= 5:
        level = Level(p[2].decode("latin-1"), float(p[3]), 0, 0, _when(p[4], None, market))
        return DepthRecord(letter, symbol, line, level=level)
    if letter == "q":
        return DepthRecord(letter, symbol, line)
    if line.startswith(b"S,CLEAR DEPTH,") and len(p) >= 4:
        return DepthRecord("C", p[2].decode("latin-1"), line)
    return None


class Level2(PortSession):
    """The Level2 port session of a client."""

    port_name = "level2"

    def __init__(self, context: PortContext) -> None:
        super().__init__(context)
        self.books: dict[str, Book] = {}
        self.kinds: dict[str, str] = {}  # symbol -> "orders" or "levels"
        self.level_counts: dict[str, int] = {}
        self.maker_names: dict[str, str] = {}
        self.streams: list[Stream[DepthRecord]] = []
        #: The market's clock its time lines tell.
        self.clock = MarketClock()

    def _watch_line(self, symbol: str) -> str:
        if self.kinds[symbol] == "levels":
            count = self.level_counts.get(symbol)
            return f"WPL,{symbol}" + (f",{count}" if count else "")
        return f"WOR,{symbol}"

    def replay_lines(self) -> list[str]:
        return [self._watch_line(s) for s in self.kinds]

    def watched(self) -> tuple[str, ...]:
        return tuple(self.kinds)

    async def watch(self, symbols: Iterable[str], kind: str = "orders", levels: int | None = None) -> None:
        items = [check_symbol(s) for s in symbols]
        choose(kind, {"orders": 0, "levels": 0}, "depth kind")
        await self.ensure()
        for s in items:
            self.kinds[s] = kind
            if levels:
                self.level_counts[s] = int(levels)
            self.books[s] = Book(s)
        await self.send(*[self._watch_line(s) for s in items])

    async def unwatch(self, symbols: Iterable[str]) -> None:
        items = [check_symbol(s) for s in symbols]
        await self.ensure()
        lines = []
        for s in items:
            kind = self.kinds.pop(s, None)
            self.books.pop(s, None)
            if kind is not None:
                lines.append(("RPL," if kind == "levels" else "ROR,") + s)
        await self.send(*lines)

    async def request(self, line: str) -> None:
        """Sends one request line (connecting first)."""
        await self.ensure()
        await self.send(line)

    async def market_maker_name(self, symbol: str) -> None:
        """Asks for a market maker's name ("L2M"); the answer lands in
        maker_names."""
        await self.ensure()
        await self.send(f"L2M,{check_symbol(symbol)}")

    def on_line(self, line: bytes) -> None:
        if line.startswith(b"T,"):
            # The market's time: depth times are dated by it.
            try:
                self.clock.tell(TimeStamp(line).time, self.arrived)
            except (ValueError, IndexError):
                pass
            return
        if not line or line[0] == 0x53 and not line.startswith(b"S,CLEAR DEPTH,"):  # S
            return
        if line.startswith(b"M,"):
            p = line.split(b",")
            if len(p) >= 3:
                self.maker_names[p[1].decode("latin-1")] = p[2].decode("latin-1")
            return
        record = parse_depth(line, self.clock.at(self.arrived))
        if record is None:
            return
        book = self.books.get(record.symbol)
        if book is not None:
            book.apply(record)
        for stream in self.streams:
            stream.put(record.symbol, record)
