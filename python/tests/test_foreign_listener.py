"""A port held by another user's process: the client refuses it before
sending a byte, and says which port and whose."""
import asyncio
import os
import pwd
import subprocess
import sys

import pytest

import tidewell

# A listener run as nobody: it prints its port, counts every byte any
# connection sends it, and prints the count when its stdin says "done".
LISTENER = r"""
import os, select, socket, sys
uid = int(sys.argv[1])
os.setgid(uid); os.setuid(uid)
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
peers, received = [], 0
while True:
    ready, _, _ = select.select([server, sys.stdin] + peers, [], [])
    for r in ready:
        if r is server:
            peers.append(server.accept()[0])
        elif r is sys.stdin:
            sys.stdin.readline()
            print(received, flush=True)
            sys.exit(0)
        else:
            data = r.recv(65536)
            received += len(data)
            if not data:
                peers.remove(r)
                r.close()
"""


@pytest.fixture()
def foreign_port():
    if os.getuid() != 0:
        pytest.skip("a listener of another user needs root to start")
    nobody = pwd.getpwnam("nobody").pw_uid
    child = subprocess.Popen([sys.executable, "-c", LISTENER, str(nobody)], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
    try:
        port = int(child.stdout.readline())

        def received():
            child.stdin.write("done\n")
            child.stdin.flush()
            return int(child.stdout.readline())
        yield port, nobody, received
    finally:
        child.kill()
        child.wait()


def test_a_listener_of_another_user_is_refused_with_nothing_sent(foreign_port):
    port, uid, received = foreign_port
    ports = tidewell.Ports(port, port, port, port, port)

    async def attempt(call):
        client = tidewell.AsyncClient(ports=ports, start=False, reconnect=False, timeout=2.0)
        try:
            with pytest.raises(tidewell.ForeignListener) as raised:
                await call(client)
        finally:
            await client.close()
        return raised.value

    errors = [asyncio.run(attempt(call)) for call in (
        lambda c: c.open(),
        lambda c: c.watch("KRNX"),
        lambda c: c.watch_depth("KRNX"),
        lambda c: c.lookup.request("HDX,KRNX,1,0"),
    )]
    for error in errors:
        assert isinstance(error, tidewell.TidewellError) and error.uid == uid and error.number == port
        assert f"port {port}" in str(error) and f"uid {uid}" in str(error)
    # A Lookup request first makes sure twconnect answers on the Admin port.
    assert [e.port for e in errors] == ["admin", "level1", "level2", "admin"]
    assert received() == 0


def test_a_session_keeps_trying_until_its_own_twconnect_listens(foreign_port, tidewell_feed):
    port, uid, received = foreign_port
    ports = tidewell.Ports(level1=tidewell_feed.ports.level1, level2=tidewell_feed.ports.level2,
                           lookup=tidewell_feed.ports.lookup, admin=tidewell_feed.ports.admin, derivative=port)

    async def run():
        events, errors = [], []
        client = tidewell.AsyncClient(ports=ports, start=False, timeout=2.0, on_event=events.append,
                                      on_error=errors.append)
        session = client.derivative
        session.context.ports = tidewell.Ports(level1=ports.level1, level2=ports.level2, lookup=ports.lookup,
                                               admin=ports.admin, derivative=tidewell_feed.ports.derivative)
        await session.ensure()  # up on the real port first
        session.conn.abort()  # lost; the impostor now holds the port it returns to
        session.context.ports = ports
        while not any(isinstance(e, tidewell.Disconnected) for e in events):
            await asyncio.sleep(0.01)
        while not any(isinstance(e, tidewell.ForeignListener) for e in errors):
            await asyncio.sleep(0.01)
        assert session.state == "reconnecting" and errors[0].port == "derivative" and errors[0].uid == uid
        # The impostor is refused at every attempt; the real port back in
        # the settings, the session connects to it by itself.
        session.context.ports = tidewell.Ports(level1=ports.level1, level2=ports.level2, lookup=ports.lookup,
                                               admin=ports.admin, derivative=tidewell_feed.ports.derivative)
        while not any(isinstance(e, tidewell.Reconnected) for e in events):
            await asyncio.sleep(0.01)
        await client.close()
    asyncio.run(asyncio.wait_for(run(), 30))
    assert received() == 0
