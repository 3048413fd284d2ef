"""The Lookup port: history, news, option chains, symbol search, market
summaries and reference tables.

Each request runs on a connection of its own from a small pool, so several
run at once. A reply is read in large chunks up to its end line and parsed
as a whole: history and tables into DataFrames built column by column by
pandas' C reader straight from the reply's bytes, never one Python object
per row.
"""
from __future__ import annotations

import asyncio
import datetime as _dt
import io
from dataclasses import dataclass
from typing import TYPE_CHECKING, Any, Callable, Sequence

from .connection import LineConnection
from .context import PortContext
from .errors import BadInput, ConnectionLost, ProtocolError, ServerError, check_symbol, check_text, choose
from .market import MARKET_TZ, When, aware, aware_index, request_date, request_time
from .settings import PROTOCOL

if TYPE_CHECKING:
    import numpy as np
    import pandas as pd  # type: ignore[import]

TICK_COLUMNS = ["tag", "time", "last", "last_size", "total_volume", "bid", "ask", "tick_id", "basis",
                "market_center", "conditions", "aggressor", "day_code", "end"]
TICK_TYPES = {"last": "float64", "last_size": "int64", "total_volume": "int64", "bid": "float64", "ask": "float64",
              "tick_id": "int64", "basis": "object", "market_center": "int64", "conditions": "object",
              "aggressor": "int64", "day_code": "int64"}
BAR_COLUMNS = ["tag", "time", "high", "low", "open", "close", "total_volume", "volume", "trades", "end"]
# The frames' columns read open, high, low, close, volume (the lines carry
# high and low first): the names of the streaming bars' frames and of Bar.
BAR_TYPES = {"open": "float64", "high": "float64", "low": "float64", "close": "float64", "volume": "int64",
             "total_volume": "int64", "trades": "int64"}
DAY_COLUMNS = ["tag", "time", "high", "low", "open", "close", "total_volume", "open_interest", "end"]
DAY_TYPES = {"open": "float64", "high": "float64", "low": "float64", "close": "float64", "total_volume": "int64",
             "open_interest": "int64"}
INTERVAL_TYPES = {"seconds": "s", "ticks": "t", "volume": "v"}
#: Every bar the client returns is labelled by the end of its interval (a
#: minute bar of the trades from 09:30:00 to 09:30:59 is the 09:31:00 bar),
#: the one label the Derivative port gives its bars: history requests say so
#: in their LabelAtBeginning field ("0"), whose empty value would mean the
#: start. Tick and volume bars carry the time of their last trade.
BAR_LABEL = "0"
#: A reply to a request for n rows is refused past n rows of this many bytes.
ROW_BYTES = 256
#: Bytes of a reply a Lookup connection takes from its socket ahead of the
#: reader: the socket is kept drained while blocks are parsed, so twconnect
#: sends a long reply at its own pace.
READ_BUFFER = 4 << 20

Progress = Callable[[int], None]


def _is_end(line: bytes) -> bool:
    return line.startswith(b"!ENDMSG!") or line == b"\r\n!ENDMSG!"


def split_reply(port: str, data: bytes, prefix: bytes) -> bytes:
    """The data lines of a reply without its end line; raises ServerError
    for an error reply, and gives b"" for "!NO_DATA!"."""
    rows = reply_rows(port, data, prefix)
    return data[:data.rfind(b"!ENDMSG!")] if rows else b""


def reply_rows(port: str, data: bytes, prefix: bytes) -> int:
    """How many data lines a reply holds before its end line (the reply is
    not copied); raises ServerError for an error reply, 0 for "!NO_DATA!"."""
    end = data.rfind(b"!ENDMSG!")
    body = memoryview(data)[:end]
    last_start = data.rfind(b"\n", 0, max(end - 2, 0)) + 1
    last = bytes(body[last_start:]).rstrip(b"\r\n")
    if last.startswith(b"E,"):
        text = last[2:].decode("latin-1").rstrip(",")
        if text.startswith("!NO_DATA!"):
            return 0
        raise ServerError(port, text, last)
    rows = data.count(b"\n", 0, end)
    check_lines(port, data, end, prefix, rows)
    return rows


