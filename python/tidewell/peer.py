"""Who holds the other end of a loopback TCP connection.

The kernel's socket tables (/proc/net/tcp and tcp6) list every socket with
its local and remote address and its owner's uid. The socket that accepted
our connection has our remote address as its local one and our local
address as its remote one; its uid is the owner of the listener it came
from. Nothing is sent on a connection before its peer's owner is known to
be this user.
"""
from __future__ import annotations

import socket

TABLES = ("/proc/net/tcp", "/proc/net/tcp6")


def _hex_address(host: str, port: int, family: int) -> str:
    """An address as the socket tables print it (the address's bytes in
    the machine's word order, the port in hexadecimal)."""
    raw = socket.inet_pton(family, host)
    words = b"".join(raw[i:i + 4][::-1] for i in range(0, len(raw), 4))
    return f"{words.hex().upper()}:{port:04X}"


def _forms(host: str, port: int) -> set[str]:
    """The table forms of an IPv4 address: plain, and mapped into IPv6 (as
    a dual-stack listener's sockets show it)."""
    forms = {_hex_address(host, port, socket.AF_INET)}
    try:
        forms.add(_hex_address("::ffff:" + host, port, socket.AF_INET6))
    except OSError:
        pass
    return forms


def peer_uid(local: tuple[str, int], remote: tuple[str, int]) -> int | None:
    """The uid owning the socket at the other end of our connection from
    local to remote (both IPv4), or None when the tables do not list it."""
    theirs_local = _forms(remote[0], remote[1])
    theirs_remote = _forms(local[0], local[1])
    for table in TABLES:
        try:
            with open(table, encoding="ascii", errors="replace") as f:
                next(f, None)
                for row in f:
                    fields = row.split()
                    if len(fields) > 7 and fields[1] in theirs_local and fields[2] in theirs_remote:
                        return int(fields[7])
        except OSError:
            continue
    return None
