"""Market time: the one rule every part of the client reads and writes
times by.

Times on the ports are the market's wall clock (MARKET_TZ) without an
offset. They are made aware here: a time of the repeated hour at the end of
daylight time is daylight time the first time it appears and standard time
when it comes again; a time of the hour skipped at its start (which a clock
that was not put forward shows) is read one hour later. No valid time
becomes NaT.
"""
from __future__ import annotations

import datetime as _dt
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
    if len(values) > 1 and not (values[1:] >= values[:-1]).all():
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


def request_date(value: _dt.date | str) -> str:
    """A request's date (YYYYMMDD)."""
    if isinstance(value, str):
        value = _dt.date.fromisoformat(value)
    return value.strftime("%Y%m%d")


def request_time(value: When) -> str:
    """A request's date and time in market time. Naive values are taken as
    market time; aware ones are converted to it."""
    if isinstance(value, str):
        value = _dt.datetime.fromisoformat(value)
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