def check_lines(port: str, data: bytes, end: int, prefix: bytes, rows: int) -> None:
    """Raises ProtocolError unless each of the rows lines before end begins
    with prefix (a line of another reply is never taken as a row)."""
    if rows == 0:
        return
    begun = data.count(b"\n" + prefix, 0, end) + data.startswith(prefix)
    if begun != rows:
        first = 0 if not data.startswith(prefix) else data.find(b"\n", 0, end) + 1
        while first < end and data.startswith(prefix, first):
            first = data.find(b"\n", first, end) + 1
        raise ProtocolError(port, f"reply line does not begin {prefix.decode()!r}", data[first:first + 200])


#: The history time formats read by fixed_times: d stands for a digit.
_TIME_LAYOUTS = {"%Y-%m-%d %H:%M:%S.%f": "dddd-dd-dd dd:dd:dd.dddddd", "%Y-%m-%d %H:%M:%S": "dddd-dd-dd dd:dd:dd",
                 "%Y-%m-%d": "dddd-dd-dd"}
_NS = {"second": 10**9, "minute": 60 * 10**9, "hour": 3600 * 10**9, "day": 86400 * 10**9}


def fixed_times(body: bytes, rows: int | None, time_format: str) -> "np.ndarray[Any, Any] | None":
    """The times (naive datetime64[ns]) of the first rows lines of body (all
    of its lines when None), read straight from the bytes when every line
    begins "LH," and its time follows in time_format's full width (each
    digit written, a comma after it) with a valid date and time of day;
    None otherwise (the caller then reads the times the general way, which
    tells what is wrong). Reading them so costs a few array operations
    instead of a text object and a parse per row."""
    import numpy as np
    layout = _TIME_LAYOUTS.get(time_format)
    if layout is None or not body:
        return None
    data = np.frombuffer(body, dtype=np.uint8)
    ends = np.flatnonzero(data == 0x0A)
    count = len(ends) if rows is None else rows
    if count == 0 or len(ends) < count or (rows is None and ends[-1] != len(data) - 1):
        return None
    starts = np.empty(count, dtype=np.int64)
    starts[0] = 0
    starts[1:] = ends[:count - 1] + 1
    pattern = ("LH," + layout + ",").encode()
    if starts[-1] + len(pattern) > ends[count - 1]:
        return None
    # Row i holds byte i of every line (from the line's start, over the
    # pattern's width).
    cells = np.ascontiguousarray(np.lib.stride_tricks.sliding_window_view(data, len(pattern))[starts].T)
    # Each byte lies between its lowest and its highest allowed value: "0"
    # and "9" for a digit, the pattern's own byte elsewhere.
    low = np.frombuffer(pattern.replace(b"d", b"0"), dtype=np.uint8)[:, None]
    span = (np.frombuffer(pattern, dtype=np.uint8) == ord("d"))[:, None] * np.uint8(9)
    if not ((cells - low) <= span).all():  # wraps round below low
        return None

    def number(at: int, width: int) -> np.ndarray[Any, Any]:
        value: np.ndarray[Any, Any] = cells[at].astype(np.int64) - 0x30
        for i in range(at + 1, at + width):
            value = value * 10 + (cells[i] - np.uint8(0x30))
        return value
    year, month, day = number(3, 4), number(8, 2), number(11, 2)
    # datetime64[ns] spans the years 1678 to 2261 whole.
    if ((year < 1678) | (year > 2261) | (month < 1) | (month > 12) | (day < 1)).any():
        return None
    # The first day of each month the times fall in (days since 1970), from
    # the few months between the first and the last.
    month_no = year * 12 + month - 1
    first_month = int(month_no.min())
    month_starts = (np.arange(first_month, int(month_no.max()) + 2) - 1970 * 12).astype("M8[M]").astype("M8[D]")
    starts_of = month_starts.astype(np.int64)
    at_month = month_no - first_month
    if (day > np.diff(starts_of)[at_month]).any():  # past the month's last day
        return None
    ns = (starts_of[at_month] + day - 1) * _NS["day"]
    if len(layout) > 10:
        hour, minute, second = number(14, 2), number(17, 2), number(20, 2)
        if ((hour > 23) | (minute > 59) | (second > 59)).any():
            return None
        ns += hour * _NS["hour"] + minute * _NS["minute"] + second * _NS["second"]
    if len(layout) > 19:
        ns += number(23, 6) * 1000
    times: np.ndarray[Any, Any] = ns.view("M8[ns]")
    return times


