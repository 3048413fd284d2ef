"""What a port's connection needs from the client that owns it, and nothing
more: the port numbers, the limits and time-out, and where events and
errors go. The sessions and the Lookup pool hold this, never the client."""
from __future__ import annotations

from dataclasses import dataclass
from typing import Awaitable, Callable

from .errors import ClientClosed
from .events import Event
from .settings import Ports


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

    def check_open(self, port: str) -> None:
        """Raises ClientClosed after the client's close()."""
        if self.closed:
            raise ClientClosed(port, "the client was closed; make a new one")
