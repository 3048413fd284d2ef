"""One connection to one of twconnect's ports: the line framing, once.

Lines end with LF (CR before it is dropped). A line longer than
`max_line` bytes is refused with ProtocolError and the connection is closed:
its bytes are never kept. Every wait has a time-out and ends in Timeout, and
a peer that closes ends every wait in ConnectionLost.
"""
from __future__ import annotations

import asyncio
import os
import time
from typing import Callable

from .errors import ConnectionLost, ForeignListener, ProtocolError, Timeout
from .peer import peer_uid
from .settings import HOST

#: The longest line accepted by default (the longest line twconnect builds
#: is a few kilobytes).
MAX_LINE = 64 * 1024
#: The largest lookup reply accepted by default when the request does not
#: bound it by its rows (AsyncClient's max_reply changes it).
MAX_REPLY = 64 * 1024 * 1024
CHUNK = 256 * 1024
#: How long a send may wait for twconnect to take its bytes (a stopped
#: twconnect reads nothing and the socket's buffers fill).
SEND_WAIT = 15.0
#: How long close() waits for the socket to finish closing before it drops
#: it (bytes still queued for a twconnect that reads nothing are dropped).
CLOSE_WAIT = 1.0


class LineConnection:
    """A loopback TCP connection that reads and writes text lines."""

    def __init__(self, port_name: str, port: int, max_line: int = MAX_LINE, buffer: int = 0) -> None:
        self.port_name = port_name
        self.port = port
        self.max_line = max_line
        #: Bytes received and not yet read after which the connection stops
        #: reading from its socket until they are read (at least twice
        #: max_line): a reader of long replies keeps the socket drained
        #: with a larger one.
        self.buffer = max(buffer, 2 * max_line)
        self._reader: asyncio.StreamReader | None = None
        self._writer: asyncio.StreamWriter | None = None
        self.last_received = 0.0
        self.bytes_received = 0
        #: Bytes of the reply read_reply is reading (or read last).
        self.reply_bytes = 0
        self._partial = b""
        #: A line found too long after whole lines that were handed over:
        #: raised by the next read_lines.
        self._refusal: ProtocolError | None = None
        #: The last open() failed because nobody listened on the port.
        self.refused = False

    @property
    def connected(self) -> bool:
        """Open both ways, as far as is known without reading."""
        return (self._writer is not None and not self._writer.is_closing() and self._reader is not None
                and not self._reader.at_eof())

    async def open(self, timeout: float = 5.0) -> None:
        """Connects; ConnectionLost when nobody listens, Timeout when slow,
        ForeignListener (closed at once, nothing sent) when the listener is
        another user's."""
        try:
            self._reader, self._writer = await asyncio.wait_for(
                asyncio.open_connection(HOST, self.port, limit=self.buffer // 2), timeout)
        except asyncio.TimeoutError:
            raise Timeout(self.port_name, f"no connection to 127.0.0.1:{self.port} within {timeout} s") from None
        except OSError as e:
            self.refused = isinstance(e, ConnectionRefusedError)
            reason = os.strerror(e.errno) if e.errno else str(e)
            raise ConnectionLost(self.port_name, f"cannot connect to 127.0.0.1:{self.port}: {reason}") from None
        writer = self._writer
        assert writer is not None
        local = writer.get_extra_info("sockname")
        remote = writer.get_extra_info("peername")
        uid = peer_uid((local[0], local[1]), (remote[0], remote[1]))
        if uid != os.getuid():
            self.abort()
            raise ForeignListener(self.port_name, self.port, uid)

    async def close(self) -> None:
        """Closes; waits at most CLOSE_WAIT for the socket to close, then
        drops it."""
        writer, self._writer, self._reader = self._writer, None, None
        if writer is not None:
            writer.close()
            try:
                await asyncio.wait_for(writer.wait_closed(), CLOSE_WAIT)
            except (asyncio.TimeoutError, OSError):
                writer.transport.abort()
            except asyncio.CancelledError:
                writer.transport.abort()
                raise

    def abort(self) -> None:
        """Closes at once, without waiting (for use outside coroutines)."""
        writer, self._writer, self._reader = self._writer, None, None
        if writer is not None:
            writer.transport.abort()

    async def send(self, *lines: str, timeout: float = SEND_WAIT) -> None:
        """Sends each line with its LF. A twconnect that takes none of the
        bytes within timeout (stopped, or stuck) ends the connection: Timeout,
        and the connection is dropped, since a line may be half sent."""
        writer = self._writer
        if writer is None:
            raise ConnectionLost(self.port_name, "not connected")
        writer.write("".join(line + "\n" for line in lines).encode("latin-1"))
        try:
            await asyncio.wait_for(writer.drain(), timeout)
        except asyncio.TimeoutError:
            self.abort()
            raise Timeout(self.port_name, f"twconnect took nothing of what was sent within {timeout} s") from None
        except OSError as e:
            raise ConnectionLost(self.port_name, f"send failed: {e}") from None

    async def readline(self, timeout: float | None = None) -> bytes:
        """The next line without its line end."""
        reader = self._reader
        if reader is None:
            raise ConnectionLost(self.port_name, "not connected")
        try:
            if timeout is None:
                line = await reader.readuntil(b"\n")
            else:
                line = await asyncio.wait_for(reader.readuntil(b"\n"), timeout)
        except asyncio.TimeoutError:
            raise Timeout(self.port_name, f"no line within {timeout} s") from None
        except asyncio.IncompleteReadError as e:
            await self.close()
            raise ConnectionLost(self.port_name, "closed by twconnect" + (" in the middle of a line" if e.partial else ""),
                                 e.partial or None) from None
        except asyncio.LimitOverrunError:
            head = bytes(reader._buffer[:200])  # type: ignore[attr-defined]
            await self.close()
            raise ProtocolError(self.port_name, f"line longer than {self.max_line} bytes refused", head) from None
        except OSError as e:
            await self.close()
            raise ConnectionLost(self.port_name, f"read failed: {e}") from None
        if len(line) - 1 > self.max_line:
            # Longer than max_line, within what the buffer holds.
            await self.close()
            raise ProtocolError(self.port_name, f"line longer than {self.max_line} bytes refused", line[:200])
        self.last_received = time.monotonic()
        self.bytes_received += len(line)
        if line.endswith(b"\r\n"):
            return line[:-2]
        return line[:-1]

    async def read_lines(self) -> list[bytes]:
        """The whole lines that arrived since the last call (at least one
        byte is waited for; a line cut by the end of what arrived is kept
        for the next call), each without its line end."""
        reader = self._reader
        if self._refusal is not None:
            error, self._refusal = self._refusal, None
            await self.close()
            raise error
        if reader is None:
            raise ConnectionLost(self.port_name, "not connected")
        try:
            data = await reader.read(CHUNK)
        except OSError as e:
            await self.close()
            raise ConnectionLost(self.port_name, f"read failed: {e}") from None
        if not data:
            partial, self._partial = self._partial, b""
            await self.close()
            raise ConnectionLost(self.port_name, "closed by twconnect" + (" in the middle of a line" if partial else ""),
                                 partial or None)
        self.last_received = time.monotonic()
        self.bytes_received += len(data)
        if self._partial:
            data = self._partial + data
        if b"\r" in data:
            # Lines end with CR LF as a rule: cut there at once, unless an
            # LF without its CR is among them (then the CRs before LFs are
            # dropped first). One search of the joined pieces tells.
            lines = data.split(b"\r\n")
            if b"\n" in b"".join(lines):
                lines = data.replace(b"\r\n", b"\n").split(b"\n")
        else:
            lines = data.split(b"\n")
        partial = self._partial = lines.pop()
        limit = self.max_line
        # A CR that ends the partial line is the first half of its line end.
        if len(data) > limit and (len(partial) - partial.endswith(b"\r") > limit or
                                  max(map(len, lines), default=0) > limit):
            long_at = next((i for i, line in enumerate(lines) if len(line) > limit), len(lines))
            head = (lines[long_at] if long_at < len(lines) else partial)[:200]
            error = ProtocolError(self.port_name, f"line longer than {limit} bytes refused", head)
            if long_at == 0:
                await self.close()
                raise error
            # The whole lines before the long one are handed over; the
            # refusal comes with the next call.
            self._refusal = error
            return lines[:long_at]
        return lines

    async def read_reply(self, is_end: Callable[[bytes], bool], timeout: float, max_bytes: int = MAX_REPLY,
                         progress: Callable[[int], None] | None = None,
                         on_block: Callable[[bytes], None] | None = None, block_size: int = 8 << 20) -> bytes:
        """Raw bytes up to and including the line for which is_end holds.

        With on_block, every block of whole lines of at least block_size
        bytes goes to on_block as soon as it is complete (so the caller can
        work on it while the rest arrives), and only the rest is returned.

        The reply is read in large chunks and only its last line is looked at
        per chunk, so a long reply costs no per-line Python work here. The
        time-out counts from the last byte received: a reply that keeps
        coming never times out, a stalled one does.
        """
        reader = self._reader
        if reader is None:
            raise ConnectionLost(self.port_name, "not connected")
        chunks: list[bytes] = []
        total = 0
        self.reply_bytes = 0
        tail = b""
        run = 0
        pending = 0
        while True:
            try:
                chunk = await asyncio.wait_for(reader.read(CHUNK), timeout)
            except asyncio.TimeoutError:
                await self.close()
                raise Timeout(self.port_name, f"reply stalled for {timeout} s after {total} bytes",
                              tail[-200:] or None) from None
            except OSError as e:
                await self.close()
                raise ConnectionLost(self.port_name, f"read failed: {e}") from None
            if not chunk:
                await self.close()
                raise ConnectionLost(self.port_name, f"closed by twconnect after {total} bytes of a reply",
                                     tail[-200:] or None)
            self.last_received = time.monotonic()
            total += len(chunk)
            self.reply_bytes = total
            if total > max_bytes:
                await self.close()
                raise ProtocolError(self.port_name, f"reply longer than {max_bytes} bytes refused", chunk[:200])
            chunks.append(chunk)
            tail = chunk[-200:]
            if progress is not None:
                progress(total)
            # Bytes since the last line end: a line that grows past max_line
            # is refused at once (lines inside one chunk are bounded by it).
            last_nl = chunk.rfind(b"\n")
            if last_nl < 0:
                run += len(chunk)
            else:
                run += chunk.find(b"\n")
                if run <= self.max_line:
                    run = len(chunk) - last_nl - 1
            if run > self.max_line:
                await self.close()
                raise ProtocolError(self.port_name, f"line longer than {self.max_line} bytes refused", chunk[:200])
            if last_nl == len(chunk) - 1:
                start = chunk.rfind(b"\n", 0, last_nl) + 1
                last = chunk[start:] if start > 0 or len(chunks) == 1 else (chunks[-2][-self.max_line:] + chunk)
                last = last[last.rfind(b"\n", 0, len(last) - 1) + 1:]
                if is_end(last.rstrip(b"\r\n")):
                    self.bytes_received += total
                    return b"".join(chunks)
            if on_block is not None:
                pending += len(chunk)
                if pending >= block_size and last_nl >= 0:
                    # Not the end yet: hand the whole lines so far over.
                    joined = b"".join(chunks)
                    cut = joined.rfind(b"\n") + 1
                    rest = joined[cut:]
                    chunks = [rest] if rest else []
                    pending = len(rest)
                    on_block(joined[:cut])
