"""The Derivative port: streaming bars, a history backfill followed by live
bars, as records and as a DataFrame that grows."""
from __future__ import annotations

import datetime as _dt
import itertools
from dataclasses import dataclass, field
from typing import TYPE_CHECKING

from .connection import LineConnection
from .context import PortContext
from .errors import BadInput, ServerError, check_symbol, check_text
from .events import Stream
from .market import MARKET_TZ, aware
from .session import PortSession

if TYPE_CHECKING:
    import pandas as pd  # type: ignore[import]

_ids = itertools.count(1)
#: The columns of a bar watch's frame, after its time index.
FRAME_COLUMNS = ["open", "high", "low", "close", "volume", "total_volume", "trades", "kind"]


@dataclass(frozen=True, slots=True)
class Bar:
    """One bar: kind "H" from history, "C" completed, "U" an update of the
    bar still forming. time is the bar's end (aware market time; tick and
    volume bars: their last trade's); volume is the bar's, total_volume the
    day's after it; trades is set for tick bars."""
    kind: str
    symbol: str
    time: _dt.datetime
    open: float
    high: float
    low: float
    close: float
    total_volume: int
    volume: int
    trades: int | None = None


@dataclass
class BarWatch:
    """One bar watch: its request line and the bars received so far."""
    request_id: str
    symbol: str
    line: str
    stream: Stream[Bar]
    bars: list[Bar] = field(default_factory=list)
    error: ServerError | None = None

    def frame(self) -> "pd.DataFrame":
        """One row per bar time so far, oldest first, indexed by market time
        (each bar's end): columns open, high, low, close (float), volume
        (the bar's), total_volume (the day's after it), trades (tick bars;
        else missing), kind ("H" history, "C" completed, "U" forming) - the
        names of history_bars' frames. A later bar of the same time (the
        completed bar after the forming one history ended with, an update of
        the forming bar) replaces the earlier."""
        import pandas as pd
        latest: dict[_dt.datetime, Bar] = {}
        for b in self.bars:
            latest[b.time] = b
        rows = [latest[t] for t in sorted(latest)]
        frame = pd.DataFrame([(b.time, b.open, b.high, b.low, b.close, b.volume, b.total_volume, b.trades, b.kind)
                              for b in rows], columns=["time", *FRAME_COLUMNS])
        frame["trades"] = frame["trades"].astype("Int64")
        index = pd.DatetimeIndex(frame.pop("time"))
        frame.index = index.tz_localize(MARKET_TZ) if index.tz is None else index.tz_convert(MARKET_TZ)
        frame.index.name = "time"
        return frame


def parse_bar(parts: list[bytes]) -> Bar:
    """The fields of a bar line after its request id."""
    tag = parts[0].decode("latin-1")
    when = aware(_dt.datetime.strptime(parts[2].decode("latin-1"), "%Y-%m-%d %H:%M:%S"))
    if tag == "BH":
        return Bar("H", parts[1].decode("latin-1"), when, float(parts[3]), float(parts[4]), float(parts[5]),
                   float(parts[6]), int(parts[7]), int(parts[8]), int(parts[9]) if len(parts) > 9 and parts[9] else None)
    return Bar(tag[1], parts[1].decode("latin-1"), when, float(parts[3]), float(parts[4]), float(parts[5]),
               float(parts[6]), int(parts[7]), int(parts[8]), int(parts[9]) if len(parts) > 9 and parts[9] else None)


class Derivative(PortSession):
    """The Derivative port session of a client. This port takes no
    protocol request: its lines are the same for every client."""

    port_name = "derivative"

    def __init__(self, context: PortContext) -> None:
        super().__init__(context)
        self.watches: dict[str, BarWatch] = {}
        self.streams: list[Stream[Bar]] = []

    async def _handshake(self, conn: LineConnection) -> None:
        return None

    def replay_lines(self) -> list[str]:
        return [w.line for w in self.watches.values()]

    def watched(self) -> tuple[str, ...]:
        return tuple(dict.fromkeys(w.symbol for w in self.watches.values()))

    async def watch(self, symbol: str, interval: int = 60, start: str = "", days: int | None = None,
                    max_bars: int | None = None, kind: str = "s", maxsize: int = 100_000) -> BarWatch:
        symbol = check_symbol(symbol)
        check_text(start, "start", allow_empty=True)
        if kind not in ("s", "t", "v"):
            raise BadInput("kind must be 's' (seconds), 't' (ticks) or 'v' (volume)")
        request_id = f"TWPY{next(_ids)}"
        line = f"BW,{symbol},{int(interval)},{start},{days or ''},{max_bars or ''},,,{request_id},{kind},,"
        watch = BarWatch(request_id, symbol, line, Stream("queue", maxsize))
        self.watches[request_id] = watch
        self.streams.append(watch.stream)
        await self.ensure()
        await self.send(line)
        return watch

    async def unwatch(self, watch: BarWatch) -> None:
        self.watches.pop(watch.request_id, None)
        watch.stream.close()
        if watch.stream in self.streams:
            self.streams.remove(watch.stream)
        await self.send(f"BR,{watch.symbol},{watch.request_id}")

    def on_line(self, line: bytes) -> None:
        parts = line.split(b",")
        watch = self.watches.get(parts[0].decode("latin-1"))
        if watch is not None and len(parts) >= 10 and parts[1][:1] == b"B":
            bar = parse_bar(parts[1:])
            if len(watch.bars) < 1_000_000:
                watch.bars.append(bar)
            watch.stream.put(None, bar)
        elif line.startswith(b"E,INVALID PARAMETERS"):
            # The refusal carries no request id: it answers the newest
            # watch that has no bar yet.
            error = ServerError(self.port_name, line[2:].decode("latin-1"), line)
            for w in reversed(list(self.watches.values())):
                if not w.bars and w.error is None:
                    w.error = error
                    w.stream.close(error)
                    del self.watches[w.request_id]
                    break
