"""The Level1 port: quotes, trades, fundamentals, regionals and news.

The session keeps a registry of its watches, selected fields and switches;
a reconnect sends it all again. Every line becomes a typed record
(records.py) named by the field list in force.
"""
from __future__ import annotations

import asyncio
import dataclasses
import datetime as _dt
import time
from itertools import repeat
from operator import itemgetter
from time import monotonic
from time import time as wall_clock
from typing import TYPE_CHECKING, Any, Callable, Iterable

from .connection import LineConnection
from .context import PortContext
from .errors import ConnectionLost, ServerError, TidewellError, Timeout, check_symbol, check_text
from .events import Gap, HandlerError, Lagging, Policy, Stream, SymbolStale
from .records import (ErrorLine, Fundamental, LineMaker, News, NotFound, Other, Record, Regional, Summary, System,
                      TimeStamp, TradeCorrection, Update, clocked, record_class)
from .fields import attribute_name
from .market import MarketClock
from .session import PortSession

if TYPE_CHECKING:
    import pandas as pd  # type: ignore[import]

DEFAULT_UPDATE_NAMES = ("Symbol", "Most Recent Trade", "Most Recent Trade Size", "Most Recent Trade Time",
                        "Most Recent Trade Market Center", "Total Volume", "Bid", "Bid Size", "Ask", "Ask Size",
                        "Open", "High", "Low", "Close", "Message Contents", "Most Recent Trade Conditions")
DEFAULT_FUNDAMENTAL_NAMES = (
    "Symbol", "Exchange ID", "PE", "Average Volume", "52 Week High", "52 Week Low", "Calendar Year High",
    "Calendar Year Low", "Dividend Yield", "Dividend Amount", "Dividend Rate", "Pay Date", "Ex-dividend Date",
    "Current Year EPS", "Next Year EPS", "Five-year Growth Percentage", "Fiscal Year End", "Company Name",
    "Root Option Symbol", "Percent Held By Institutions", "Beta", "Leaps", "Current Assets", "Current Liabilities",
    "Balance Sheet Date", "Long-term Debt", "Common Shares Outstanding", "Split Factor 1", "Split Factor 2",
    "Format Code", "Precision", "SIC", "Historical Volatility", "Security Type", "Listed Market",
    "52 Week High Date", "52 Week Low Date", "Calendar Year High Date", "Calendar Year Low Date", "Year End Close",
    "Maturity Date", "Coupon Rate", "Expiration Date", "Strike Price", "NAICS", "Exchange Root",
    "Option Premium Multiplier", "Option Multiple Deliverable", "Session Open Time", "Session Close Time",
    "Base Currency", "Contract Size", "Contract Months", "Minimum Tick Size", "First Delivery Date", "FIGI",
    "Security SubType")

Handler = Callable[[Record], Any]

#: Seconds after a return in which each symbol's first line is looked for
#: (the summary of its replayed watch comes at once).
AFTER_WAIT = 10.0

#: The first and the second item of a sequence (of a line: its first and
#: second byte; of a line cut by bytes.split: its letter and its symbol).
_first_byte = itemgetter(0)
_second = itemgetter(1)
#: A line is cut into its letter, its symbol and the rest.
_split = bytes.split


class _Waiter:
    def __init__(self, match: Callable[[bytes], bool], fail: Callable[[bytes], bool]) -> None:
        self.match = match
        self.fail = fail
        self.future: asyncio.Future[bytes] = asyncio.get_running_loop().create_future()


