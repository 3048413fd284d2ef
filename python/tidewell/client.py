"""The client: one object for the five ports, in two faces of the same
names. `AsyncClient` is the implementation (asyncio); `Client` runs it on
the package's own loop thread and blocks, for scripts and notebooks."""
from __future__ import annotations

import asyncio
import datetime as _dt
import os
import subprocess
import time
from dataclasses import dataclass
from types import TracebackType
from typing import TYPE_CHECKING, Any, Callable, Iterator, Sequence, TypeVar

from . import runner
from .admin import Admin, ClientStats, Status
from .bars import Bar, BarWatch, Derivative
from .connection import MAX_LINE, MAX_REPLY, LineConnection
from .context import PortContext
from .depth import Book, DepthRecord, Level2
from .errors import BadInput, ConnectionLost, Timeout, check_symbol, check_text, choose
from .events import Event, Gap, Policy, Silent, Stream
from .level1 import Level1
from .lookup import INTERVAL_TYPES, Headline, Lookup, Progress
from .market import When, day_of, request_time
from .records import Record, unconvertible_values
from .settings import Ports, read_ports, start_twconnect

if TYPE_CHECKING:
    import pandas as pd  # type: ignore[import]

T = TypeVar("T")
#: Seconds a starting twconnect gets to open its Admin port.
STARTUP_WAIT = 30.0
#: A Level1 stream drops records that waited this many seconds unread (a
#: slow consumer stays about a second behind the feed at most).
STREAM_AGE = 1.0


@dataclass(frozen=True)
class PortHealth:
    """The state of one port: "connected", "reconnecting", "closed"...;
    seconds since its last message; the time of that message; records
    waiting in its streams and the age of the oldest."""
    port: str
    state: str
    lag: float | None
    last_message: _dt.datetime | None
    queued: int = 0
    oldest: float = 0.0
    dropped: int = 0


