"""What a port's connection needs from the client that owns it, and nothing
more: the port numbers, the limits and time-out, and where events and
errors go. The sessions and the Lookup pool hold this, never the client."""
from __future__ import annotations

import asyncio
from dataclasses import dataclass
from time import monotonic
from typing import Awaitable, Callable

from .connection import LineConnection
from .errors import ClientClosed, ConnectionLost
from .events import Event
from .settings import Ports

#: twconnect opens its other ports after the Admin port: a port that refuses
#: a connection within this many seconds after the Admin port began to
#: answer is tried again, every REFUSED_PAUSE seconds, before the refusal
#: counts.
PORTS_OPENING = 5.0
REFUSED_PAUSE = 0.1


@dataclass
class PortContext:
    """The client's settings and callbacks a port connection uses."""

    ports: Ports
    #: Every request's time-out in seconds.
    timeout: float
    #: The longest line accepted.
    max_line: int
    #: The largest Lookup reply accepted when the request does not bound it.
    max_reply: int
    #: Lost connections come back by themselves.
    reconnect: bool
    #: Hands an event to the client's event stream and handler.
    emit: Callable[[Event], None]
    #: Hands an error nobody waits for to the client.
    report_error: Callable[[BaseException], None]
    #: Waits until something answers on the Admin port (twconnect restarting).
    wait_twconnect: Callable[[], Awaitable[None]]
    #: Makes sure twconnect runs, starting it when the client may.
    ensure_twconnect: Callable[[], Awaitable[None]]
    #: Set by the client's close(): nothing connects again.
    closed: bool = False
    #: When (time.monotonic()) the Admin port began to answer, as far as the
    #: client saw; 0 while it does not answer or nobody looked.
    admin_answering_since: float = 0.0

    def check_open(self, port: str) -> None:
        """Raises ClientClosed after the client's close()."""
        if self.closed:
            raise ClientClosed(port, "the client was closed; make a new one")

    def admin_answers(self, answering: bool) -> None:
        """Notes whether a probe of the Admin port was answered."""
        if not answering:
            self.admin_answering_since = 0.0
        elif not self.admin_answering_since:
            self.admin_answering_since = monotonic()

    async def connect(self, conn: LineConnection) -> None:
        """Opens conn; a refusal soon after the Admin port began to answer
        (twconnect still opening its other ports) is tried again, for up
        to PORTS_OPENING seconds from then."""
        admin = conn.port_name == "admin"
        while True:
            try:
                await conn.open(self.timeout)
                if admin:
                    self.admin_answers(True)
                return
            except ConnectionLost:
                if admin:
                    self.admin_answers(False)
                    raise
                since = self.admin_answering_since
                if not conn.refused or not since or monotonic() - since >= PORTS_OPENING or self.closed:
                    raise
            await asyncio.sleep(REFUSED_PAUSE)
