"""Market time: the one rule every part of the client reads and writes
times by.

Times on the ports are the market's wall clock (MARKET_TZ) without an
offset. They are made aware here: a time of the repeated hour at the end of
daylight time is daylight time the first time it appears and standard time
when it comes again; a time of the hour skipped at its start (which a clock
that was not put forward shows) is read one hour later. No valid time
becomes NaT. A live line's time of day takes its date from the market's
clock when the line arrived (live_time, MarketClock): the market's date and
offset, not the machine's, which may be on another day.
"""
from __future__ import annotations

import datetime as _dt
import time
from functools import lru_cache
from typing import TYPE_CHECKING

if TYPE_CHECKING:
    import pandas as pd  # type: ignore[import]

#: The market's time zone: history and live times are read in it.
MARKET_TZ = "America/New_York"

When = _dt.datetime | _dt.date | str


@lru_cache(maxsize=1)
def market_zone() -> _dt.tzinfo:
    """The market's time zone as a tzinfo."""
    from zoneinfo import ZoneInfo
    return ZoneInfo(MARKET_TZ)


def aware(naive: _dt.datetime) -> _dt.datetime:
    """A market wall-clock time as an aware datetime (fold 0: the first of
    a repeated hour)."""
    return naive.replace(tzinfo=market_zone())


#: A live time of day more than this after the market's time of day when
#: its line arrived is of the day before.
DAY_BACK_AFTER = _dt.timedelta(hours=12)
_UTC = _dt.timezone.utc


def live_time(time_of_day: _dt.time, arrived: float) -> _dt.datetime:
    """A time of day from a live line (Bid Time, Last Time...) as an aware
    market datetime.

    The date is the market date when the line arrived (arrived: the
    market's clock then, seconds since the epoch; MarketClock.at), taken one day back when the time of day is more than
    DAY_BACK_AFTER (12 hours) after the market's time of day at the
    arrival: a time just before midnight arriving just after it is of the
    day before. A time of the repeated hour at the end of daylight time is
    the reading (daylight or standard) nearest the arrival; one of the hour
    skipped at its start is read one hour later, as every market time is.
    """
    zone = market_zone()
    at = _dt.datetime.fromtimestamp(arrived, zone)
    naive = _dt.datetime.combine(at.date(), time_of_day)
    if naive - at.replace(tzinfo=None) > DAY_BACK_AFTER:
        naive -= _dt.timedelta(days=1)
    first = naive.replace(tzinfo=zone)
    second = naive.replace(tzinfo=zone, fold=1)
    if first.utcoffset() != second.utcoffset():
        # The repeated hour: the reading nearest the arrival.
        moment = at.astimezone(_UTC)
        if abs(second.astimezone(_UTC) - moment) < abs(first.astimezone(_UTC) - moment):
            first = second
    # Through UTC: the wall clock and fold the zone shows at that moment.
    return first.astimezone(_UTC).astimezone(zone)


class MarketClock:
    """The market's clock as a port's time lines tell it: how far it is from
    the machine's wall clock.

    Each time line gives the market's time as it was sent; read at once or
    late (the reader was busy), it is never ahead of the market. The clock
    is therefore the latest of the recent time lines' readings: the least
    delayed, within the second a time line's whole seconds leave open. A
    market clock that runs slower than the wall clock (a simulator slowed
    or stopped) is read from the newest time line alone, and `steady` is
    then false: how late lines are read cannot be told from it. Before the
    first time line, and with the time lines switched off, the market's
    clock is the wall clock; a new connection starts afresh (reset).
    """

    __slots__ = ("offset", "steady", "_recent")
    #: Time lines whose readings are kept (one a second).
    RECENT = 16

    def __init__(self) -> None:
        #: Seconds to add to the wall clock to read the market's clock
        #: (None: no time line yet).
        self.offset: float | None = None
        #: The market's clock keeps the wall clock's pace over the recent
        #: time lines (or there are too few to tell yet).
        self.steady = True
        self._recent: list[tuple[float, float]] = []

    def tell(self, market: _dt.datetime, wall: float) -> None:
        """A time line telling market time arrived at wall (seconds since the
        epoch)."""
        recent = self._recent
        stamp = market.timestamp()
        recent.append((stamp, wall))
        if len(recent) > self.RECENT:
            del recent[0]
        first_market, first_wall = recent[0]
        wall_span = wall - first_wall
        # Lines read late make the market's span the longer, never the
        # shorter: a shorter one over several seconds is a slower clock.
        self.steady = wall_span < 4.0 or stamp - first_market >= 0.8 * wall_span - 1.0
        self.offset = max(m - w for m, w in recent) if self.steady else stamp - wall

    def reset(self) -> None:
        """Forgets the readings (a new connection may reach another feed)."""
        self.offset = None
        self.steady = True
        self._recent = []

    def at(self, wall: float) -> float:
        """The market's clock (seconds since the epoch) at wall."""
        offset = self.offset
        return wall if offset is None else wall + offset

    def now(self) -> _dt.datetime:
        """The market's date and time now, aware."""
        return _dt.datetime.fromtimestamp(self.at(time.time()), market_zone())