class AsyncClient:
    """A client of twconnect's five local ports.

    ports: the port numbers (default: read from the settings store in home,
    or the user's Tidewell folder). start: start twconnect when it does not
    answer. timeout: every request's time-out in seconds. reconnect: lost
    connections come back by themselves (events tell); with False a lost
    connection raises. on_event / on_error: callbacks for events and for
    errors that have no waiting caller (a handler's exception, a bad line).
    silence: seconds without a Level1 message, while the feed is up, that
    raise a Silent event; stale: seconds without an update that make a
    watched symbol SymbolStale (None: not watched for). live_table: keep
    the latest line of every watched symbol for table() (and the stale
    check); off saves that work per line. max_reply: the largest Lookup
    reply accepted when the request does not bound it by its row count.
    After close() every call raises ClientClosed.
    """

    def __init__(self, ports: Ports | None = None, home: str | os.PathLike[str] | None = None, start: bool = True,
                 twconnect: str | None = None, timeout: float = 15.0, reconnect: bool = True,
                 on_event: Callable[[Event], Any] | None = None,
                 on_error: Callable[[BaseException], Any] | None = None, name: str = "tidewell-python",
                 max_line: int = MAX_LINE, max_reply: int = MAX_REPLY, silence: float = 10.0,
                 stale: float | None = None, live_table: bool = True) -> None:
        self.context = PortContext(ports if ports is not None else read_ports(home), timeout, max_line, max_reply,
                                   reconnect, self.emit, self.report_error, self.wait_twconnect,
                                   self.ensure_twconnect)
        self.start = start
        self.twconnect_program = twconnect
        self.on_event = on_event
        self.on_error = on_error
        self.name = check_text(name, "client name")
        self.silence = silence
        self.stale = stale
        self.live_table = live_table
        self.events: Stream[Event] = Stream("queue", 10_000)
        self.errors: list[BaseException] = []
        self.admin = Admin(self.context, self.name)
        self.level1 = Level1(self.context, live_table)
        self.lookup = Lookup(self.context)
        self._level2: Level2 | None = None
        self._derivative: Derivative | None = None
        self._started: subprocess.Popen[bytes] | None = None
        self._watchdog: asyncio.Task[None] | None = None
        self._silent_reported = False

    @property
    def ports(self) -> Ports:
        """The port numbers the client connects to."""
        return self.context.ports

    @property
    def timeout(self) -> float:
        """Every request's time-out in seconds."""
        return self.context.timeout

    @property
    def unconvertible(self) -> int:
        """How many field values were read as None because their text did
        not convert to the field's kind (records.unconvertible_values)."""
        return unconvertible_values()

    # -- lifetime --
    async def __aenter__(self) -> "AsyncClient":
        await self.open()
        return self

    async def __aexit__(self, t: type[BaseException] | None, v: BaseException | None,
                        tb: TracebackType | None) -> None:
        await self.close()

    async def open(self) -> None:
        """Connects to the Admin port (starting twconnect when asked to) and
        waits until the feed is connected."""
        self.context.check_open("admin")
        await self.ensure_twconnect()
        await self.admin.ensure()
        try:
            await self.admin.wait_connected(self.timeout)
        except asyncio.TimeoutError:
            if self.admin.bad_line is not None:
                raise Timeout("admin", f"no readable status line within {self.timeout} s; the last one was bad",
                              self.admin.bad_line) from None
            raise Timeout("admin", f"twconnect's feed did not connect within {self.timeout} s") from None
        if self._watchdog is None:
            self._watchdog = asyncio.create_task(self._watch_health())

    async def close(self) -> None:
        """Closes every connection (twconnect keeps running); the client
        cannot be used again."""
        self.context.closed = True
        if self._watchdog is not None:
            self._watchdog.cancel()
            self._watchdog = None
        for session in (self.level1, self._level2, self._derivative, self.admin):
            if session is not None:
                await session.close()
        await self.lookup.close()
        self.events.close()

    async def ensure_twconnect(self) -> None:
        """Makes sure something listens on the Admin port, starting twconnect
        once when nothing does and start is set."""
        self.context.check_open("admin")
        probe = LineConnection("admin", self.ports.admin)
        try:
            await probe.open(self.timeout)
            await probe.close()
            self.context.admin_answers(True)
            return
        except ConnectionLost:
            self.context.admin_answers(False)
            if not self.start or self._started is not None and self._started.poll() is None:
                if not self.start:
                    raise
        if self._started is None or self._started.poll() is not None:
            self._started = start_twconnect(self.twconnect_program)
        await self.wait_twconnect()

    async def wait_twconnect(self) -> None:
        """Waits until the Admin port answers (a program starting on a busy
        machine gets STARTUP_WAIT seconds, more than a request's time-out)."""
        deadline = time.monotonic() + max(self.timeout, STARTUP_WAIT)
        while True:
            probe = LineConnection("admin", self.ports.admin)
            try:
                await probe.open(1.0)
                await probe.close()
                self.context.admin_answers(True)
                return
            except (ConnectionLost, Timeout):
                self.context.admin_answers(False)
                if time.monotonic() > deadline:
                    raise ConnectionLost("admin", f"twconnect does not answer on port {self.ports.admin}") from None
                await asyncio.sleep(0.1)

    # -- events and errors --
    def emit(self, event: Event) -> None:
        """Hands event to the event stream and to on_event."""
        self.events.put(None, event)
        if self.on_event is not None:
            try:
                self.on_event(event)
            except Exception as e:
                self.report_error(e)

    def report_error(self, error: BaseException) -> None:
        """An error nobody waits for: to on_error, else kept in `errors`."""
        if self.on_error is not None:
            try:
                self.on_error(error)
                return
            except Exception as e:
                error = e
        if len(self.errors) < 1000:
            self.errors.append(error)

    async def _watch_health(self) -> None:
        while True:
            await asyncio.sleep(1.0)
            feed_up = self.admin.status is not None and self.admin.status.connected
            l1 = self.level1
            if feed_up and l1.state == "connected" and l1.watches and l1.timestamps_on:
                quiet = time.monotonic() - l1.last_message_mono
                if quiet > self.silence and not self._silent_reported:
                    self._silent_reported = True
                    self.emit(Silent(l1.port_name, seconds=quiet))
                elif quiet <= self.silence:
                    self._silent_reported = False
            if self.stale is not None:
                l1.check_stale(self.stale)

    def health(self) -> dict[str, PortHealth]:
        """Each port's state, lag and last message time."""
        result: dict[str, PortHealth] = {}
        mono = time.monotonic()
        sessions: list[Any] = [self.admin, self.level1, self._level2, self._derivative]
        for s in sessions:
            if s is None:
                continue
            queued, oldest, dropped = 0, 0.0, 0
            for stream in getattr(s, "streams", []):
                n, age = stream.lag()
                queued += n
                oldest = max(oldest, age)
                dropped += stream.dropped
            lag = mono - s.last_message_mono if s.last_message_mono else None
            result[s.port_name] = PortHealth(s.port_name, s.state, lag, s.last_message, queued, oldest, dropped)
        lk = self.lookup
        result["lookup"] = PortHealth("lookup", "idle" if not lk.idle else "connected",
                                      mono - lk.last_message_mono if lk.last_message_mono else None, None)
        return result

    # -- Level1 --
    async def watch(self, *symbols: str) -> None:
        """Watches symbols: summary, fundamental and update lines."""
        await self.level1.watch(symbols, "w")

    async def watch_trades(self, *symbols: str) -> None:
        """Watches symbols for trades only."""
        await self.level1.watch(symbols, "t")

    async def watch_regional(self, *symbols: str) -> None:
        """Adds regional quotes of symbols."""
        await self.level1.watch_regional(symbols, True)

    async def unwatch_regional(self, *symbols: str) -> None:
        """Ends the regional quotes of symbols."""
        await self.level1.watch_regional(symbols, False)

    async def unwatch(self, *symbols: str) -> None:
        """Ends the watches of symbols."""
        await self.level1.unwatch(symbols)

    async def unwatch_all(self) -> None:
        """Ends every Level1 watch of this client."""
        await self.level1.unwatch_all()

    async def select_fields(self, *names: str) -> tuple[str, ...]:
        """Chooses the update fields; returns the field list now in force.
        ServerError when a name is not a field."""
        return await self.level1.select_fields(names)

    async def set_news(self, on: bool = True) -> None:
        """Switches news headlines on the Level1 port on or off."""
        await self.level1.set_news(on)

    async def set_timestamps(self, on: bool = True) -> None:
        """Switches the once-a-second market time lines on or off."""
        await self.level1.set_timestamps(on)

    async def field_names(self) -> tuple[str, ...]:
        """The update fields in force, "Symbol" first."""
        return await self.level1.names_request("current")

    async def all_field_names(self) -> tuple[str, ...]:
        """Every update field twconnect can send."""
        return await self.level1.names_request("all")

    async def fundamental_field_names(self) -> tuple[str, ...]:
        """The fields of the fundamental ('F') lines."""
        return await self.level1.names_request("fundamental")

    async def watches(self) -> tuple[str, ...]:
        """The symbols twconnect says this client watches."""
        return await self.level1.watch_list()

    async def set_log_levels(self, *categories: str) -> str:
        """Switches twconnect's log categories (none: all off); returns its answer."""
        names = [check_text(c, "log category") for c in categories] or ["Off"]
        line = await self.level1._request("S,SET LOG LEVELS," + ",".join(names),
                                          lambda l: l.startswith(b"S,CURRENT LOG LEVELS"),
                                          lambda l: l.startswith(b"E,") and b"logging level" in l)
        return line.decode("latin-1")

    def stream(self, policy: Policy = "queue", maxsize: int = 100_000,
               max_age: float | None = STREAM_AGE) -> Stream[Record]:
        """A stream of every Level1 record from now on: `async for r in
        client.stream()` (or `await client.stream()` to connect first).

        "queue" keeps every record in order and drops the oldest (counted in
        `dropped`) when maxsize are waiting or the oldest waited max_age
        seconds (None: no age bound), so a slow consumer is never more than
        about max_age behind the feed; "latest" keeps the newest record of
        each symbol only."""
        self.context.check_open("level1")
        return self.level1.open_stream(policy, maxsize, max_age)

    def on_record(self, handler: Callable[[Record], Any]) -> None:
        """Calls handler (a function or coroutine function) for every Level1
        record; what it raises goes to on_error and a HandlerError event."""
        self.level1.handlers.append(handler)

    def table(self, raw_names: bool = False) -> "pd.DataFrame":
        """The latest values of every watched symbol, one row each (index
        "symbol"), a column per update field named as the records'
        attributes are (most_recent_trade_time; raw_names: the fields' own
        names, "Most Recent Trade Time"). Time fields are aware market
        datetimes dated by the market's clock when the table is read (the
        rule of tidewell.market.live_time)."""
        return self.level1.table(raw_names)

    # -- Level2 --
    @property
    def level2(self) -> Level2:
        """The Level2 port's session (made on first use)."""
        if self._level2 is None:
            self._level2 = Level2(self.context)
        return self._level2

    async def watch_depth(self, *symbols: str, kind: str = "orders", levels: int | None = None) -> None:
        """Watches the depth of symbols: kind "orders" (order book and market
        makers) or "levels" (price levels, at most levels of them a side)."""
        await self.level2.watch(symbols, kind, levels)

    async def unwatch_depth(self, *symbols: str) -> None:
        """Ends the depth watches of symbols."""
        await self.level2.unwatch(symbols)

    async def request_full_book(self, symbol: str) -> None:
        """Asks for the whole book of a watched symbol again ("L2F")."""
        await self.level2.request(f"L2F,{check_symbol(symbol)}")

    async def request_orders_at(self, symbol: str, side: str, price: float) -> None:
        """Asks for the orders at one price of a side ("B" or "A") of a
        watched symbol ("L2O"); they arrive as depth records."""
        letter = choose(side, {"B": "B", "A": "A"}, "side")
        await self.level2.request(f"L2O,{check_symbol(symbol)},{letter},{float(price)!r}")

    def book(self, symbol: str) -> Book:
        """The depth of a symbol watched with watch_depth, kept up to date."""
        return self.level2.books[symbol]

    def depth_stream(self, maxsize: int = 100_000) -> Stream[DepthRecord]:
        """Every depth line from now on, in a bounded queue: `async for r in
        client.depth_stream()` (or `await client.depth_stream()` to connect
        first), as stream() is used."""
        self.context.check_open("level2")
        stream: Stream[DepthRecord] = Stream("queue", maxsize, self.level2.ensure, max_age=None)
        self.level2.streams.append(stream)
        return stream

    # -- Derivative --
    @property
    def derivative(self) -> Derivative:
        """The Derivative port's session (made on first use)."""
        if self._derivative is None:
            self._derivative = Derivative(self.context)
        return self._derivative

    async def bars(self, symbol: str, interval: int = 60, start: When | None = None, days: int | None = None,
                   max_bars: int | None = None, kind: str = "seconds", maxsize: int = 100_000) -> BarWatch:
        """Streaming bars: history from start (or of the last days) then live
        bars. The watch's `stream` yields Bar records; `frame()` is the
        DataFrame so far.

        Each bar is labelled by the end of its interval, as history_bars
        labels them (tick and volume bars by their last trade). days counts
        the market's days back with today as the first, as history_bars and
        history_ticks count them: days=1 is today's bars only. With both
        start and days the later begin holds."""
        letter = choose(kind, INTERVAL_TYPES, "kind")
        begin = request_time(start) if start else ""
        if days is not None:
            if int(days) < 1:
                raise BadInput("days must be 1 or more (1: today)")
            # The port counts days back from the market date without today
            # (1: yesterday and today): the first day is sent as the begin.
            first = (await self.level1.market_now()).date() - _dt.timedelta(days=int(days) - 1)
            by_days = first.strftime("%Y%m%d 000000")
            begin = max(begin, by_days)
        return await self.derivative.watch(symbol, interval, begin, None, max_bars, letter, maxsize)

    async def fill_gap(self, gap: Gap, interval: int | None = None) -> dict[str, "pd.DataFrame"]:
        """The data a gap missed, from the Lookup port, one frame a symbol
        (concurrent requests).

        Ticks: for each symbol, those after the last trade received before
        the loss (exclusive) up to the trade the symbol's first record after
        the return showed (inclusive; Gap.trades_before, Gap.trades_after),
        so that appending them to what was received live repeats nothing.
        Where a symbol's trades are not known, the market's time of the last
        message before the loss and of the return bound it. With interval:
        the bars of that many seconds whose interval meets the hole (bars
        are labelled by their end)."""
        import pandas as pd
        frames: list[Any] = []
        spans: list[tuple[str, _dt.datetime, _dt.datetime]] = []
        for symbol in gap.symbols:
            start = gap.trades_before.get(symbol, gap.market_last_seen)
            end = gap.trades_after.get(symbol, gap.market_resumed)
            if start is None:
                raise BadInput("the gap's market time is unknown (no time line had arrived)")
            if end is None:
                end = await self.level1.market_now()
            spans.append((symbol, start, end))
        # Requests name whole seconds: one more second each way, then the
        # frame is cut to the hole.
        second = _dt.timedelta(seconds=1)
        if interval is None:
            frames = await asyncio.gather(*[self.history_ticks(s, start=a - second, end=b + second)
                                            for s, a, b in spans])
            cut = [f[(f.index > a) & (f.index <= b)] for f, (_s, a, b) in zip(frames, spans)]
        else:
            length = pd.Timedelta(seconds=int(interval))
            frames = await asyncio.gather(*[self.history_bars(s, interval, start=a - second, end=b + length + second)
                                            for s, a, b in spans])
            cut = [f[(f.index > a) & (f.index - length <= b)] for f, (_s, a, b) in zip(frames, spans)]
        return dict(zip(gap.symbols, cut))

    async def unwatch_bars(self, watch: BarWatch) -> None:
        """Ends a bar watch; its stream ends."""
        await self.derivative.unwatch(watch)

    # -- Admin --
    async def status(self) -> Status:
        """The latest status line (waits for the first one)."""
        await self.admin.ensure()
        if self.admin.status is None:
            return await self.admin.next_status(self.timeout)
        return self.admin.status

    async def client_stats(self) -> list[ClientStats]:
        """The statistics of every local connection of twconnect."""
        await self.admin.ensure()
        if not self.admin.stats_wanted:
            self.admin.stats_wanted = True
            await self.admin.send("S,CLIENTSTATS ON")
        deadline = time.monotonic() + self.timeout
        while not self.admin.client_stats:
            if time.monotonic() > deadline:
                raise Timeout("admin", "no client statistics")
            await self.admin.next_status(self.timeout)
        await self.admin.next_status(self.timeout)
        return sorted(self.admin.client_stats.values(), key=lambda s: s.client_id)

    async def feed_connect(self) -> None:
        """Asks twconnect to connect to the vendor."""
        await self.admin.ensure()
        await self.admin.send("S,CONNECT")

    async def feed_disconnect(self) -> None:
        """Asks twconnect to drop its link to the vendor."""
        await self.admin.ensure()
        await self.admin.send("S,DISCONNECT")

    # -- Lookup --
    async def history_ticks(self, symbol: str, count: int | None = None, days: int | None = None,
                            start: When | None = None, end: When | None = None, tz: str | None = None,
                            progress: Progress | None = None) -> "pd.DataFrame":
        """Ticks: the last count, the last days (today the first), or from
        start to end (market time; naive values are taken as market time).
        A DataFrame indexed by "time" (aware market time, to the
        microsecond; tz converts it) with columns last, bid, ask (float),
        last_size, total_volume, tick_id, market_center, aggressor, day_code
        (int), basis, conditions (str)."""
        return await self.lookup.ticks(symbol, count, days, start, end, tz, progress)

    async def history_bars(self, symbol: str, interval: int, count: int | None = None, days: int | None = None,
                           start: When | None = None, end: When | None = None, kind: str = "seconds",
                           tz: str | None = None, progress: Progress | None = None) -> "pd.DataFrame":
        """Interval bars of interval seconds (or ticks, or volume: kind):
        the last count, the last days (today the first), or from start to
        end. Each bar is labelled by the end of its interval, as the
        streaming bars of bars() are (a minute bar of the trades from 09:30:00
        to 09:30:59 is the 09:31 row); tick and volume bars by the time of
        their last trade. A DataFrame indexed by "time" (aware market time)
        with columns open, high, low, close (float), volume (the bar's),
        total_volume (the day's after it), trades (int), as bars()' frames."""
        return await self.lookup.bars(symbol, interval, count, days, start, end, kind, tz, progress)

    async def history_daily(self, symbol: str, count: int | None = None, days: int | None = None,
                            start: When | None = None, end: When | None = None, tz: str | None = None,
                            progress: Progress | None = None) -> "pd.DataFrame":
        """Daily bars: the last count, the last days (counted back by the
        server from its market date), or from start to end (dates). A
        DataFrame indexed by "time" (each day at midnight, aware market
        time) with columns open, high, low, close (float), total_volume,
        open_interest (int); weekly and monthly bars alike."""
        return await self.lookup.days(symbol, "daily", count, days, day_of(start), day_of(end), tz, progress)

    async def history_weekly(self, symbol: str, count: int, tz: str | None = None) -> "pd.DataFrame":
        """The last count weekly bars."""
        return await self.lookup.days(symbol, "weekly", count, tz=tz)

    async def history_monthly(self, symbol: str, count: int, tz: str | None = None) -> "pd.DataFrame":
        """The last count monthly bars."""
        return await self.lookup.days(symbol, "monthly", count, tz=tz)

    async def news_config(self) -> list[list[str]]:
        """The news sources and their settings, a list of fields each."""
        return await self.lookup.news_config()

    async def headlines(self, symbols: Sequence[str] = (), sources: Sequence[str] = (), count: int | None = None,
                        dates: str = "") -> list[Headline]:
        """News headlines of symbols and sources (all when empty)."""
        return await self.lookup.headlines(symbols, sources, count, dates)

    async def story(self, story_id: str) -> str:
        """The text of one news story."""
        return await self.lookup.story(story_id)

    async def story_counts(self, symbols: Sequence[str], sources: Sequence[str] = (), dates: str = "") -> dict[str, int]:
        """How many stories each symbol has."""
        return await self.lookup.story_counts(symbols, sources, dates)

    async def chain(self, symbol: str, kind: str = "equity", puts_calls: str = "pc", months: str = "",
                    near_months: int | None = 1, years: str = "") -> list[str]:
        """The option (or futures) chain of symbol as a list of symbols."""
        return await self.lookup.chain(symbol, kind, puts_calls, months, near_months, years)

    async def search(self, text: str, field: str = "s", filter_kind: str = "", filter_values: str = "") -> "pd.DataFrame":
        """Symbols whose symbol (field "s") or description ("d") holds text."""
        return await self.lookup.search(text, field, filter_kind, filter_values)

    async def listed_markets(self) -> "pd.DataFrame":
        """The table of listed markets, indexed by id."""
        return await self.lookup.reference("SLM", ["id", "name", "description", "group_id", "group"])

    async def security_types(self) -> "pd.DataFrame":
        """The table of security types, indexed by id."""
        return await self.lookup.reference("SST", ["id", "name", "description"])

    async def trade_conditions(self) -> "pd.DataFrame":
        """The table of trade conditions, indexed by id."""
        return await self.lookup.reference("STC", ["id", "name", "description"])

    async def sic_codes(self) -> "pd.DataFrame":
        """The table of SIC codes."""
        return await self.lookup.reference("SSC", ["code", "description"])

    async def naics_codes(self) -> "pd.DataFrame":
        """The table of NAICS codes."""
        return await self.lookup.reference("SNC", ["code", "description"])

    async def market_summary(self, code: str, a: str, b: str, c: str) -> list[list[str]]:
        """A market summary file ("EDS", "FDS" or "5MS" with its three fields)."""
        return await self.lookup.market_summary(code, a, b, c)


