"""The exceptions the client raises.

Every one names the port it concerns and, where a line was at fault, that
line shortened to a readable length, so a log of the exception alone tells
what went wrong and where.
"""
from __future__ import annotations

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


class ConnectionLost(TidewellError):
    """The connection to a port closed or failed."""


class Timeout(TidewellError):
    """A request or connection did not complete within its time-out."""


class ServerError(TidewellError):
    """twconnect answered a request with an error line ("E,..."); `text`
    holds the server's own words."""

    def __init__(self, port: str, text: str, line: bytes | str | None = None) -> None:
        self.text = text
        super().__init__(port, f"server error {text!r}", line)


class BadInput(ValueError):
    """A value passed by the caller cannot be put into a request line."""


def check_text(value: str, what: str = "symbol", allow_empty: bool = False) -> str:
    """Returns value when it can be one field of a request line.

    A comma, CR or LF would split the line or add a request of its own, so
    they are refused, as are other control characters.
    """
    if not isinstance(value, str):
        raise BadInput(f"{what} must be a str, not {type(value).__name__}")
    if not value and not allow_empty:
        raise BadInput(f"{what} is empty")
    for ch in value:
        if ch == "," or ch < " " or ch == "\x7f":
            raise BadInput(f"{what} {value!r} holds {ch!r}, which cannot be sent in a request")
    return value
