"""Events a client reports about its connections, and the streams that
hand records to a consumer with the back-pressure it chose."""
from __future__ import annotations

import asyncio
import collections
import datetime as _dt
import time
from dataclasses import dataclass, field
from typing import Any, AsyncIterator, Awaitable, Callable, Generator, Generic, Hashable, Literal, TypeVar

from .records import LineMaker

T = TypeVar("T")


def now() -> _dt.datetime:
    """The wall clock, aware (UTC)."""
    return _dt.datetime.now(_dt.timezone.utc)


@dataclass(frozen=True)
class Event:
    """Base of every event; `port` names the port it concerns."""
    port: str
    at: _dt.datetime = field(default_factory=now, kw_only=True)


@dataclass(frozen=True)
class Disconnected(Event):
    """A port's connection was lost; the client reconnects by itself."""
    reason: str = ""


@dataclass(frozen=True)
class Reconnected(Event):
    """A port is connected again and everything it watched is watched again."""


@dataclass(frozen=True)
class Gap(Event):
    """A hole in the data of a port: nothing was received for symbols from
    last_seen (the last message before the loss) to resumed (wall clock).

    For the Level1 port, trades_before holds each symbol's last trade
    received before the loss and trades_after the trade its first record
    after the return shows (filled as those records arrive): the hole of a
    symbol is the trades after the first up to and including the second,
    what fill_gap returns."""
    symbols: tuple[str, ...] = ()
    last_seen: _dt.datetime | None = None
    resumed: _dt.datetime | None = None
    #: The market's time at the last message before the loss (from the
    #: port's time lines); None when unknown.
    market_last_seen: _dt.datetime | None = None
    #: The market's time at the return; None when unknown.
    market_resumed: _dt.datetime | None = None
    trades_before: dict[str, _dt.datetime] = field(default_factory=dict, compare=False)
    trades_after: dict[str, _dt.datetime] = field(default_factory=dict, compare=False)


@dataclass(frozen=True)
class Retrying(Event):
    """A port keeps failing (it closes soon after connecting, or nobody
    answers): the next attempt waits `seconds`; `attempts` were made since
    the port was last up for a while."""
    seconds: float = 0.0
    attempts: int = 0
    reason: str = ""


@dataclass(frozen=True)
class Silent(Event):
    """A port is connected and the feed is up, but nothing arrived for
    `seconds`."""
    seconds: float = 0.0


@dataclass(frozen=True)
class SymbolStale(Event):
    """A watched symbol had no update for `seconds`."""
    symbol: str = ""
    seconds: float = 0.0


@dataclass(frozen=True)
class FeedState(Event):
    """twconnect's link to the vendor went up (connected True) or down."""
    connected: bool = False


@dataclass(frozen=True)
class Lagging(Event):
    """A stream dropped records its consumer did not take in time: they
    waited max_age seconds (by the market's clock when the port tells it)
    or found the queue full. `dropped` counts the records dropped since the
    last such event (told at most once a second per stream), `seconds` the
    age of the oldest record then waiting."""
    dropped: int = 0
    seconds: float = 0.0


@dataclass(frozen=True)
class HandlerError(Event):
    """A caller's handler raised; the stream went on."""
    error: BaseException | None = None


class StreamClosed(Exception):
    """The stream was closed."""


Policy = Literal["latest", "queue"]


