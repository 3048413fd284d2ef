"""Events a client reports about its connections, and the streams that
hand records to a consumer with the back-pressure it chose."""
from __future__ import annotations

import asyncio
import collections
import itertools
import datetime as _dt
import time
from dataclasses import dataclass, field
from typing import Any, AsyncIterator, Awaitable, Callable, Generator, Generic, Hashable, Literal, TypeVar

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
    last_seen (the last message before the loss) to resumed."""
    symbols: tuple[str, ...] = ()
    last_seen: _dt.datetime | None = None
    resumed: _dt.datetime | None = None
    #: The market's time at the last message before the loss (from the
    #: port's time lines), where fill_gap starts; None when unknown.
    market_last_seen: _dt.datetime | None = None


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
    `dropped`. "latest": one pending record per key (the
    symbol); a newer one replaces it in place and the replaced one counts in
    `dropped`. `lag()` tells the depth and the age of the oldest record at
    any time.
    """

    def __init__(self, policy: Policy = "queue", maxsize: int = 100_000,
                 opener: Callable[[], Awaitable[None]] | None = None, max_age: float | None = None) -> None:
        if policy not in ("latest", "queue"):
            raise ValueError("policy must be 'latest' or 'queue'")
        self._opener = opener
        self.max_age = max_age
        self.policy = policy
        self.maxsize = maxsize
        self.dropped = 0
        self._queue: collections.deque[tuple[float, T]] = collections.deque()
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
            queue = self._queue
            if len(queue) >= self.maxsize:
                queue.popleft()
                self.dropped += 1
            if self.max_age is not None and queue and stamp - queue[0][0] > self.max_age:
                oldest = stamp - self.max_age
                while queue and queue[0][0] < oldest:
                    queue.popleft()
                    self.dropped += 1
            queue.append((stamp, item))
        self._wake.set()

    async def opened(self) -> "Stream[T]":
        """Waits until the source of the stream is connected (once)."""
        opener, self._opener = self._opener, None
        if opener is not None:
            await opener()
        return self

    def __await__(self) -> Generator[Any, None, "Stream[T]"]:
        return self.opened().__await__()

    def put_batch(self, items: list[T], stamp: float) -> None:
        """Adds items that arrived together at stamp (time.monotonic()) to a
        "queue" stream, with the same bounds as put."""
        if self._closed is not None or not items:
            return
        queue = self._queue
        queue.extend(zip(itertools.repeat(stamp, len(items)), items))
        excess = len(queue) - self.maxsize
        if excess > 0:
            self.dropped += excess
            for _ in range(excess):
                queue.popleft()
        if self.max_age is not None and stamp - queue[0][0] > self.max_age:
            oldest = stamp - self.max_age
            while queue[0][0] < oldest:
                queue.popleft()
                self.dropped += 1
        self._wake.set()

    def close(self, error: BaseException | None = None) -> None:
        """Ends the stream; a waiting consumer gets error (or StopAsyncIteration)."""
        self._closed = error if error is not None else StreamClosed()
        self._wake.set()

    def lag(self) -> tuple[int, float]:
        """(records waiting, seconds the oldest has waited)."""
        store = self._latest.values() if self.policy == "latest" else self._queue
        if not store:
            return 0, 0.0
        oldest = min(s for s, _ in store) if self.policy == "latest" else self._queue[0][0]
        return len(store), time.monotonic() - oldest

    def get_nowait(self) -> T | None:
        """The next record, or None when none waits."""
        if self.policy == "latest":
            if self._latest:
                key = next(iter(self._latest))
                return self._latest.pop(key)[1]
        elif self._queue:
            return self._queue.popleft()[1]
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
        return self

    async def __anext__(self) -> T:
        queue = self._queue
        if queue and self._opener is None:
            return queue.popleft()[1]
        return await self.get()