def read_table(port: str, body: bytes, columns: list[str], types: dict[str, str], time_format: str,
               tz: str | None, rows: int | None = None, times_as_text: bool = False) -> "pd.DataFrame":
    """A history reply's data lines (the first rows lines of body, or all of
    it) as a DataFrame indexed by market time (times_as_text: the times
    read from the time column as text, whatever their form)."""
    import pandas as pd
    if not body or rows == 0:
        frame = pd.DataFrame({c: pd.Series(dtype=t if t != "object" else object) for c, t in types.items()})
        frame.index = pd.DatetimeIndex([], tz=tz or MARKET_TZ, name="time")
        return frame
    columns_out = list(types)
    # Times written in full width are read from the bytes; the others by
    # pandas from the time column.
    times = None if times_as_text else fixed_times(body, rows, time_format)
    wanted = columns_out if times is not None else ["time"] + columns_out
    dtypes: dict[str, Any] = {c: (t if t != "object" else str) for c, t in types.items()}
    dtypes["time"] = str
    try:
        frame = pd.read_csv(io.BytesIO(body), header=None, names=columns, usecols=wanted, nrows=rows,
                            dtype=dtypes,
                            engine="c", low_memory=False, keep_default_na=False,
                            na_values={c: [""] for c in types if types[c] != "object"})
    except (ValueError, pd.errors.ParserError) as e:
        raise ProtocolError(port, f"history reply not readable: {e}", body[:200]) from None
    if times is not None:
        if len(times) != len(frame):
            # The reader took lines together (a quote among them): the
            # times are read from the column, which tells what is wrong.
            return read_table(port, body, columns, types, time_format, tz, rows, times_as_text=True)
        naive = pd.DatetimeIndex(times)
    else:
        try:
            naive = pd.DatetimeIndex(pd.to_datetime(frame.pop("time"), format=time_format))
        except (ValueError, TypeError) as e:
            raise ProtocolError(port, f"history times not readable: {e}", body[:200]) from None
    if len(frame) > 1 and naive[0] > naive[-1]:
        # Newest first: put in time order before the repeated hour is read.
        frame = frame.iloc[::-1]
        naive = naive[::-1]
    frame.index = aware_index(naive, tz).rename("time")
    if not frame.index.is_monotonic_increasing:
        # Times of the hour skipped when daylight time starts land among
        # the next hour's: the frame stays in time order.
        frame = frame.sort_index(kind="stable")
    return frame[columns_out]


@dataclass(frozen=True)
class Headline:
    """One news headline; `time` is its market time (None when the line
    carries none that reads)."""
    source: str
    story_id: str
    symbols: tuple[str, ...]
    timestamp: str
    text: str
    time: _dt.datetime | None = None


def headline_time(text: str) -> _dt.datetime | None:
    """A headline's time ("YYYYMMDDHHMMSS") as an aware market time."""
    try:
        return aware(_dt.datetime.strptime(text.strip(), "%Y%m%d%H%M%S"))
    except ValueError:
        return None


