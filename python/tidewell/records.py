"""Typed records of the Level1 port.

A record keeps its raw line and the line's columns; each field is a
property named after the field (see fields.attribute_name) that converts its
column by the field's kind when read. Decoding a line is therefore one
split and one small object, and only the values a caller reads are
converted. A value that does not convert to its field's kind reads as None
(the line stays in `raw`) and is counted (`unconvertible_values`). A time
field (Bid Time, Most Recent Trade Time...) reads as an aware datetime in
market time, dated by the market's clock when the line arrived
(market.live_time: the date and offset the port's time lines tell, see
MarketClock); a record made by hand without an arrival time is dated by the
moment it is read, and one of a class without a clock by the wall clock.
"""
from __future__ import annotations

import datetime as _dt
from time import time as wall_clock
from typing import Any, ClassVar, TypeVar

from .fields import Converter, Value, attribute_name, converter, to_date, to_float, to_int, to_text, to_time
from .market import MarketClock, aware, live_time, market_zone

_unconvertible = [0]


def unconvertible_values() -> int:
    """How many field values (of every client of the process) were read as
    None because their text did not convert to the field's kind."""
    return _unconvertible[0]


class Record:
    """One line from twconnect: its raw bytes, its columns (`parts`, split
    when first read) and when it arrived (`arrived`: seconds since the
    epoch; `received`: aware)."""

    __slots__ = ("raw", "arrived", "_parts")
    letter: ClassVar[str] = ""
    #: The field names of the columns from the second on, in order.
    names: ClassVar[tuple[str, ...]] = ()
    _converters: ClassVar[tuple[Converter, ...]] = ()
    #: The market's clock of the session whose lines this class reads.
    clock: ClassVar[MarketClock | None] = None

    def __init__(self, raw: bytes, parts: list[bytes] | None = None, arrived: float = 0.0) -> None:
        self.raw = raw
        self.arrived = arrived
        if parts is not None:
            self._parts = parts

    @property
    def parts(self) -> list[bytes]:
        """The line's columns (split once, on first use)."""
        try:
            return self._parts
        except AttributeError:
            parts = self._parts = self.raw.split(b",")
            return parts

    def __repr__(self) -> str:
        # Typed fields by their attribute names; a record without a field
        # list shows its line.
        if not self.names:
            return f"{type(self).__name__}(raw={self.raw!r})"
        fields = ", ".join(f"{attribute_name(n)}={self._shown(i)}" for i, n in enumerate(self.names))
        return f"{type(self).__name__}({fields})"

    def _shown(self, i: int) -> str:
        """Field i as repr shows it: its value, or its text when that does
        not convert (a repr counts no unconvertible value)."""
        parts = self.parts
        if i + 1 >= len(parts):
            return "None"
        try:
            self._converters[i](parts[i + 1])
        except ValueError:
            return repr(parts[i + 1])
        return repr(self._value(i))

    def __eq__(self, other: object) -> bool:
        if other.__class__ is not self.__class__:
            return NotImplemented
        assert isinstance(other, Record)
        return self.raw == other.raw and self.arrived == other.arrived

    __hash__ = None  # type: ignore[assignment]

    def get(self, name: str) -> Value:
        """The value of the field named name (None when absent or empty)."""
        try:
            i = self.names.index(name)
        except ValueError:
            raise KeyError(name) from None
        return self._value(i)

    def _value(self, i: int) -> Value:
        parts = self.parts
        if i + 1 >= len(parts):
            return None
        try:
            value = self._converters[i](parts[i + 1])
        except ValueError:
            _unconvertible[0] += 1
            return None
        if value.__class__ is _dt.time:
            # A time of day: aware, dated by the market's clock when the
            # line arrived.
            arrived = self.arrived or wall_clock()
            clock = self.clock
            return live_time(value, arrived if clock is None else clock.at(arrived))  # type: ignore[arg-type]
        return value

    @property
    def received(self) -> _dt.datetime | None:
        """When the line arrived, aware in market time (None for a record
        made by hand)."""
        if not self.arrived:
            return None
        return _dt.datetime.fromtimestamp(self.arrived, market_zone())

    def as_dict(self) -> dict[str, Value]:
        """Every field by name, converted."""
        return {name: self._value(i) for i, name in enumerate(self.names)}

    @property
    def symbol(self) -> str:
        """The line's symbol (its second column)."""
        return self.parts[1].decode("latin-1") if len(self.parts) > 1 else ""


class LineMaker:
    """Makes the record of a queued update or summary line, read by the
    field list in force when it arrived: Record(line, None, arrived) of
    update_cls ('Q' lines) or summary_cls, without the call of __init__.
    A stream reading a run of such lines makes the records in its own
    loop from these attributes (no call per record)."""

    __slots__ = ("update_cls", "summary_cls", "arrived")

    def __init__(self, update_cls: type[Record], summary_cls: type[Record], arrived: float) -> None:
        self.update_cls = update_cls
        self.summary_cls = summary_cls
        self.arrived = arrived

    def __call__(self, line: bytes) -> Record:
        record: Record = object.__new__(self.update_cls if line[0] == 0x51 else self.summary_cls)
        record.raw = line
        record.arrived = self.arrived
        return record


_KINDS = {"to_float": "float", "to_int": "int", "to_text": "str", "to_time": "datetime (aware market time)",
          "to_date": "date"}


def _kind(convert: Converter) -> str:
    return _KINDS.get(getattr(convert, "__name__", ""), "value")


def _property(i: int, name: str, kind: str) -> property:
    def read(self: Record) -> Value:
        return self._value(i)
    return property(read, doc=f"{name!r}: {kind} or None")