def aware_index(naive: "pd.DatetimeIndex", tz: str | None = None) -> "pd.DatetimeIndex":
    """Market wall-clock times in the order they arrived, made aware (and
    converted to tz when given).

    Within the repeated hour of a day, the times up to the first that is
    earlier than the one before it are the first pass (daylight time), the
    rest the repeat (standard time).
    """
    import numpy as np
    import pandas as pd
    skipped = pd.Timedelta(hours=1)
    values = naive.asi8
    first_pass = np.ones(len(values), dtype=bool)
    in_order = len(values) < 2 or bool((values[1:] >= values[:-1]).all())
    if in_order and len(values):
        index = _shifted_by_one_offset(naive, skipped)
        if index is not None:
            return index if tz is None or tz == MARKET_TZ else index.tz_convert(tz)
    if not in_order:
        repeated = np.flatnonzero(naive.tz_localize(MARKET_TZ, ambiguous="NaT", nonexistent=skipped).isna())
        days = values[repeated] // (86_400 * 10**9)
        for day in np.unique(days):
            where = repeated[days == day]
            times = values[where]
            drops = np.flatnonzero(times[1:] < times[:-1])
            if len(drops):
                first_pass[where[drops[0] + 1:]] = False
    index = naive.tz_localize(MARKET_TZ, ambiguous=first_pass, nonexistent=skipped)
    if tz is not None and tz != MARKET_TZ:
        index = index.tz_convert(tz)
    return index


_HOUR = 3600 * 10**9


def _shifted_by_one_offset(naive: "pd.DatetimeIndex", skipped: "pd.Timedelta") -> "pd.DatetimeIndex | None":
    """Market wall-clock times in order, made aware by moving them all by
    one UTC offset when one offset holds for every one of them (no change
    of daylight time among them, the usual case); None otherwise.

    Localising each time is costly; this localises only the first and the
    last time of each hour the times fall in. The offset changes only at
    the zone's transitions, which are months apart: when all of those agree
    (and none is of the repeated hour), no time between them differs.
    """
    import numpy as np
    import pandas as pd
    values = naive.asi8
    hours = values // _HOUR
    firsts = np.flatnonzero(hours[1:] != hours[:-1]) + 1
    probes = np.concatenate((hours[:1] * _HOUR, hours[firsts] * _HOUR, values[firsts - 1], values[-1:]))
    local = pd.DatetimeIndex(probes.view("M8[ns]")).tz_localize(MARKET_TZ, ambiguous="NaT", nonexistent=skipped)
    if local.isna().any():
        return None
    offsets = local.asi8 - probes
    if not (offsets == offsets[0]).all():
        return None
    utc = pd.DatetimeIndex((values + offsets[0]).view("M8[ns]"), name=naive.name)
    return utc.tz_localize("UTC").tz_convert(MARKET_TZ)


#: What a date and time given as text may look like.
TIME_FORMS = "a datetime, a date, or text 'YYYY-MM-DD', 'YYYY-MM-DD HH:MM[:SS]' (ISO 8601)"


def _parsed(value: str, what: type[_dt.date]) -> _dt.date:
    from .errors import BadInput
    try:
        return what.fromisoformat(value)
    except ValueError:
        raise BadInput(f"{value!r} is not a date and time: give {TIME_FORMS}") from None


def request_date(value: _dt.date | str) -> str:
    """A request's date (YYYYMMDD)."""
    if isinstance(value, str):
        value = _parsed(value, _dt.date)
    return value.strftime("%Y%m%d")


def request_time(value: When) -> str:
    """A request's date and time in market time. Naive values are taken as
    market time; aware ones are converted to it. BadInput for text of
    another form than TIME_FORMS."""
    if isinstance(value, str):
        value = _parsed(value, _dt.datetime)
    if not isinstance(value, _dt.datetime):
        value = _dt.datetime.combine(value, _dt.time())
    if value.tzinfo is not None:
        value = value.astimezone(market_zone()).replace(tzinfo=None)
    return value.strftime("%Y%m%d %H%M%S")


def day_of(value: When | None) -> _dt.date | str | None:
    """The date of a datetime (other values unchanged)."""
    if isinstance(value, _dt.datetime):
        return value.date()
    return value