class SyncStream(Iterator[T]):
    """A stream for the blocking face: a plain iterator."""

    def __init__(self, stream: Stream[T], timeout: float | None = None) -> None:
        self.stream = stream
        self.timeout = timeout

    def __iter__(self) -> "SyncStream[T]":
        return self

    def __next__(self) -> T:
        async def next_item() -> T:
            try:
                return await self.stream.get(self.timeout)
            except StopAsyncIteration:
                raise StopIteration from None
        try:
            return runner.run(next_item())
        except asyncio.TimeoutError:
            raise Timeout("stream", f"nothing arrived within {self.timeout} s") from None

    def get(self, timeout: float | None = None) -> T:
        """The next record, waiting at most timeout seconds."""
        try:
            return runner.run(self.stream.get(timeout))
        except asyncio.TimeoutError:
            raise Timeout("stream", f"nothing arrived within {timeout} s") from None

    @property
    def dropped(self) -> int:
        """Records dropped unread (see Stream)."""
        return self.stream.dropped

    def lag(self) -> tuple[int, float]:
        """(records waiting, seconds the oldest has waited)."""
        return self.stream.lag()

    def close(self) -> None:
        """Ends the stream."""
        runner.loop().call_soon_threadsafe(self.stream.close)


class Client:
    """The blocking face of AsyncClient: the same names and arguments; each
    call runs on the package's loop thread and waits for its result. Works
    the same in a script, a notebook, or beside a caller's own event loop.
    Handlers given to on_record run on the loop thread."""

    def __init__(self, ports: Ports | None = None, home: str | os.PathLike[str] | None = None, start: bool = True,
                 twconnect: str | None = None, timeout: float = 15.0, reconnect: bool = True,
                 on_event: Callable[[Event], Any] | None = None,
                 on_error: Callable[[BaseException], Any] | None = None, name: str = "tidewell-python",
                 max_line: int = MAX_LINE, max_reply: int = MAX_REPLY, silence: float = 10.0,
                 stale: float | None = None, live_table: bool = True) -> None:
        """The arguments are AsyncClient's; on_event and on_error are called
        on the package's loop thread."""
        async def make() -> AsyncClient:
            return AsyncClient(ports, home, start, twconnect, timeout, reconnect, on_event, on_error, name,
                               max_line, max_reply, silence, stale, live_table)
        self.aio = runner.run(make())

    def __enter__(self) -> "Client":
        self.open()
        return self

    def __exit__(self, t: type[BaseException] | None, v: BaseException | None, tb: TracebackType | None) -> None:
        self.close()

    def open(self) -> None:
        runner.run(self.aio.open())

    def close(self) -> None:
        runner.run(self.aio.close())

    def health(self) -> dict[str, PortHealth]:
        return self.aio.health()

    @property
    def errors(self) -> list[BaseException]:
        """Errors nobody waited for, when no on_error was given."""
        return self.aio.errors

    @property
    def unconvertible(self) -> int:
        """How many field values were read as None because their text did
        not convert to the field's kind."""
        return self.aio.unconvertible

    def events(self, timeout: float | None = None) -> SyncStream[Event]:
        """The client's events as an iterator."""
        return SyncStream(self.aio.events, timeout)

    def watch(self, *symbols: str) -> None:
        runner.run(self.aio.watch(*symbols))

    def watch_trades(self, *symbols: str) -> None:
        runner.run(self.aio.watch_trades(*symbols))

    def watch_regional(self, *symbols: str) -> None:
        runner.run(self.aio.watch_regional(*symbols))

    def unwatch_regional(self, *symbols: str) -> None:
        runner.run(self.aio.unwatch_regional(*symbols))

    def unwatch(self, *symbols: str) -> None:
        runner.run(self.aio.unwatch(*symbols))

    def unwatch_all(self) -> None:
        runner.run(self.aio.unwatch_all())

    def select_fields(self, *names: str) -> tuple[str, ...]:
        return runner.run(self.aio.select_fields(*names))

    def set_news(self, on: bool = True) -> None:
        runner.run(self.aio.set_news(on))

    def set_timestamps(self, on: bool = True) -> None:
        runner.run(self.aio.set_timestamps(on))

    def field_names(self) -> tuple[str, ...]:
        return runner.run(self.aio.field_names())

    def all_field_names(self) -> tuple[str, ...]:
        return runner.run(self.aio.all_field_names())

    def fundamental_field_names(self) -> tuple[str, ...]:
        return runner.run(self.aio.fundamental_field_names())

    def watches(self) -> tuple[str, ...]:
        return runner.run(self.aio.watches())

    def set_log_levels(self, *categories: str) -> str:
        return runner.run(self.aio.set_log_levels(*categories))

    def stream(self, policy: Policy = "queue", maxsize: int = 100_000, max_age: float | None = STREAM_AGE,
               timeout: float | None = None) -> SyncStream[Record]:
        async def opened() -> Stream[Record]:
            return await self.aio.stream(policy, maxsize, max_age)
        return SyncStream(runner.run(opened()), timeout)

    def on_record(self, handler: Callable[[Record], Any]) -> None:
        runner.loop().call_soon_threadsafe(self.aio.on_record, handler)

    def table(self, raw_names: bool = False) -> "pd.DataFrame":
        async def snapshot() -> "pd.DataFrame":
            return self.aio.table(raw_names)
        return runner.run(snapshot())

    def status(self) -> Status:
        return runner.run(self.aio.status())

    def watch_depth(self, *symbols: str, kind: str = "orders", levels: int | None = None) -> None:
        runner.run(self.aio.watch_depth(*symbols, kind=kind, levels=levels))

    def unwatch_depth(self, *symbols: str) -> None:
        runner.run(self.aio.unwatch_depth(*symbols))

    def request_full_book(self, symbol: str) -> None:
        runner.run(self.aio.request_full_book(symbol))

    def request_orders_at(self, symbol: str, side: str, price: float) -> None:
        runner.run(self.aio.request_orders_at(symbol, side, price))

    def book(self, symbol: str) -> Book:
        async def get() -> Book:
            return self.aio.book(symbol)
        return runner.run(get())

    def depth_stream(self, maxsize: int = 100_000, timeout: float | None = None) -> SyncStream[DepthRecord]:
        async def opened() -> Stream[DepthRecord]:
            return await self.aio.depth_stream(maxsize)
        return SyncStream(runner.run(opened()), timeout)

    def bars(self, symbol: str, interval: int = 60, start: When | None = None, days: int | None = None,
             max_bars: int | None = None, kind: str = "seconds", maxsize: int = 100_000) -> "SyncBarWatch":
        return SyncBarWatch(runner.run(self.aio.bars(symbol, interval, start, days, max_bars, kind, maxsize)))

    def fill_gap(self, gap: Gap, interval: int | None = None) -> dict[str, "pd.DataFrame"]:
        return runner.run(self.aio.fill_gap(gap, interval))

    def unwatch_bars(self, watch: "SyncBarWatch") -> None:
        runner.run(self.aio.unwatch_bars(watch.watch))

    def client_stats(self) -> list[ClientStats]:
        return runner.run(self.aio.client_stats())

    def feed_connect(self) -> None:
        runner.run(self.aio.feed_connect())

    def feed_disconnect(self) -> None:
        runner.run(self.aio.feed_disconnect())

    def history_ticks(self, symbol: str, count: int | None = None, days: int | None = None, start: When | None = None,
                      end: When | None = None, tz: str | None = None, progress: Progress | None = None) -> "pd.DataFrame":
        return runner.run(self.aio.history_ticks(symbol, count, days, start, end, tz, progress))

    def history_bars(self, symbol: str, interval: int, count: int | None = None, days: int | None = None,
                     start: When | None = None, end: When | None = None, kind: str = "seconds", tz: str | None = None,
                     progress: Progress | None = None) -> "pd.DataFrame":
        return runner.run(self.aio.history_bars(symbol, interval, count, days, start, end, kind, tz, progress))

    def history_daily(self, symbol: str, count: int | None = None, days: int | None = None, start: When | None = None,
                      end: When | None = None, tz: str | None = None, progress: Progress | None = None) -> "pd.DataFrame":
        return runner.run(self.aio.history_daily(symbol, count, days, start, end, tz, progress))

    def history_weekly(self, symbol: str, count: int, tz: str | None = None) -> "pd.DataFrame":
        return runner.run(self.aio.history_weekly(symbol, count, tz))

    def history_monthly(self, symbol: str, count: int, tz: str | None = None) -> "pd.DataFrame":
        return runner.run(self.aio.history_monthly(symbol, count, tz))

    def news_config(self) -> list[list[str]]:
        return runner.run(self.aio.news_config())

    def headlines(self, symbols: Sequence[str] = (), sources: Sequence[str] = (), count: int | None = None,
                  dates: str = "") -> list[Headline]:
        return runner.run(self.aio.headlines(symbols, sources, count, dates))

    def story(self, story_id: str) -> str:
        return runner.run(self.aio.story(story_id))

    def story_counts(self, symbols: Sequence[str], sources: Sequence[str] = (), dates: str = "") -> dict[str, int]:
        return runner.run(self.aio.story_counts(symbols, sources, dates))

    def chain(self, symbol: str, kind: str = "equity", puts_calls: str = "pc", months: str = "",
              near_months: int | None = 1, years: str = "") -> list[str]:
        return runner.run(self.aio.chain(symbol, kind, puts_calls, months, near_months, years))

    def search(self, text: str, field: str = "s", filter_kind: str = "", filter_values: str = "") -> "pd.DataFrame":
        return runner.run(self.aio.search(text, field, filter_kind, filter_values))

    def listed_markets(self) -> "pd.DataFrame":
        return runner.run(self.aio.listed_markets())

    def security_types(self) -> "pd.DataFrame":
        return runner.run(self.aio.security_types())

    def trade_conditions(self) -> "pd.DataFrame":
        return runner.run(self.aio.trade_conditions())

    def sic_codes(self) -> "pd.DataFrame":
        return runner.run(self.aio.sic_codes())

    def naics_codes(self) -> "pd.DataFrame":
        return runner.run(self.aio.naics_codes())

    def market_summary(self, code: str, a: str, b: str, c: str) -> list[list[str]]:
        return runner.run(self.aio.market_summary(code, a, b, c))


class SyncBarWatch(SyncStream[Bar]):
    """A bar watch for the blocking face: iterate for bars; frame() is the
    DataFrame so far."""

    def __init__(self, watch: BarWatch, timeout: float | None = None) -> None:
        super().__init__(watch.stream, timeout)
        self.watch = watch

    def frame(self) -> "pd.DataFrame":
        """The DataFrame of the bars so far, one row per bar time."""
        async def snapshot() -> "pd.DataFrame":
            return self.watch.frame()
        return runner.run(snapshot())


def _share_docstrings() -> None:
    """The blocking face's methods carry the docstrings of the async ones
    (their arguments and results are the same)."""
    for name, member in vars(Client).items():
        if name.startswith("_") or not callable(member) or member.__doc__:
            continue
        source = getattr(AsyncClient, name, None)
        if source is not None and source.__doc__:
            member.__doc__ = source.__doc__


_share_docstrings()