class Stream(Generic[T]):
    """Records for one consumer, in arrival order, with a stated
    back-pressure policy.

    "queue": a bounded queue; when it is full, or its oldest record waited
    max_age seconds (when given), the oldest is dropped and counted in
    `dropped`. The age is checked when records are added and again when the
    consumer takes them, so a consumer that keeps the event loop busy gets
    no record older than max_age either; such a consumer also lets the loop
    read the socket every YIELD_EVERY seconds while it takes queued records,
    so records are stamped when they came. "latest": one pending record per
    key (the symbol); a newer one replaces it in place and the replaced one
    counts in `dropped`. `lag()` tells the depth and the age of the oldest
    record at any time; on_drop (when given) hears of drops at most once a
    second: (records dropped since it last heard, age of the oldest waiting).
    """

    #: A consumer taking queued records gives the event loop a turn at
    #: least this often (seconds), so that the socket is read meanwhile.
    YIELD_EVERY = 0.05

    def __init__(self, policy: Policy = "queue", maxsize: int = 100_000,
                 opener: Callable[[], Awaitable[None]] | None = None, max_age: float | None = None,
                 on_drop: Callable[[int, float], None] | None = None) -> None:
        if policy not in ("latest", "queue"):
            raise ValueError("policy must be 'latest' or 'queue'")
        self._opener = opener
        self.on_drop = on_drop
        self._told_dropped = 0
        self._told_at = -1e9
        self.max_age = max_age
        self.policy = policy
        self.maxsize = maxsize
        self.dropped = 0
        # "queue": the records, and beside them when they arrived: one
        # (stamp, end, make) per run of records of the same stamp, end being
        # how many records had entered the queue (self._entered) when the run
        # ended; the records that left it number entered - len(queue). A run
        # with make holds what make turns into a record when it is taken
        # (see put_batch).
        self._queue: collections.deque[Any] = collections.deque()
        self._stamps: collections.deque[tuple[float, int, Callable[[Any], T] | None]] = collections.deque()
        self._entered = 0
        #: Grows whenever records leave the queue other than through the
        #: async iterator (drops, get_nowait): its step then looks again.
        self._shifts = 0
        self._latest: dict[Hashable, tuple[float, T]] = {}
        self._wake = asyncio.Event()
        self._closed: BaseException | None = None

    def put(self, key: Hashable, item: T, stamp: float = 0.0) -> None:
        """Adds item (of key, for "latest"); stamp is when it arrived
        (time.monotonic(); now when 0)."""
        if self._closed is not None:
            return
        if not stamp:
            stamp = time.monotonic()
        if self.policy == "latest":
            old = self._latest.get(key)
            if old is not None:
                self.dropped += 1
                self._latest[key] = (old[0], item)
            else:
                self._latest[key] = (stamp, item)
        else:
            self._queue.append(item)
            self._entered += 1
            self._bound(stamp, None)
        self._wake.set()

    def _front_run(self) -> tuple[float, int, Callable[[Any], T] | None] | None:
        """The run of the oldest queued record (runs of records that left
        are forgotten here); None when nothing is queued."""
        queue, stamps = self._queue, self._stamps
        if not queue:
            stamps.clear()
            return None
        left = self._entered - len(queue)
        while stamps[0][1] <= left:
            stamps.popleft()
        return stamps[0]

    def _oldest_stamp(self) -> float | None:
        """When the oldest queued record arrived."""
        run = self._front_run()
        return None if run is None else run[0]

    def _bound(self, stamp: float, make: Callable[[Any], T] | None) -> None:
        """Notes that the records up to self._entered arrived at stamp (made
        by make when taken), then drops the oldest beyond maxsize or older
        than max_age."""
        stamps, queue = self._stamps, self._queue
        if stamps and stamps[-1][0] == stamp and stamps[-1][2] is make:
            stamps[-1] = (stamp, self._entered, make)
        else:
            stamps.append((stamp, self._entered, make))
        excess = len(queue) - self.maxsize
        before = self.dropped
        if excess > 0:
            self.dropped += excess
            self._shifts += 1
            for _ in range(excess):
                queue.popleft()
        if self.max_age is not None:
            self._drop_older(stamp - self.max_age)
        if self.dropped != before:
            self._tell_drops()

    def _drop_older(self, limit: float) -> None:
        """Drops the runs of records that arrived before limit."""
        stamps, queue = self._stamps, self._queue
        oldest = self._oldest_stamp()
        while oldest is not None and oldest < limit:
            # The whole run of that stamp is too old.
            count = stamps[0][1] - (self._entered - len(queue))
            self.dropped += count
            self._shifts += 1
            for _ in range(count):
                queue.popleft()
            oldest = self._oldest_stamp()

    def _expire(self) -> None:
        """Drops what waited longer than max_age by now (on taking)."""
        if self.max_age is not None and self._queue:
            before = self.dropped
            # A record of exactly max_age goes too: a taker that found it
            # due finds it gone.
            self._drop_older(time.monotonic() - self.max_age + 1e-9)
            if self.dropped != before:
                self._tell_drops()

    def _tell_drops(self) -> None:
        if self.on_drop is None:
            return
        mono = time.monotonic()
        if mono - self._told_at < 1.0:
            return
        count, self._told_dropped, self._told_at = self.dropped - self._told_dropped, self.dropped, mono
        self.on_drop(count, self.lag()[1])

    async def opened(self) -> "Stream[T]":
        """Waits until the source of the stream is connected (once)."""
        opener, self._opener = self._opener, None
        if opener is not None:
            await opener()
        return self

    def __await__(self) -> Generator[Any, None, "Stream[T]"]:
        return self.opened().__await__()

    def put_batch(self, items: list[Any], stamp: float, make: Callable[[Any], T] | None = None) -> None:
        """Adds items that arrived together at stamp (time.monotonic()) to a
        "queue" stream, with the same bounds as put. With make, items are
        what make turns into records when they are taken: a record is then
        made only for a consumer that reads it, and queued items cost no
        more than their source."""
        if self._closed is not None or not items:
            return
        self._queue.extend(items)
        self._entered += len(items)
        self._bound(stamp, make)
        self._wake.set()

    def close(self, error: BaseException | None = None) -> None:
        """Ends the stream; a waiting consumer gets error (or StopAsyncIteration)."""
        self._closed = error if error is not None else StreamClosed()
        self._wake.set()

    def lag(self) -> tuple[int, float]:
        """(records waiting, seconds the oldest has waited)."""
        if self.policy == "latest":
            if not self._latest:
                return 0, 0.0
            return len(self._latest), time.monotonic() - min(s for s, _ in self._latest.values())
        oldest = self._oldest_stamp()
        if oldest is None:
            return 0, 0.0
        return len(self._queue), time.monotonic() - oldest

    def get_nowait(self) -> T | None:
        """The next record, or None when none waits."""
        if self.policy == "latest":
            if self._latest:
                key = next(iter(self._latest))
                return self._latest.pop(key)[1]
        else:
            self._expire()
            run = self._front_run()
            if run is not None:
                make = run[2]
                self._shifts += 1
                item = self._queue.popleft()
                return item if make is None else make(item)
        return None

    async def get(self, timeout: float | None = None) -> T:
        """The next record; raises the stream's closing error when closed."""
        if self._opener is not None:
            await self.opened()
        while True:
            item = self.get_nowait()
            if item is not None:
                return item
            if self._closed is not None:
                if isinstance(self._closed, StreamClosed):
                    raise StopAsyncIteration
                raise self._closed
            self._wake.clear()
            if timeout is None:
                await self._wake.wait()
            else:
                await asyncio.wait_for(self._wake.wait(), timeout)

    def __aiter__(self) -> AsyncIterator[T]:
        return self._iterate()

    async def _iterate(self) -> AsyncIterator[T]:
        # What is queued is handed out without a wait per record; the loop
        # waits only when the queue is empty. Records go out in steps of a
        # run: the clock is read between steps (a run that waited max_age
        # is dropped, a consumer busy for YIELD_EVERY gives the loop a
        # turn), and a step grows while the consumer is quick and shrinks to
        # one record for a slow one, so the clock costs nothing per record.
        # A drop, or a record taken by get_nowait, while a record is out
        # ends the step: the front is looked at again.
        queue, stamps = self._queue, self._stamps
        pop = queue.popleft
        new = object.__new__
        clock = time.monotonic
        step = 16
        while True:
            if self.policy == "queue" and self._opener is None:
                turn_end = clock() + self.YIELD_EVERY
                while queue:
                    left = self._entered - len(queue)
                    while stamps[0][1] <= left:
                        stamps.popleft()
                    stamp, end, make = stamps[0]
                    max_age = self.max_age
                    began = clock()
                    if max_age is not None and began >= stamp + max_age:
                        self._expire()
                        continue
                    if began >= turn_end:
                        # The socket is read (and what came stamped) while
                        # the consumer is still busy with the queue.
                        await asyncio.sleep(0.001)
                        turn_end = clock() + self.YIELD_EVERY
                        continue
                    count = end - left if end - left < step else step
                    drops = self._shifts
                    if make is None:
                        for _ in range(count):
                            yield pop()
                            if self._shifts != drops:
                                break
                    elif isinstance(make, LineMaker):
                        # Records of update and summary lines: made here,
                        # as the maker would, without a call per record.
                        update_cls, summary_cls, arrived = make.update_cls, make.summary_cls, make.arrived
                        if update_cls is summary_cls:
                            for _ in range(count):
                                record = new(update_cls)
                                record.raw = pop()
                                record.arrived = arrived
                                yield record
                                if self._shifts != drops:
                                    break
                        else:
                            for _ in range(count):
                                line = pop()
                                record = new(update_cls if line[0] == 0x51 else summary_cls)
                                record.raw = line
                                record.arrived = arrived
                                yield record
                                if self._shifts != drops:
                                    break
                    else:
                        for _ in range(count):
                            yield make(pop())
                            if self._shifts != drops:
                                break
                    took = clock() - began
                    if took * 4 < self.YIELD_EVERY:
                        if step < 4096:
                            step *= 2
                    elif took > self.YIELD_EVERY:
                        # Much too long: one record a step from now on.
                        step = step // 2 if took < 4 * self.YIELD_EVERY else 1
                        step = step or 1
            try:
                item = await self.get()
            except StopAsyncIteration:
                return
            yield item

    async def __anext__(self) -> T:
        if self._opener is None:
            item = self.get_nowait()
            if item is not None:
                return item
        return await self.get()
