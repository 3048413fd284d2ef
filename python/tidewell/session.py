"""A connection to one streaming port that survives: it reconnects with
growing pauses, repeats its handshake and replays what it watches, and
reports the loss, the return and the hole between them as events."""
from __future__ import annotations

import asyncio
import datetime as _dt
import time
from time import monotonic
from time import time as wall_clock

from .connection import CLOSE_WAIT, LineConnection
from .context import PortContext
from .errors import ConnectionLost, ForeignListener, ProtocolError, ServerError, Timeout, TidewellError
from .events import Disconnected, Gap, Reconnected, Retrying, now
from .settings import PROTOCOL

#: Pauses between reconnection attempts grow from the first to the last.
FIRST_PAUSE = 0.1
LAST_PAUSE = 5.0
#: A connection counts as lasting (the pause starts small again) once it
#: stayed up this many seconds after its handshake with lines arriving.
STEADY = 10.0
#: Pauses from this long on are told as a Retrying event.
TOLD_PAUSE = 1.0


class PortSession:
    """Base of the Level1, Level2, Admin and Derivative sessions."""

    port_name = ""
    #: Lines after which the protocol is confirmed.
    protocol_reply = b"S,CURRENT PROTOCOL," + PROTOCOL.encode()

    def __init__(self, context: PortContext) -> None:
        self.context = context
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
        #: When the line being handled arrived (seconds since the epoch).
        self.arrived = 0.0
        #: Why the session stopped for good, when it did.
        self.failure: BaseException | None = None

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

    def on_disconnected(self) -> None:
        """Called once when a connection that was up is lost."""

    def gap(self, symbols: tuple[str, ...], resumed: _dt.datetime) -> Gap:
        """The Gap told when the connection is back."""
        return Gap(self.port_name, symbols=symbols, last_seen=self._lost_at, resumed=resumed,
                   market_last_seen=self._lost_market)

    def on_lost(self, error: TidewellError) -> None:
        """Called when the connection is lost (pending requests fail)."""

    # -- lifetime --
    async def ensure(self) -> None:
        """Connects when not yet connected; raises when the first attempt fails."""
        self.context.check_open(self.port_name)
        if self._task is None or self._task.done():
            self._closing = False
            self._ready = asyncio.get_running_loop().create_future()
            self._task = asyncio.create_task(self._guarded_run(), name=f"tidewell-{self.port_name}")
        assert self._ready is not None
        if not self._ready.done():
            await asyncio.wait_for(asyncio.shield(self._ready), self.context.timeout + 1)
        error = self._ready.exception()
        if error is not None:
            self._task = None
            raise error

    async def close(self) -> None:
        """Ends the session's task and its connection; returns within about
        CLOSE_WAIT seconds, whatever the task was waiting on."""
        self._closing = True
        task, self._task = self._task, None
        if task is not None:
            # A cancel can be lost: asyncio.wait_for (Python 3.11) returns
            # what it waited for when that ended in the same turn of the
            # loop as the cancel, and the task goes on. It is cancelled
            # again until it ends, for CLOSE_WAIT at most.
            deadline = monotonic() + CLOSE_WAIT
            while not task.done():
                task.cancel()
                left = deadline - monotonic()
                if left <= 0:
                    break
                await asyncio.wait({task}, timeout=min(left, 0.05))
            if task.done() and not task.cancelled():
                task.exception()  # retrieved: ended sessions tell their own errors
        if self.conn is not None:
            # Dropped at once when the task did not end; closed else.
            if task is not None and not task.done():
                self.conn.abort()
            else:
                await self.conn.close()
            self.conn = None
        self.state = "closed"

    async def send(self, *lines: str) -> None:
        """Sends lines now when connected; a session that is reconnecting
        sends them with its replay instead."""
        if self.conn is not None and self.state == "connected":
            try:
                await self.conn.send(*lines, timeout=self.context.timeout)
            except (ConnectionLost, Timeout):
                # The connection is lost or dropped: the replay of the
                # next connection sends what is watched.
                pass

    async def _handshake(self, conn: LineConnection) -> None:
        self._protocol_ok = False
        await conn.send(f"S,SET PROTOCOL,{PROTOCOL}")
        deadline = time.monotonic() + self.context.timeout
        # Lines before the protocol is confirmed are read by the session
        # (the port's greeting) but handed to no stream.
        while not self._protocol_ok:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Timeout(self.port_name, "no answer to the protocol request")
            line = await conn.readline(left)
            if line.startswith(b"E,") and b"protocol" in line:
                raise ServerError(self.port_name, line[2:].decode("latin-1").rstrip(","), line)
            self._deliver(line)
            if line.startswith(self.protocol_reply):
                self._protocol_ok = True

    def _deliver_lines(self, lines: list[bytes]) -> None:
        """Lines that arrived together (a session may handle them faster
        together than one by one)."""
        for line in lines:
            self._deliver(line)

    def _deliver(self, line: bytes) -> None:
        self.lines += 1
        self.last_message_mono = monotonic()
        self.arrived = wall_clock()
        try:
            self.on_line(line)
        except ProtocolError as e:
            self.context.report_error(e)
        except (ValueError, IndexError, KeyError, TypeError) as e:
            self.context.report_error(ProtocolError(self.port_name, f"unreadable line ({e!r})", line))

    async def _guarded_run(self) -> None:
        """The session's task: whatever ends it unexpectedly is told (health
        "failed", on_error, waiting callers), never lost with the task."""
        try:
            await self._run()
        except asyncio.CancelledError:
            raise
        except Exception as e:
            self.failure = e
            self.state = "failed"
            if self.conn is not None:
                self.conn.abort()
                self.conn = None
            if self._ready is not None and not self._ready.done():
                self._ready.set_exception(e)
            else:
                self.on_lost(ConnectionLost(self.port_name, f"session stopped: {e!r}"))
                self.context.report_error(e)

    async def _run(self) -> None:
        pause = FIRST_PAUSE
        first = True
        attempts = 0
        refused_told = False
        assert self._ready is not None
        while not self._closing:
            context = self.context
            conn = LineConnection(self.port_name, context.ports.of(self.port_name), context.max_line)
            steady_at = 0.0
            try:
                self.state = "connecting"
                attempts += 1
                await context.connect(conn)
                await self._handshake(conn)
                if self._closing:
                    # close() came while the connection was being made.
                    await conn.close()
                    return
                self.conn = conn
                replay = self.replay_lines()
                if replay:
                    await conn.send(*replay)
                self.state = "connected"
                refused_told = False
                steady_at = monotonic() + STEADY
                if first:
                    first = False
                    if not self._ready.done():
                        self._ready.set_result(None)
                else:
                    resumed = now()
                    self.context.emit(Reconnected(self.port_name))
                    symbols = self.watched()
                    if symbols:
                        self.context.emit(self.gap(symbols, resumed))
                while True:
                    self._deliver_lines(await conn.read_lines())
                    if steady_at and monotonic() >= steady_at:
                        # Up and useful for a while: the next loss starts
                        # with a short pause again.
                        steady_at = 0.0
                        pause = FIRST_PAUSE
                        attempts = 0
            except asyncio.CancelledError:
                await conn.close()
                raise
            except TidewellError as e:
                await conn.close()
                self.conn = None
                if self.port_name == "admin":
                    # twconnect went away (or never came): its other ports
                    # may open late when it comes back.
                    self.context.admin_answers(False)
                if first:
                    self.state = "failed"
                    if not self._ready.done():
                        self._ready.set_exception(e)
                    return
                was_connected = self.state == "connected"
                # The state says so before anyone hears of the loss.
                self.state = "reconnecting" if self.context.reconnect else "lost"
                if was_connected:
                    self._lost_at = self.last_message or now()
                    self._lost_market = self.market_time()
                    self.on_disconnected()
                    self.context.emit(Disconnected(self.port_name, reason=str(e)))
                self.on_lost(e)
                if isinstance(e, ForeignListener) and not refused_told and self.context.reconnect:
                    # Told once; the session keeps trying for this user's
                    # own twconnect.
                    refused_told = True
                    self.context.report_error(e)
                if not self.context.reconnect:
                    self.context.report_error(e)
                    return
                if pause >= TOLD_PAUSE:
                    self.context.emit(Retrying(self.port_name, seconds=pause, attempts=attempts, reason=str(e)))
                await asyncio.sleep(pause)
                pause = min(pause * 2, LAST_PAUSE)
                if self.port_name != "admin":
                    try:
                        await self.context.wait_twconnect()
                    except TidewellError:
                        # twconnect is still away: the next attempt fails
                        # and waits again; the session never gives up.
                        pass