class Level1(PortSession):
    """The Level1 port session of a client (use it through the client)."""

    port_name = "level1"

    def __init__(self, context: PortContext, live_table: bool = True) -> None:
        super().__init__(context)
        self.watches: dict[str, str] = {}  # symbol -> "w" or "t"
        self.regionals: set[str] = set()
        self.selected: tuple[str, ...] | None = None
        self.news_on = False
        self.timestamps_on = True
        self.update_names: tuple[str, ...] = DEFAULT_UPDATE_NAMES
        self.fundamental_names: tuple[str, ...] = DEFAULT_FUNDAMENTAL_NAMES
        #: The market's clock the time lines tell: live times are dated by it.
        self.clock = MarketClock()
        self._update_cls = record_class(Update, self.update_names, self.clock)
        self._summary_cls = record_class(Summary, self.update_names, self.clock)
        self._fundamental_cls = record_class(Fundamental, self.fundamental_names, self.clock)
        self._regional_cls = clocked(Regional, self.clock)
        self._correction_cls = clocked(TradeCorrection, self.clock)
        self.latest: dict[bytes, bytes] = {}  # symbol -> its latest Q or P line
        #: Whether the live table (and the stale-symbol check) is kept.
        self.keep_table = live_table
        self.fundamentals: dict[str, Record] = {}
        self.symbol_seen: dict[bytes, float] = {}
        self.feed_connected: bool | None = None
        self.streams: list[Stream[Record]] = []
        self.handlers: list[Handler] = []
        self._waiters: list[_Waiter] = []
        self._stale_reported: set[str] = set()
        self._stale_lines: dict[bytes, bytes | None] = {}
        self.last_time_line = b""
        #: Seconds the lines being read are behind the market, at least
        #: (from the last time line): their age is counted from then.
        self.behind = 0.0
        self._trades_before: dict[str, _dt.datetime] = {}
        self._trades_after: dict[str, _dt.datetime] = {}
        self._after_pending: set[bytes] = set()
        self._after_until = 0.0
        #: Set by the first time line of a connection.
        self.time_seen = asyncio.Event()

    # -- the hole of a loss --
    def _trade_time(self, line: bytes) -> _dt.datetime | None:
        """The time of the last trade an update or summary line shows."""
        if "Most Recent Trade Time" not in self.update_names:
            return None
        value = self._update_cls(line, None, self.arrived).get("Most Recent Trade Time")
        return value if isinstance(value, _dt.datetime) else None

    def on_disconnected(self) -> None:
        self._trades_before = {}
        for symbol in self.watches:
            line = self.latest.get(symbol.encode("latin-1"))
            when = self._trade_time(line) if line is not None else None
            if when is not None:
                self._trades_before[symbol] = when

    def gap(self, symbols: tuple[str, ...], resumed: _dt.datetime) -> Gap:
        gap = super().gap(symbols, resumed)
        gap = dataclasses.replace(gap, trades_before=dict(self._trades_before),
                                  market_resumed=self.clock.now() if self.clock.offset is not None else None)
        self._trades_after = gap.trades_after
        self._after_pending = {s.encode("latin-1") for s in self.watches}
        self._after_until = monotonic() + AFTER_WAIT
        return gap

    def _note_first_lines(self, lines: list[bytes]) -> None:
        """Notes the trade each symbol's first line after a return shows."""
        pending = self._after_pending
        for line in lines:
            if line[:2] in (b"Q,", b"P,"):
                end = line.find(b",", 2)
                symbol = line[2:end] if end >= 0 else line[2:]
                if symbol in pending:
                    pending.discard(symbol)
                    when = self._trade_time(line)
                    if when is not None:
                        self._trades_after[symbol.decode("latin-1")] = when
                    if not pending:
                        return

    async def market_now(self, wait: float = 3.0) -> _dt.datetime:
        """The market's date and time now by its time lines: the first one
        is waited for (at most wait seconds, connecting the port when it is
        not); without one, the wall clock."""
        if self.clock.offset is None and self.timestamps_on:
            await self.ensure()
            try:
                await asyncio.wait_for(self.time_seen.wait(), wait)
            except asyncio.TimeoutError:
                pass
        return self.clock.now()

    def market_time(self) -> _dt.datetime | None:
        if not self.last_time_line:
            return None
        try:
            return TimeStamp(self.last_time_line, self.last_time_line.split(b",")).time
        except (ValueError, IndexError):
            return None

    async def _handshake(self, conn: LineConnection) -> None:
        # A new connection may reach a feed on another day: its time lines
        # alone tell the market's clock from now on.
        self.clock.reset()
        self.behind = 0.0
        self.time_seen.clear()
        await super()._handshake(conn)

    # -- registry and replay --
    def replay_lines(self) -> list[str]:
        # "T" asks for the market's latest time line at once: the records
        # that follow are dated by the market's clock from the first.
        lines = ["T", "S,REQUEST FUNDAMENTAL FIELDNAMES"] if self.timestamps_on else \
            ["S,REQUEST FUNDAMENTAL FIELDNAMES"]
        if self.selected is not None:
            lines.append("S,SELECT UPDATE FIELDS," + ",".join(self.selected))
        lines.append("S,NEWSON" if self.news_on else "S,NEWSOFF")
        lines.append("S,TIMESTAMPSON" if self.timestamps_on else "S,TIMESTAMPSOFF")
        lines += [f"{kind}{symbol}" for symbol, kind in self.watches.items()]
        lines += [f"S,REGON,{symbol}" for symbol in self.regionals]
        return lines

    def watched(self) -> tuple[str, ...]:
        return tuple(dict.fromkeys([*self.watches, *self.regionals]))

    def on_lost(self, error: TidewellError) -> None:
        for waiter in self._waiters:
            if not waiter.future.done():
                waiter.future.set_exception(error)
        self._waiters.clear()

    # -- requests --
    async def _request(self, line: str, match: Callable[[bytes], bool],
                       fail: Callable[[bytes], bool] = lambda _l: False) -> bytes:
        await self.ensure()
        waiter = _Waiter(match, fail)
        self._waiters.append(waiter)
        try:
            if self.conn is None:
                raise ConnectionLost(self.port_name, "not connected")
            await self.conn.send(line, timeout=self.context.timeout)
            return await asyncio.wait_for(waiter.future, self.context.timeout)
        except asyncio.TimeoutError:
            raise Timeout(self.port_name, f"no answer to {line!r}") from None
        finally:
            if waiter in self._waiters:
                self._waiters.remove(waiter)

    async def watch(self, symbols: Iterable[str], kind: str = "w") -> None:
        items = [check_symbol(s) for s in symbols]
        await self.ensure()
        for s in items:
            self.watches[s] = kind
            self.symbol_seen.setdefault(s.encode("latin-1"), time.monotonic())
        await self.send(*[f"{kind}{s}" for s in items])

    async def unwatch(self, symbols: Iterable[str]) -> None:
        items = [check_symbol(s) for s in symbols]
        await self.ensure()
        for s in items:
            self.watches.pop(s, None)
            self.latest.pop(s.encode("latin-1"), None)
            self.symbol_seen.pop(s.encode("latin-1"), None)
        await self.send(*[f"r{s}" for s in items])

    async def watch_regional(self, symbols: Iterable[str], on: bool = True) -> None:
        items = [check_symbol(s) for s in symbols]
        await self.ensure()
        for s in items:
            (self.regionals.add if on else self.regionals.discard)(s)
        await self.send(*[f"S,REG{'ON' if on else 'OFF'},{s}" for s in items])

    async def unwatch_all(self) -> None:
        await self.ensure()
        self.watches.clear()
        self.regionals.clear()
        self.latest.clear()
        self.symbol_seen.clear()
        await self.send("S,UNWATCH ALL")

    async def select_fields(self, names: Iterable[str]) -> tuple[str, ...]:
        chosen = tuple(check_text(n, "field name") for n in names)
        line = await self._request("S,SELECT UPDATE FIELDS," + ",".join(chosen),
                                   lambda l: l.startswith(b"S,CURRENT UPDATE FIELDNAMES,"),
                                   lambda l: l.startswith(b"E,") and b"fieldset field" in l)
        self.selected = chosen
        return tuple(line.decode("latin-1").split(",")[2:])

    async def set_news(self, on: bool) -> None:
        await self.ensure()
        self.news_on = on
        await self.send("S,NEWSON" if on else "S,NEWSOFF")

    async def set_timestamps(self, on: bool) -> None:
        await self.ensure()
        self.timestamps_on = on
        await self.send("S,TIMESTAMPSON" if on else "S,TIMESTAMPSOFF")

    async def names_request(self, which: str) -> tuple[str, ...]:
        request, reply = {
            "current": ("S,REQUEST CURRENT UPDATE FIELDNAMES", b"S,CURRENT UPDATE FIELDNAMES,"),
            "all": ("S,REQUEST ALL UPDATE FIELDNAMES", b"S,UPDATE FIELDNAMES,"),
            "fundamental": ("S,REQUEST FUNDAMENTAL FIELDNAMES", b"S,FUNDAMENTAL FIELDNAMES,"),
        }[which]
        line = await self._request(request, lambda l: l.startswith(reply))
        return tuple(line.decode("latin-1").split(",")[2:])

    async def watch_list(self) -> tuple[str, ...]:
        line = await self._request("S,REQUEST WATCHES", lambda l: l == b"S,WATCHES" or l.startswith(b"S,WATCHES,"))
        return tuple(p for p in line.decode("latin-1").split(",")[2:] if p)

    async def stats_line(self) -> bytes:
        return await self._request("S,REQUEST STATS", lambda l: l.startswith(b"S,STATS,"))

    # -- incoming lines --
    def _deliver_lines(self, lines: list[bytes]) -> None:
        """The hot path: the update and summary lines of one read are handled
        in one loop, stamped with one arrival time, and reach each stream in
        one batch; every other line goes the way of on_line."""
        if self._after_pending:
            if monotonic() < self._after_until:
                self._note_first_lines(lines)
            else:
                # A symbol that sent nothing since the return: its hole
                # ends where fill_gap is asked for.
                self._after_pending = set()
        if not self._protocol_ok or self.handlers or any(s.policy != "queue" for s in self.streams):
            super()._deliver_lines(lines)
            return
        head = lines[0][:2] if lines else b""
        if head == b"Q," or head == b"P,":
            # A read of update and summary lines only (the usual case) is
            # handled without a loop in Python: the first and the second
            # byte of every line, gathered by C-level maps, tell that each
            # begins with "Q," or "P," (an empty line stops the gathering
            # and takes the general way), and the table takes each line's
            # second column by C-level maps.
            try:
                firsts = bytes(map(_first_byte, lines))
                only_updates = not firsts.strip(b"QP") and not bytes(map(_second, lines)).strip(b",")
            except IndexError:
                only_updates = False
            if only_updates:
                self.lines += len(lines)
                self.last_message_mono = mono = monotonic()
                stamp = mono - self.behind
                self.arrived = arrived = wall_clock()
                if self.keep_table:
                    # bytes.split called by map with its arguments given by
                    # repeat costs less than a bound method per line.
                    count = len(lines)
                    self.latest.update(zip(map(_second, map(_split, lines, repeat(b",", count), repeat(2, count))),
                                           lines))
                # A read of update lines only (no summary) is made of one
                # class: the stream then looks at no line's letter.
                summary_cls = self._update_cls if not firsts.strip(b"Q") else self._summary_cls
                self._publish_run(lines, stamp, LineMaker(self._update_cls, summary_cls, arrived))
                return
        self.lines += len(lines)
        self.last_message_mono = mono = monotonic()
        stamp = mono - self.behind
        self.arrived = arrived = wall_clock()
        latest = self.latest if self.keep_table else None
        update_cls, summary_cls = self._update_cls, self._summary_cls
        make = LineMaker(update_cls, summary_cls, arrived)
        # Update and summary lines are queued as they are; a stream makes
        # the record when its consumer takes it (the record splits its line
        # when a field is first read).
        run: list[bytes] = []
        add = run.append
        for line in lines:
            first = line[:2]
            if first == b"Q," or first == b"P,":
                add(line)
                if latest is not None:
                    end = line.find(b",", 2)
                    latest[line[2:end] if end >= 0 else line[2:]] = line
            elif line:
                if run:
                    self._publish_run(run, stamp, make)
                    run = []
                    add = run.append
                self.lines -= 1  # counted again by _deliver
                self._deliver(line)
                if first == b"T,":
                    stamp = mono - self.behind
                if update_cls is not self._update_cls or summary_cls is not self._summary_cls:
                    # A new field list: the lines from here on are read by it.
                    update_cls, summary_cls = self._update_cls, self._summary_cls
                    make = LineMaker(update_cls, summary_cls, arrived)
        if run:
            self._publish_run(run, stamp, make)

    def _publish_run(self, lines: list[bytes], stamp: float, make: Callable[[bytes], Record]) -> None:
        for stream in self.streams:
            stream.put_batch(lines, stamp, make)

    def on_line(self, line: bytes) -> None:
        # The hot path: one split, one record; the live table keeps the raw
        # line only and reads it again when asked for.
        if not line:
            return
        parts = line.split(b",")
        first = line[0]
        record: Record
        if first == 0x51 or first == 0x50:  # Q, P
            record = (self._update_cls if first == 0x51 else self._summary_cls)(line, parts, self.arrived)
            if self.keep_table:
                self.latest[parts[1] if len(parts) > 1 else b""] = line
        else:
            record = self._other_line(line, parts, first)
        if self._waiters:
            self._answer(line)
        if (self.streams or self.handlers) and self._protocol_ok:
            self.publish(record)

    def _other_line(self, line: bytes, parts: list[bytes], first: int) -> Record:
        if first == 0x46:  # F
            record = self._fundamental_cls(line, parts, self.arrived)
            self.fundamentals[record.symbol] = record
            return record
        if first == 0x52:  # R
            return self._regional_cls(line, parts, self.arrived)
        if first == 0x54:  # T
            self.last_time_line = line
            stamp = TimeStamp(line, parts, self.arrived)
            try:
                market = stamp.time.timestamp()
                self.clock.tell(stamp.time, self.arrived)
                # The lines read with this one were sent at least a second
                # after it or earlier: how far behind the market they are
                # read (0 when read at once).
                behind = self.clock.at(self.arrived) - market - 1.0
                self.behind = behind if behind > 0.0 and self.clock.steady else 0.0
            except (ValueError, IndexError):
                pass
            self.time_seen.set()
            return stamp
        if first == 0x53:  # S
            self._system(line, parts)
            return System(line, parts, self.arrived)
        if first == 0x43:  # C
            return self._correction_cls(line, parts, self.arrived)
        if first == 0x4E:  # N
            return News(line, parts, self.arrived)
        if first == 0x6E:  # n
            found = NotFound(line, parts, self.arrived)
            self.watches.pop(found.symbol, None)
            self._after_pending.discard(found.symbol.encode("latin-1"))
            self.regionals.discard(found.symbol)
            return found
        if first == 0x45:  # E
            return ErrorLine(line, parts, self.arrived)
        return Other(line, parts, self.arrived)

    def _answer(self, line: bytes) -> None:
        for waiter in list(self._waiters):
            if waiter.future.done():
                continue
            if waiter.match(line):
                waiter.future.set_result(line)
            elif waiter.fail(line):
                waiter.future.set_exception(ServerError(self.port_name, line[2:].decode("latin-1").rstrip(","),
                                                        line))

    def publish(self, record: Record) -> None:
        stamp = monotonic() - self.behind
        for stream in self.streams:
            stream.put(record.symbol, record, stamp)
        for handler in self.handlers:
            try:
                result = handler(record)
                if asyncio.iscoroutine(result):
                    task = asyncio.ensure_future(result)
                    task.add_done_callback(self._task_done)
            except Exception as e:  # a caller's handler: reported, never lost
                self.context.emit(HandlerError(self.port_name, error=e))
                self.context.report_error(e)

    def _task_done(self, task: "asyncio.Future[Any]") -> None:
        if not task.cancelled() and task.exception() is not None:
            error = task.exception()
            self.context.emit(HandlerError(self.port_name, error=error))
            assert error is not None
            self.context.report_error(error)

    def _system(self, line: bytes, parts: list[bytes]) -> None:
        kind = parts[1] if len(parts) > 1 else b""
        if kind == b"CURRENT UPDATE FIELDNAMES":
            names = tuple(p.decode("latin-1") for p in parts[2:])
            if names != self.update_names:
                self.update_names = names
                self._update_cls = record_class(Update, names, self.clock)
                self._summary_cls = record_class(Summary, names, self.clock)
        elif kind == b"FUNDAMENTAL FIELDNAMES":
            names = tuple(p.decode("latin-1") for p in parts[2:])
            if names != self.fundamental_names:
                self.fundamental_names = names
                self._fundamental_cls = record_class(Fundamental, names, self.clock)
        elif kind == b"SERVER CONNECTED":
            self.feed_connected = True
        elif kind == b"SERVER DISCONNECTED":
            self.feed_connected = False
        elif kind == b"SYMBOL LIMIT REACHED" and len(parts) > 2:
            symbol = parts[2].decode("latin-1")
            self.watches.pop(symbol, None)

    # -- the live table --
    def table(self, raw_names: bool = False) -> "pd.DataFrame":
        import pandas as pd
        rows = {}
        # Only the latest line of each symbol is kept, not when it came:
        # its times are dated by the market's clock now, the moment the
        # table is read.
        read_at = wall_clock()
        for symbol in self.watches:
            line = self.latest.get(symbol.encode("latin-1"))
            if line is not None:
                rows[symbol] = self._update_cls(line, line.split(b","), read_at).as_dict()
        columns = [n for n in self.update_names if n != "Symbol"]
        frame = pd.DataFrame.from_dict(rows, orient="index", columns=columns)
        frame.index.name = "Symbol"
        if not raw_names:
            # The frames' one naming rule: the records' attribute names.
            frame.columns = [attribute_name(n) for n in columns]
            frame.index.name = "symbol"
        return frame

    def check_stale(self, seconds: float) -> None:
        """Reports every watched symbol without an update for seconds (once
        per silence). Called about once a second: a symbol whose latest line
        is still the one of the last call has had no update since."""
        mono = time.monotonic()
        for symbol in self.watches:
            key = symbol.encode("latin-1")
            line = self.latest.get(key)
            before = self._stale_lines.get(key)
            if line is None or line is not before:
                self._stale_lines[key] = line
                if line is not None or key not in self.symbol_seen:
                    self.symbol_seen[key] = mono
            seen = self.symbol_seen.get(key, mono)
            if mono - seen > seconds:
                if symbol not in self._stale_reported:
                    self._stale_reported.add(symbol)
                    self.context.emit(SymbolStale(self.port_name, symbol=symbol, seconds=mono - seen))
            else:
                self._stale_reported.discard(symbol)

    def open_stream(self, policy: Policy, maxsize: int, max_age: float | None = None) -> Stream[Record]:
        """A new stream of every record from now on; it connects the port on
        first use."""
        def lagging(dropped: int, seconds: float) -> None:
            self.context.emit(Lagging(self.port_name, dropped=dropped, seconds=seconds))
        stream: Stream[Record] = Stream(policy, maxsize, self.ensure, max_age, lagging)
        self.streams.append(stream)
        return stream