class Lookup:
    """The Lookup port of a client: a pool of connections, one request on
    each at a time."""

    port_name = "lookup"

    def __init__(self, context: PortContext, pool_size: int = 4) -> None:
        self.context = context
        self.idle: list[LineConnection] = []
        self.limit = asyncio.Semaphore(pool_size)
        self.requests = 0
        self.last_message_mono = 0.0
        #: A history reply is parsed in blocks of this many bytes while
        #: it arrives; the part after the last block is parsed once the
        #: reply ended, so blocks are small enough for that to be quick.
        self.block_size = 2 << 20

    async def close(self) -> None:
        idle, self.idle = self.idle, []
        for conn in idle:
            await conn.close()

    async def _connection(self) -> tuple[LineConnection, bool]:
        """A connection for one request, and whether it came from the pool."""
        while self.idle:
            conn = self.idle.pop()
            if conn.connected:
                return conn, True
            await conn.close()
        context = self.context
        await context.ensure_twconnect()
        conn = LineConnection(self.port_name, context.ports.lookup, context.max_line, READ_BUFFER)
        await context.connect(conn)
        try:
            await conn.send(f"S,SET PROTOCOL,{PROTOCOL}")
            line = await conn.readline(context.timeout)
        except BaseException:
            await conn.close()
            raise
        if not line.startswith(b"S,CURRENT PROTOCOL," + PROTOCOL.encode()):
            await conn.close()
            raise ProtocolError(self.port_name, "unexpected answer to the protocol request", line)
        return conn, False

    async def request(self, line: str, progress: Progress | None = None, timeout: float | None = None,
                      on_block: Callable[[bytes], None] | None = None, rows: int | None = None) -> bytes:
        """Sends one request line and returns the raw reply up to its end line
        (with on_block: the part after the last block handed to it).

        A reply is refused past ROW_BYTES a row when the request names its
        rows, else past the client's max_reply. A pooled connection that
        turns out closed (twconnect restarted since it was used) before any
        byte of the reply came is replaced once, unseen by the caller.
        """
        self.context.check_open(self.port_name)
        limit = self.context.max_reply if not rows else rows * ROW_BYTES + (64 << 10)
        async with self.limit:
            for attempt in range(2):
                conn, pooled = await self._connection()
                conn.reply_bytes = 0
                ok = False
                try:
                    await conn.send(line, timeout=timeout or self.context.timeout)
                    data = await conn.read_reply(_is_end, timeout or self.context.timeout, limit,
                                                 progress, on_block, self.block_size)
                    ok = True
                    self.requests += 1
                    self.last_message_mono = conn.last_received
                    return data
                except ConnectionLost:
                    if not pooled or attempt or conn.reply_bytes:
                        raise
                    # twconnect went away since the pool was filled: the
                    # other pooled connections are as dead as this one.
                    idle, self.idle = self.idle, []
                    for other in idle:
                        other.abort()
                finally:
                    if ok:
                        self.idle.append(conn)
                    else:
                        await conn.close()
        raise AssertionError("not reached")

    async def lines(self, line: str, prefix: bytes) -> list[list[str]]:
        """A reply's data lines split into fields, the prefix removed."""
        body = split_reply(self.port_name, await self.request(line), prefix)
        rows: list[list[str]] = []
        for raw in body.split(b"\n"):
            raw = raw.rstrip(b"\r")
            if not raw:
                continue
            fields = raw[len(prefix):].decode("latin-1").split(",")
            if fields and fields[-1] == "":
                fields.pop()
            rows.append(fields)
        return rows

    # -- history --
    async def history(self, line: str, columns: list[str], types: dict[str, str], time_format: str,
                      tz: str | None, progress: Progress | None, rows: int | None = None) -> "pd.DataFrame":
        """A history reply as one DataFrame. Blocks of the reply are parsed
        on worker threads while the rest is still arriving; the last part
        (with the end line, or an error reply) is parsed at the end."""
        import pandas as pd
        loop = asyncio.get_running_loop()
        parts: list[asyncio.Future[pd.DataFrame]] = []

        def parse(block: bytes) -> "pd.DataFrame":
            check_lines(self.port_name, block, len(block), b"LH,", block.count(b"\n"))
            return read_table(self.port_name, block, columns, types, time_format, tz)

        def on_block(block: bytes) -> None:
            parts.append(loop.run_in_executor(None, parse, block))

        try:
            data = await self.request(line, progress, on_block=on_block, rows=rows)
            count = reply_rows(self.port_name, data, b"LH,")
            last = read_table(self.port_name, data, columns, types, time_format, tz, count)
            frames = [await p for p in parts]
        finally:
            for p in parts:
                p.cancel()
        if not frames:
            return last
        # Each block is oldest-first already; a reply that came newest-first
        # sent its blocks in that order, so the blocks are put in time order.
        frames = [f for f in frames + [last] if len(f)]
        frames.sort(key=lambda f: int(pd.Timestamp(f.index[0]).value))
        return pd.concat(frames)

    async def ticks(self, symbol: str, count: int | None = None, days: int | None = None,
                    start: When | None = None, end: When | None = None,
                    tz: str | None = None, progress: Progress | None = None) -> "pd.DataFrame":
        symbol = check_symbol(symbol)
        if count is not None and days is None and start is None and end is None:
            line = f"HTX,{symbol},{int(count)},0"
        elif days is not None:
            line = f"HTD,{symbol},{int(days)},{int(count or 0) or ''},,,0"
        elif start is not None or end is not None:
            line = (f"HTT,{symbol},{request_time(start) if start else ''},{request_time(end) if end else ''},"
                    f"{int(count or 0) or ''},,,0")
        else:
            raise BadInput("give count, days, or start/end")
        return await self.history(line, TICK_COLUMNS, TICK_TYPES, "%Y-%m-%d %H:%M:%S.%f", tz, progress, count)

    async def bars(self, symbol: str, interval: int, count: int | None = None, days: int | None = None,
                   start: When | None = None, end: When | None = None,
                   kind: str = "seconds", tz: str | None = None, progress: Progress | None = None) -> "pd.DataFrame":
        symbol = check_symbol(symbol)
        letter = choose(kind, INTERVAL_TYPES, "kind")
        if count is not None and days is None and start is None and end is None:
            line = f"HIX,{symbol},{int(interval)},{int(count)},0,,,{letter},{BAR_LABEL}"
        elif days is not None:
            line = f"HID,{symbol},{int(interval)},{int(days)},{int(count or 0) or ''},,,0,,,{letter},{BAR_LABEL}"
        elif start is not None or end is not None:
            line = (f"HIT,{symbol},{int(interval)},{request_time(start) if start else ''},"
                    f"{request_time(end) if end else ''},{int(count or 0) or ''},,,0,,,{letter},{BAR_LABEL}")
        else:
            raise BadInput("give count, days, or start/end")
        return await self.history(line, BAR_COLUMNS, BAR_TYPES, "%Y-%m-%d %H:%M:%S", tz, progress, count)

    async def days(self, symbol: str, period: str = "daily", count: int | None = None, days: int | None = None,
                   start: _dt.date | str | None = None, end: _dt.date | str | None = None,
                   tz: str | None = None, progress: Progress | None = None) -> "pd.DataFrame":
        symbol = check_symbol(symbol)
        code = choose(period, {"daily": "HDX", "weekly": "HWX", "monthly": "HMX"}, "period")
        rows: int | None = None
        if period == "daily" and (start is not None or end is not None):
            line = (f"HDT,{symbol},{request_date(start) if start else ''},{request_date(end) if end else ''},"
                    f"{int(count or 0) or ''},0")
            rows = int(count or 0) or None
        elif count is not None:
            rows = int(count)
            line = f"{code},{symbol},{rows},0"
        elif days is not None:
            # The server counts the days back from its own market date (one
            # bar a trading day), as it does the tick and bar forms.
            rows = max(1, int(days) // {"daily": 1, "weekly": 7, "monthly": 30}[period])
            line = f"{code},{symbol},{rows},0"
        else:
            raise BadInput("give count, days, or start/end")
        return await self.history(line, DAY_COLUMNS, DAY_TYPES, "%Y-%m-%d", tz, progress, rows)

    # -- news --
    async def news_config(self) -> list[list[str]]:
        return await self.lines("NCG,t", b"LN,")

    async def headlines(self, symbols: Sequence[str] = (), sources: Sequence[str] = (), count: int | None = None,
                        dates: str = "") -> list[Headline]:
        syms = ":".join(check_text(s) for s in symbols)
        srcs = ":".join(check_text(s, "source") for s in sources)
        check_text(dates, "dates", allow_empty=True)
        rows = await self.lines(f"NHL,{srcs},{syms},t,{count or ''},{dates}", b"LN,")
        result = []
        for f in rows:
            if f and f[0] == "N" and len(f) >= 6:
                result.append(Headline(f[1], f[2], tuple(s for s in f[3].split(":") if s), f[4],
                                       ",".join(f[5:]), headline_time(f[4])))
        return result

    async def story(self, story_id: str) -> str:
        story_id = check_text(story_id, "story id")
        body = split_reply(self.port_name, await self.request(f"NSY,{story_id},t"), b"LN,")
        text = "\n".join(line.rstrip(b"\r")[3:].decode("latin-1") for line in body.split(b"\n") if line.strip())
        if text.startswith("<BEGIN>"):
            text = text[len("<BEGIN>"):]
        if text.endswith("<END>"):
            text = text[:-len("<END>")]
        return text

    async def story_counts(self, symbols: Sequence[str], sources: Sequence[str] = (), dates: str = "") -> dict[str, int]:
        syms = ":".join(check_text(s) for s in symbols)
        srcs = ":".join(check_text(s, "source") for s in sources)
        check_text(dates, "dates", allow_empty=True)
        body = split_reply(self.port_name, await self.request(f"NSC,{syms},t,{srcs},{dates}"), b"LN,")
        counts: dict[str, int] = {}
        text = body.decode("latin-1").replace("\r\n", "")
        for piece in text.split(":")[1:]:
            name, _, count = piece.partition(",")
            if name:
                counts[name] = int(count.rstrip(",") or 0)
        return counts

    # -- chains, symbols, summaries, tables --
    async def chain(self, symbol: str, kind: str = "equity", puts_calls: str = "pc", months: str = "",
                    near_months: int | None = 1, years: str = "") -> list[str]:
        symbol = check_symbol(symbol)
        for text, what in ((puts_calls, "puts and calls"), (months, "months"), (years, "years")):
            check_text(text, what, allow_empty=True)
        near = "" if near_months is None else str(int(near_months))
        line = choose(kind, {"equity": f"CEO,{symbol},{puts_calls},{months},{near},,,,,",
                             "future": f"CFU,{symbol},{months},{years},{near}",
                             "future_spread": f"CFS,{symbol},{months},{years},{near}",
                             "future_option": f"CFO,{symbol},{puts_calls},{months},{years},{near}"}, "chain kind")
        rows = await self.lines(line, b"LC,")
        return [s for row in rows for field in row for s in field.split(":") if s]

    async def search(self, text: str, field: str = "s", filter_kind: str = "", filter_values: str = "") -> "pd.DataFrame":
        import pandas as pd
        for value, what in ((text, "search text"), (field, "field"), (filter_kind, "filter"),
                            (filter_values, "filter values")):
            check_text(value, what, allow_empty=value is not text)
        rows = await self.lines(f"SBF,{field},{text},{filter_kind},{filter_values}", b"LS,")
        frame = pd.DataFrame([r[:3] + [",".join(r[3:])] for r in rows],
                             columns=["symbol", "listed_market", "security_type", "description"])
        for column in ("listed_market", "security_type"):
            frame[column] = pd.to_numeric(frame[column], errors="coerce").astype("Int64")
        return frame

    async def reference(self, code: str, columns: list[str]) -> "pd.DataFrame":
        import pandas as pd
        rows = await self.lines(code, b"LS,")
        width = len(columns)
        frame = pd.DataFrame([r[:width - 1] + [",".join(r[width - 1:])] if len(r) >= width else
                              r + [""] * (width - len(r)) for r in rows], columns=columns)
        first = columns[0]
        if first == "id":
            frame[first] = pd.to_numeric(frame[first], errors="coerce").astype("Int64")
            frame = frame.set_index(first)
        return frame

    async def market_summary(self, code: str, a: str, b: str, c: str) -> list[list[str]]:
        for value in (a, b, c):
            check_text(value, "market summary field", allow_empty=True)
        return await self.lines(f"{check_text(code, 'code')},{a},{b},{c}", b"LM,")


__all__ = ["Lookup", "Headline", "MARKET_TZ"]
