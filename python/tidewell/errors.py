"""The exceptions the client raises.

Every one names the port it concerns and, where a line was at fault, that
line shortened to a readable length, so a log of the exception alone tells
what went wrong and where.
"""
from __future__ import annotations

import os
from typing import Mapping, TypeVar

T = TypeVar("T")

#: How much of an offending line an exception quotes.
QUOTE_LIMIT = 120


def shorten(line: bytes | str, limit: int = QUOTE_LIMIT) -> str:
    """A printable form of line, cut to limit characters with its length noted."""
    text = line.decode("latin-1") if isinstance(line, bytes) else line
    text = text.rstrip("\r\n")
    if len(text) <= limit:
        return repr(text)
    return f"{text[:limit]!r}... ({len(text)} characters)"


class TidewellError(Exception):
    """Base of every error the client raises."""

    def __init__(self, port: str, message: str, line: bytes | str | None = None) -> None:
        self.port = port
        self.line = None if line is None else shorten(line)
        text = f"{port} port: {message}"
        if self.line is not None:
            text += f": {self.line}"
        super().__init__(text)


class ProtocolError(TidewellError):
    """twconnect sent something this client cannot read: a malformed line,
    a line or reply past the size limit, an unexpected answer."""


class ConnectionLost(TidewellError, ConnectionError):
    """The connection to a port closed or failed (also a ConnectionError,
    so code written for sockets catches it)."""


class Timeout(TidewellError):
    """A request or connection did not complete within its time-out."""


class ClientClosed(TidewellError):
    """A call on a client after its close(): a closed client opens no
    connection again (make a new one)."""


class ServerError(TidewellError):
    """twconnect answered a request with an error line ("E,..."); `text`
    holds the server's own words."""

    def __init__(self, port: str, text: str, line: bytes | str | None = None) -> None:
        self.text = text
        super().__init__(port, f"server error {text!r}", line)


class BadInput(TidewellError, ValueError):
    """A value passed by the caller cannot be put into a request line (also
    a ValueError, so code written against either catches it)."""

    def __init__(self, message: str, port: str = "input") -> None:
        Exception.__init__(self, message)
        self.port = port
        self.line = None


class ForeignListener(ConnectionLost):
    """The socket listening on one of twconnect's ports belongs to another
    user's process: nothing was sent to it. `uid` is that owner (None when
    the kernel did not say)."""

    def __init__(self, port: str, number: int, uid: int | None) -> None:
        self.number = number
        self.uid = uid
        owner = "an unknown user" if uid is None else f"uid {uid}"
        super().__init__(port, f"port {number} is held by a process of {owner}, not of this user (uid "
                               f"{os.getuid()}); nothing was sent to it")


#: Characters a symbol never holds: they separate fields or items in the
#: lines and files of the suite's programs, which refuse them too.
SYMBOL_SEPARATORS = frozenset(",:; \"")


def check_text(value: str, what: str = "symbol", allow_empty: bool = False) -> str:
    """Returns value when it can be one field of a request line.

    A comma, CR or LF would split the line or add a request of its own, so
    they are refused, as are other control characters and characters the
    lines' Latin-1 cannot carry.
    """
    if not isinstance(value, str):
        raise BadInput(f"{what} must be a str, not {type(value).__name__}")
    if not value and not allow_empty:
        raise BadInput(f"{what} is empty")
    for ch in value:
        if ch == "," or ch < " " or "\x7f" <= ch < "\xa0" or ch > "\xff":
            raise BadInput(f"{what} {value!r} holds {ch!r}, which cannot be sent in a request")
    return value


def check_symbol(value: str, what: str = "symbol") -> str:
    """Returns value when it is a symbol the suite's programs accept: text a
    request can carry (check_text) without blanks, ':' , ';' or '"'."""
    check_text(value, what)
    for ch in value:
        if ch in SYMBOL_SEPARATORS:
            raise BadInput(f"{what} {value!r} holds {ch!r}, which no symbol holds")
    return value


def choose(value: str, allowed: Mapping[str, T], what: str) -> T:
    """allowed[value], or BadInput naming the values allowed."""
    try:
        return allowed[value]
    except (KeyError, TypeError):
        names = ", ".join(repr(k) for k in allowed)
        raise BadInput(f"{what} {value!r} is not one of {names}") from None
