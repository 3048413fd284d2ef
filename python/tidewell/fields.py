"""Field kinds and value conversion for the comma lines of every port.

A field's kind follows from its name: prices and ratios are floats, sizes,
counts and codes are ints, times are `datetime.time` with their
microseconds, dates are `datetime.date`, everything else stays text. An
empty column is None.
"""
from __future__ import annotations

import datetime as _dt
import re
from typing import Callable, Union

Value = Union[float, int, str, _dt.date, _dt.time, None]
Converter = Callable[[bytes], Value]

_INT_NAMES = {
    "Last Size", "Most Recent Trade Size", "Extended Trade Size", "Ask Size", "Bid Size", "Open Interest",
    "Total Volume", "Previous Day Volume", "Number of Trades Today", "Days to Expiration", "TickID",
    "Last Market Center", "Most Recent Trade Market Center", "Extended Trade Market Center", "Ask Market Center",
    "Bid Market Center", "Most Recent Trade Aggressor", "Most Recent Trade Day Code", "Decimal Precision",
    "Fraction Display Code", "Delay", "Market Open", "Market Capitalization", "Regional Volume",
    "Trade Market Center", "Market Center",
    # fundamental fields
    "Security Type", "Listed Market", "Precision", "Format Code", "Security SubType", "Average Volume", "SIC",
    "Common Shares Outstanding", "NAICS", "Fiscal Year End", "Option Multiple Deliverable",
}
_TEXT_NAMES = {
    "Symbol", "Message ID", "Most Recent Trade Conditions", "Available Regions", "Message Contents", "Tick",
    "Restricted Code", "Financial Status Indicator", "Exchange ID", "Company Name", "Coupon Rate", "Exchange Root",
    "Root Option Symbol", "Split Factor 1", "Split Factor 2", "Base Currency", "Contract Size", "Contract Months",
    "Minimum Tick Size", "FIGI", "Leaps", "Regions",
}


def to_float(b: bytes) -> float | None:
    return float(b) if b else None


def to_int(b: bytes) -> int | None:
    if not b:
        return None
    try:
        return int(b)
    except ValueError:
        return int(float(b))


def to_text(b: bytes) -> str | None:
    return b.decode("latin-1") if b else None


def to_time(b: bytes) -> _dt.time | None:
    """HH:MM:SS with an optional fraction of up to six digits."""
    if not b:
        return None
    if len(b) < 8 or b[2] != 0x3A or b[5] != 0x3A:
        raise ValueError(f"not a time: {b!r}")
    micro = 0
    if len(b) > 9 and b[8] == 0x2E:
        frac = b[9:15]
        micro = int(frac) * 10 ** (6 - len(frac))
    return _dt.time(int(b[0:2]), int(b[3:5]), int(b[6:8]), micro)


def to_date(b: bytes) -> _dt.date | None:
    """MM/DD/YYYY, YYYY-MM-DD or YYYYMMDD."""
    if not b:
        return None
    if len(b) == 10 and b[2] == 0x2F:
        return _dt.date(int(b[6:10]), int(b[0:2]), int(b[3:5]))
    if len(b) == 10 and b[4] == 0x2D:
        return _dt.date(int(b[0:4]), int(b[5:7]), int(b[8:10]))
    if len(b) == 8 and b.isdigit():
        return _dt.date(int(b[0:4]), int(b[4:6]), int(b[6:8]))
    raise ValueError(f"not a date: {b!r}")


def kind_of(name: str) -> str:
    """"float", "int", "time", "date" or "text" for a field name."""
    if name in _TEXT_NAMES:
        return "text"
    if name in _INT_NAMES:
        return "int"
    if name.endswith("Date") or name == "Expiration Date":
        return "date"
    if name.endswith("Time") or name.endswith("TimeMS"):
        return "time"
    return "float"


CONVERTERS: dict[str, Converter] = {
    "float": to_float, "int": to_int, "time": to_time, "date": to_date, "text": to_text,
}


def converter(name: str) -> Converter:
    return CONVERTERS[kind_of(name)]


def attribute_name(name: str) -> str:
    """The Python attribute of a field name: "Most Recent Trade Size" gives
    most_recent_trade_size, "52 Week High" f52_week_high."""
    text = re.sub(r"[^0-9a-zA-Z]+", "_", name).strip("_").lower()
    if not text or text[0].isdigit():
        text = "f" + text
    return text