_classes: dict[tuple[type[Record], tuple[str, ...], MarketClock | None], type[Record]] = {}
R = TypeVar("R", bound=Record)


def record_class(base: type[Record], names: tuple[str, ...], clock: MarketClock | None = None) -> type[Record]:
    """The record class of base with the given field list whose times are
    dated by clock (made once)."""
    key = (base, names, clock)
    cls = _classes.get(key)
    if cls is None:
        converters = tuple(converter(n) for n in names)
        listed = "\n".join(f"    {attribute_name(n)}: {n!r}, {_kind(c)}" for n, c in zip(names, converters))
        namespace: dict[str, Any] = {"__slots__": (), "names": names, "clock": clock, "_converters": converters,
                                     "__module__": base.__module__,
                                     "__doc__": f"{base.__doc__}\n\nFields (attribute: field, kind):\n{listed}\n"}
        for i, (name, convert) in enumerate(zip(names, converters)):
            attr = attribute_name(name)
            if attr != "symbol" and attr not in namespace:
                namespace[attr] = _property(i, name, _kind(convert))
        cls = type(base.__name__, (base,), namespace)
        _classes[key] = cls
    return cls


def clocked(base: type[R], clock: MarketClock) -> type[R]:
    """base (a record class of fixed fields) with its times dated by clock."""
    cls: type[R] = type(base.__name__, (base,), {"__slots__": (), "clock": clock,
                                                 "__doc__": base.__doc__, "__module__": base.__module__})
    return cls


class Update(Record):
    """A 'Q' line: the fields of the update field list in force, each an
    attribute named after its field (fields.attribute_name: "Most Recent
    Trade Time" is most_recent_trade_time) and read by its kind: numbers as
    float or int, times as aware market datetimes, dates as dates, the rest
    as str; None when empty. The default list: symbol, most_recent_trade,
    most_recent_trade_size, most_recent_trade_time,
    most_recent_trade_market_center, total_volume, bid, bid_size, ask,
    ask_size, open, high, low, close, message_contents,
    most_recent_trade_conditions. `type(record).names` is the list a record
    was read by, `get(name)` reads a field by its own name and `as_dict()`
    gives them all."""
    __slots__ = ()
    letter = "Q"


class Summary(Record):
    """A 'P' line: the whole update field list of a symbol, sent when a
    watch starts or is refreshed; its fields are read as an Update's."""
    __slots__ = ()
    letter = "P"


class Fundamental(Record):
    """An 'F' line: the symbol's fundamental data."""
    __slots__ = ()
    letter = "F"


REGIONAL_NAMES = ("Symbol", "Reserved", "Bid", "Bid Size", "Bid Time", "Ask", "Ask Size", "Ask Time",
                  "Fraction Display Code", "Decimal Precision", "Market Center")
CORRECTION_NAMES = ("Symbol", "Kind", "Type", "Date", "Time", "Price", "Size", "TickID", "Conditions",
                    "Market Center")


class Regional(Record):
    """An 'R' line: one market center's quote of a symbol."""
    __slots__ = ()
    letter = "R"
    names = REGIONAL_NAMES
    _converters = (to_text, to_text, to_float, to_int, to_time, to_float, to_int, to_time, to_int, to_int, to_int)

    @property
    def bid(self) -> float | None:
        """The center's bid price."""
        return self._value(2)  # type: ignore[return-value]

    @property
    def ask(self) -> float | None:
        """The center's ask price."""
        return self._value(5)  # type: ignore[return-value]

    @property
    def market_center(self) -> int | None:
        """The market center's number."""
        return self._value(10)  # type: ignore[return-value]


class TradeCorrection(Record):
    """A 'C' line: a trade added (kind A), removed (D) or cancelled (X)."""
    __slots__ = ()
    letter = "C"
    names = CORRECTION_NAMES
    _converters = (to_text, to_text, to_text, to_date, to_time, to_float, to_int, to_int, to_text, to_int)


class News(Record):
    """An 'N' line: a news headline as the vendor sent it."""
    __slots__ = ()
    letter = "N"

    @property
    def text(self) -> str:
        """The whole line as text."""
        return self.raw.decode("latin-1")


class NotFound(Record):
    """An 'n' line: twconnect does not know the symbol; its watch ended."""
    __slots__ = ()
    letter = "n"


class TimeStamp(Record):
    """A 'T' line: the market's date and time."""
    __slots__ = ()
    letter = "T"

    @property
    def time(self) -> _dt.datetime:
        """The market's date and time, aware of the market's time zone."""
        text = self.parts[1].decode("latin-1")
        return aware(_dt.datetime.strptime(text, "%Y%m%d %H:%M:%S"))


class System(Record):
    """An 'S' line: a system message; `kind` is its second column."""
    __slots__ = ()
    letter = "S"

    @property
    def kind(self) -> str:
        """The message's kind ("SERVER CONNECTED", "STATS"...)."""
        return self.parts[1].decode("latin-1") if len(self.parts) > 1 else ""

    @property
    def args(self) -> list[str]:
        """The columns after the kind."""
        return [p.decode("latin-1") for p in self.parts[2:]]


class ErrorLine(Record):
    """An 'E' line: twconnect refused a request; `text` says why."""
    __slots__ = ()
    letter = "E"

    @property
    def text(self) -> str:
        """The error's text."""
        return self.raw[2:].decode("latin-1").rstrip(",")


class Other(Record):
    """A line of a kind this client does not know."""
    __slots__ = ()
