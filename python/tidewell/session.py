"""A connection to one streaming port that survives: it reconnects with
growing pauses, repeats its handshake and replays what it watches, and
reports the loss, the return and the hole between them as events."""
from __future__ import annotations

import asyncio
import datetime as _dt
import time
from time import monotonic
from typing import TYPE_CHECKING, Callable

from .connection import LineConnection
from .errors import ConnectionLost, ProtocolError, ServerError, Timeout, TidewellError
from .events import Disconnected, Gap, Reconnected, now
from .settings import PROTOCOL

if TYPE_CHECKING:
    from .client import AsyncClient

#: Pauses between reconnection attempts grow from the first to the last.
FIRST_PAUSE = 0.1
LAST_PAUSE = 5.0


class PortSession:
    """Base of the Level1, Level2, Admin and Derivative sessions."""

    port_name = ""
    #: Lines after which the protocol is confirmed.
    protocol_reply = b"S,CURRENT PROTOCOL," + PROTOCOL.encode()

    def __init__(self, client: "AsyncClient") -> None:
        self.client = client
        self.conn: LineConnection | None = None
        self.state = "closed"
        self.last_message_mono = 0.0
        self.lines = 0
        self._task: asyncio.Task[None] | None = None
        self._ready: asyncio.Future[None] | None = None
        self._closing = False
        self._lost_at: _dt.datetime | None = None
        self._lost_market: _dt.datetime | None = None
        self._protocol_ok = False

    @property
    def last_message(self) -> _dt.datetime | None:
        """When the last line arrived (wall clock, UTC)."""
        if not self.last_message_mono:
            return None
        return now() - _dt.timedelta(seconds=time.monotonic() - self.last_message_mono)

    # -- subclass hooks --
    def on_line(self, line: bytes) -> None:
        raise NotImplementedError

    def replay_lines(self) -> list[str]:
        """The request lines that restore what this session watches."""
        return []

    def watched(self) -> tuple[str, ...]:
        return ()

    def market_time(self) -> _dt.datetime | None:
        """The market's time as the port last told it, when it tells it."""
        return None

    def on_lost(self, error: TidewellError) -> None:
        """Called when the connection is lost (pending requests fail)."""

    # -- lifetime --
    async def ensure(self) -> None:
        """Connects when not yet connected; raises when the first attempt fails."""
        if self._task is None or self._task.done():
            self._closing = False
            self._ready = asyncio.get_running_loop().create_future()
            self._task = asyncio.create_task(self._run(), name=f"tidewell-{self.port_name}")
        assert self._ready is not None
        if not self._ready.done():
            await asyncio.wait_for(asyncio.shield(self._ready), self.client.timeout + 1)
        error = self._ready.exception()
        if error is not None:
            self._task = None
            raise error

    async def close(self) -> None:
        self._closing = True
        if self._task is not None:
            self._task.cancel()
            try:
                await self._task
            except (asyncio.CancelledError, Exception):
                pass
            self._task = None
        if self.conn is not None:
            await self.conn.close()
        self.state = "closed"

    async def send(self, *lines: str) -> None:
        """Sends lines now when connected; a session that is reconnecting
        sends them with its replay instead."""
        if self.conn is not None and self.state == "connected":
            try:
                await self.conn.send(*lines)
            except ConnectionLost:
                pass

    async def _handshake(self, conn: LineConnection) -> None:
        self._protocol_ok = False
        await conn.send(f"S,SET PROTOCOL,{PROTOCOL}")
        deadline = time.monotonic() + self.client.timeout
        while not self._protocol_ok:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Timeout(self.port_name, "no answer to the protocol request")
            line = await conn.readline(left)
            if line.startswith(self.protocol_reply):
                self._protocol_ok = True
            elif line.startswith(b"E,") and b"protocol" in line:
                raise ServerError(self.port_name, line[2:].decode("latin-1").rstrip(","), line)
            self._deliver(line)

    def _deliver(self, line: bytes) -> None:
        self.lines += 1
        self.last_message_mono = monotonic()
        try:
            self.on_line(line)
        except ProtocolError as e:
            self.client.report_error(e)
        except (ValueError, IndexError) as e:
            self.client.report_error(ProtocolError(self.port_name, f"unreadable line ({e})", line))

    async def _run(self) -> None:
        pause = FIRST_PAUSE
        first = True
        assert self._ready is not None
        while not self._closing:
            conn = LineConnection(self.port_name, self.client.ports.of(self.port_name), self.client.max_line)
            try:
                self.state = "connecting"
                await conn.open(self.client.timeout)
                await self._handshake(conn)
                self.conn = conn
                replay = self.replay_lines()
                if replay:
                    await conn.send(*replay)
                self.state = "connected"
                pause = FIRST_PAUSE
                if first:
                    first = False
                    if not self._ready.done():
                        self._ready.set_result(None)
                else:
                    resumed = now()
                    self.client.emit(Reconnected(self.port_name))
                    symbols = self.watched()
                    if symbols:
                        self.client.emit(Gap(self.port_name, symbols=symbols, last_seen=self._lost_at,
                                             resumed=resumed, market_last_seen=self._lost_market))
                while True:
                    self._deliver(await conn.readline())
            except asyncio.CancelledError:
                await conn.close()
                raise
            except TidewellError as e:
                await conn.close()
                self.conn = None
                if first:
                    self.state = "failed"
                    if not self._ready.done():
                        self._ready.set_exception(e)
                    return
                was_connected = self.state == "connected"
                # The state says so before anyone hears of the loss.
                self.state = "reconnecting" if self.client.reconnect else "lost"
                if was_connected:
                    self._lost_at = self.last_message or now()
                    self._lost_market = self.market_time()
                    self.client.emit(Disconnected(self.port_name, reason=str(e)))
                self.on_lost(e)
                if not self.client.reconnect:
                    self.client.report_error(e)
                    return
                await asyncio.sleep(pause)
                pause = min(pause * 2, LAST_PAUSE)
                if self.port_name != "admin":
                    try:
                        await self.client.wait_twconnect()
                    except TidewellError:
                        # twconnect is still away: the next attempt fails
                        # and waits again; the session never gives up.
                        pass


Waiter = Callable[[bytes], bool]
