"""Bad input from a peer: a fake twconnect that misbehaves on purpose, and
the real one killed and restarted."""
import asyncio
import datetime as dt
import socket
import time

import pytest

import tidewell
import tidewell.session
from tidewell.connection import LineConnection
from tidewell.testing import Feed
from waiting import wait_for


class FakeTwconnect:
    """Answers the protocol request on every port, then plays `script`
    (a coroutine given the reader, the writer and the request line)."""

    def __init__(self, script):
        self.script = script
        self.server = None

    async def __aenter__(self):
        self.server = await asyncio.start_server(self._serve, "127.0.0.1", 0)
        port = self.server.sockets[0].getsockname()[1]
        self.ports = tidewell.Ports(port, port, port, port, port)
        return self

    async def __aexit__(self, *exc):
        self.server.close()

    async def _serve(self, reader, writer):
        try:
            line = await reader.readline()
            if line.startswith(b"S,SET PROTOCOL"):
                writer.write(b"S,CURRENT PROTOCOL,6.2,\r\n")
                await writer.drain()
            await self.script(reader, writer)
        except (ConnectionError, asyncio.IncompleteReadError):
            pass
        finally:
            writer.close()


def client_for(fake, **options):
    return tidewell.AsyncClient(ports=fake.ports, start=False, reconnect=False, timeout=2.0, **options)


async def lookup_reply(fake_reply, **options):
    async def script(reader, writer):
        await reader.readline()
        await fake_reply(writer)
    async with FakeTwconnect(script) as fake:
        return await client_for(fake, **options).history_daily("KRNX", count=5)


async def send(writer, data, then=None):
    writer.write(data)
    await writer.drain()
    if then == "stall":
        await asyncio.sleep(30)


@pytest.mark.parametrize("reply, error, words", [
    (lambda w: send(w, b"LH,2024-04-15,1,1,1,1,5,0,\r\nLH,2024-04-16,1,"), tidewell.ConnectionLost,
     "closed by twconnect"),
    (lambda w: send(w, b"LH,2024-04-15,1,1,1,1,5,0,\r\n", "stall"), tidewell.Timeout, "stalled"),
    (lambda w: send(w, b"LH," + b"9" * 1_000_000 + b"\r\n!ENDMSG!,\r\n"), tidewell.ProtocolError, "longer than"),
    (lambda w: send(w, b"garbage without sense\r\n!ENDMSG!,\r\n"), tidewell.ProtocolError, "does not begin"),
    (lambda w: send(w, b"LH,not a date,x,1,1,1,5,0,\r\n!ENDMSG!,\r\n"), tidewell.ProtocolError, "not readable"),
    (lambda w: send(w, b"E,Invalid symbol.,\r\n!ENDMSG!,\r\n"), tidewell.ServerError, "Invalid symbol."),
])
def test_a_bad_lookup_reply_raises_a_clear_error_in_time(reply, error, words):
    started = time.monotonic()
    with pytest.raises(error) as raised:
        asyncio.run(lookup_reply(reply))
    assert time.monotonic() - started < 10
    assert "lookup port" in str(raised.value) and words in str(raised.value)
    assert len(str(raised.value)) < 400  # the offending line is quoted shortened


@pytest.mark.parametrize("length", [70_000, 3_000_000])
def test_a_lookup_port_that_answers_the_protocol_request_with_a_long_line_is_refused(length):
    # Longer than the longest line, within and past what a Lookup
    # connection takes from its socket ahead of its reader.
    async def serve(reader, writer):
        await reader.readline()
        writer.write(b"S,CURRENT PROTOCOL," + b"9" * length + b"\r\n")
        await writer.drain()
        await reader.read()

    async def run():
        server = await asyncio.start_server(serve, "127.0.0.1", 0)
        port = server.sockets[0].getsockname()[1]
        client = tidewell.AsyncClient(ports=tidewell.Ports(port, port, port, port, port), start=False,
                                      reconnect=False, timeout=5.0)
        try:
            await client.history_daily("KRNX", count=5)
        finally:
            server.close()
    with pytest.raises(tidewell.ProtocolError) as raised:
        asyncio.run(run())
    assert "lookup port" in str(raised.value) and "longer than 65536 bytes" in str(raised.value)
    assert len(str(raised.value)) < 400


def test_a_reply_past_the_size_limit_is_refused():
    async def big(writer):
        for _ in range(100):
            writer.write(b"LH,2024-04-15,1,1,1,1,5,0,\r\n" * 1000)
            await writer.drain()
    with pytest.raises(tidewell.ProtocolError, match="reply longer than"):
        asyncio.run(lookup_reply(big, max_reply=200_000))


@pytest.mark.parametrize("stream, error, words", [
    (b"S,CURRENT UPDATE FIELDNAMES,Symbol,Bid\r\n" + b"Q" * 1_000_000 + b"\r\n", tidewell.ProtocolError,
     "longer than"),
    (b"Q,KRNX,1.5", tidewell.ConnectionLost, "middle of a line"),
])
def test_a_bad_level1_stream_reports_the_port_and_line(stream, error, words):
    async def script(reader, writer):
        await send(writer, stream)

    async def run():
        errors = []
        async with FakeTwconnect(script) as fake:
            client = client_for(fake, on_error=errors.append)
            await client.watch("KRNX")
            while not errors:
                await asyncio.sleep(0.01)
            await client.close()
            return errors[0]
    found = asyncio.run(run())
    assert isinstance(found, error) and found.port == "level1" and words in str(found)


def test_garbage_lines_become_records_of_their_own_and_never_stop_the_stream():
    async def script(reader, writer):
        while not (await reader.readline()).startswith(b"wKRNX"):
            pass
        await send(writer, b"S,CURRENT UPDATE FIELDNAMES,Symbol,Bid,Bid Time\r\n"
                   b"\x01\x02garbage\r\nQ,KRNX,notanumber,99:99\r\nQ,KRNX,1.25,10:00:00.5\r\n", "stall")

    async def run():
        async with FakeTwconnect(script) as fake:
            client = client_for(fake)
            stream = await client.stream()
            await client.watch("KRNX")
            records = [await stream.get(5) for _ in range(4)]
            await client.close()
            return records
    before = tidewell.records.unconvertible_values()
    other, bad, good = asyncio.run(run())[-3:]
    assert isinstance(other, tidewell.Record) and other.raw == b"\x01\x02garbage"
    # A typed field is its kind or None, never the text; the line stays in
    # raw and the values that did not convert are counted.
    assert bad.bid is None and bad.bid_time is None and bad.raw == b"Q,KRNX,notanumber,99:99"
    assert tidewell.records.unconvertible_values() == before + 2
    assert good.bid == 1.25 and good.bid_time.microsecond == 500000


async def deaf(reader, writer):
    """A twconnect that reads nothing after the protocol request (stopped,
    or stuck): what is sent to it fills the sockets' buffers and stays."""
    await asyncio.sleep(3600)


def test_sends_and_closes_are_bounded_when_twconnect_reads_nothing():
    async def run():
        async with FakeTwconnect(deaf) as fake:
            conn = LineConnection("level1", fake.ports.level1)
            await conn.open()
            started = time.monotonic()
            with pytest.raises(tidewell.Timeout, match="took nothing of what was sent"):
                await conn.send(*["wKRNX" + "X" * 60_000] * 400, timeout=1)  # 24 MB
            assert not conn.connected and time.monotonic() - started < 3

            # A close with bytes still queued (a send given up by its caller)
            # drops them rather than waiting for twconnect to read them.
            conn = LineConnection("level1", fake.ports.level1)
            await conn.open()
            with pytest.raises(asyncio.TimeoutError):
                await asyncio.wait_for(conn.send(*["wKRNX" + "X" * 60_000] * 400), 0.5)
            started = time.monotonic()
            await asyncio.wait_for(conn.close(), 5)
            assert time.monotonic() - started < 2
    asyncio.run(run())


def test_close_ends_a_session_whose_task_outlived_a_cancel(monkeypatch):
    class OneCancelLost(LineConnection):
        """Reads on after the first cancel, as a task does whose
        asyncio.wait_for (Python 3.11) ended in the same turn of the loop
        as the cancel."""
        lost = 0

        async def read_lines(self):
            try:
                return await super().read_lines()
            except asyncio.CancelledError:
                if OneCancelLost.lost:
                    raise
                OneCancelLost.lost += 1
                return await super().read_lines()
    monkeypatch.setattr(tidewell.session, "LineConnection", OneCancelLost)

    async def run():
        async with FakeTwconnect(deaf) as fake:
            client = client_for(fake)
            await client.watch("KRNX")
            assert client.health()["level1"].state == "connected"
            started = time.monotonic()
            await asyncio.wait_for(client.close(), 5)
            assert OneCancelLost.lost == 1 and time.monotonic() - started < 2
            assert client.health()["level1"].state == "closed"
    asyncio.run(run())


def test_twconnect_killed_and_restarted_reports_a_gap_and_watches_again():
    with Feed() as feed:
        events = []

        def seen(kind, port="level1"):
            return next((e for e in events if isinstance(e, kind) and e.port == port), None)

        with tidewell.Client(ports=feed.ports, start=False, on_event=events.append, timeout=20) as client:
            client.watch("KRNX")
            stream = client.stream()
            while not isinstance(stream.get(20), tidewell.TimeStamp):
                pass
            feed.kill_twconnect()
            wait_for(lambda: seen(tidewell.Disconnected), what="the level1 port's loss")
            assert client.health()["level1"].state in ("reconnecting", "connecting")
            # Records from here on can only come over the new connection.
            after = client.stream()
            # The market trades on meanwhile: a restart quicker than the next
            # trade would miss nothing, and its filled gap would rightly be empty.
            time.sleep(2.0)
            feed.start_twconnect()
            gap = wait_for(lambda: seen(tidewell.Gap), 45, "a level1 gap")
            assert gap.symbols == ("KRNX",) and gap.last_seen <= gap.resumed
            assert seen(tidewell.Reconnected) is not None
            # the watch was sent again: updates of KRNX flow once more
            while not (isinstance(record := after.get(30), (tidewell.Summary, tidewell.Update))
                       and record.symbol == "KRNX"):
                pass
            assert client.watches() == ("KRNX",)
            assert client.health()["level1"].state == "connected"
            filled = client.fill_gap(gap)
            assert list(filled) == ["KRNX"] and len(filled["KRNX"]) > 0
            assert filled["KRNX"].index[0] >= gap.market_last_seen


def held_port(port):
    """A socket bound to port that does not listen: a connection to the
    port is refused, and nobody else can listen on it while it is open."""
    holder = socket.socket()
    holder.bind(("127.0.0.1", port))
    return holder


def test_a_lookup_port_that_opens_after_the_admin_port_is_waited_for():
    feed = Feed()
    holder = held_port(feed.ports.lookup)
    with feed:
        # twconnect's Admin port answers while its Lookup port cannot open
        # yet; twconnect tries again every round and listens once the port
        # is free.
        wait_for(lambda: "Listen on Lookup port" in feed.twconnect_output(), what="twconnect's report of the Lookup port")

        async def request():
            client = tidewell.AsyncClient(ports=feed.ports, start=False, reconnect=False, timeout=20)
            try:
                task = asyncio.create_task(client.history_daily("KRNX", count=5))
                # The request probes the Admin port, then tries the Lookup
                # port, refused while the port is held; it is freed after
                # the first refusal.
                while not client.context.admin_answering_since and not task.done():
                    await asyncio.sleep(0.01)
                await asyncio.sleep(2 * tidewell.context.REFUSED_PAUSE)
                holder.close()
                return await task
            finally:
                holder.close()
                await client.close()
        assert len(asyncio.run(request())) == 5


def test_a_request_port_that_stays_refused_fails_within_a_bound():
    async def script(reader, writer):
        await reader.read()
    async def request(fake):
        client = client_for(fake)
        client.context.ports = tidewell.Ports(fake.ports.level1, fake.ports.level2, lookup_port, fake.ports.admin,
                                              fake.ports.derivative)
        return await client.history_daily("KRNX", count=5)
    holder = held_port(0)
    lookup_port = holder.getsockname()[1]

    async def run():
        async with FakeTwconnect(script) as fake:
            return await request(fake)
    try:
        with pytest.raises(tidewell.ConnectionLost) as raised:
            asyncio.run(run())
    finally:
        holder.close()
    assert "lookup port" in str(raised.value) and "Connection refused" in str(raised.value)


def test_feed_control_and_log_levels_through_the_ports():
    with Feed() as feed:
        events = []
        with tidewell.Client(ports=feed.ports, start=False, on_event=events.append, timeout=20) as client:
            client.watch("KRNX")
            wait_for(lambda: any(isinstance(e, tidewell.FeedState) and e.connected for e in events), 60,
                     "the feed up")
            assert client.set_log_levels("Admin", "L1Data") == "S,CURRENT LOG LEVELS,Admin,L1Data"
            with pytest.raises(tidewell.ServerError, match="not a valid logging level"):
                client.set_log_levels("Nonsense")
            events.clear()
            client.feed_disconnect()
            wait_for(lambda: any(isinstance(e, tidewell.FeedState) and not e.connected for e in events), 60,
                     "the feed going down")
            client.feed_connect()
            wait_for(lambda: any(isinstance(e, tidewell.FeedState) and e.connected for e in events), 60,
                     "the feed coming up")


STATUS = (b"S,STATS,127.0.0.1,1,500,1,1,0,0,0,Apr 15 9:30AM,Apr 15 10:00AM,Connected,6.2.4.2,demo,"
          b"1.0,0.0,0.0,1.0,0.0,0.0,\r\n")


def test_a_silent_port_while_the_feed_is_up_raises_health_events():
    async def script(reader, writer):
        second = await reader.readline()
        if second.startswith(b"S,REGISTER CLIENT APP"):
            while True:  # the Admin port: "Connected" every 0.2 s
                await send(writer, STATUS)
                await asyncio.sleep(0.2)
        await send(writer, b"Q,KRNX,1.5,100\r\n", "stall")  # Level1: one update, then nothing

    async def run():
        async with FakeTwconnect(script) as fake:
            client = client_for(fake, silence=1.0, stale=1.0)
            await client.open()
            await client.watch("KRNX")
            seen = {}
            while not {tidewell.Silent, tidewell.SymbolStale} <= set(seen):
                event = await client.events.get(10)
                seen[type(event)] = event
            health = client.health()
            await client.close()
            return seen, health
    seen, health = asyncio.run(run())
    assert seen[tidewell.Silent].port == "level1" and seen[tidewell.Silent].seconds > 1.0
    assert seen[tidewell.SymbolStale].symbol == "KRNX" and seen[tidewell.FeedState].connected
    assert health["level1"].state == "connected" and health["level1"].lag > 1.0
    assert health["admin"].lag < 1.0


def test_a_filled_gap_is_exactly_the_trades_missed():
    with Feed() as feed:
        events = []
        with tidewell.Client(ports=feed.ports, start=False, on_event=events.append, timeout=20) as client:
            symbols = ("KRNX", "VTRA")
            stream = client.stream(max_age=None)
            client.watch(*symbols)
            live = []

            def take(source, until):
                while not until():
                    record = source.get(30)
                    if isinstance(record, tidewell.Update) and "C" in (record.message_contents or ""):
                        live.append((record.symbol, record.most_recent_trade_time, record.most_recent_trade,
                                     record.most_recent_trade_size))
            take(stream, lambda: {s for s, *_ in live} >= set(symbols))
            feed.kill_twconnect()
            wait_for(lambda: any(isinstance(e, tidewell.Disconnected) and e.port == "level1" for e in events),
                     what="the level1 port's loss")
            # What the old connection brought and is still queued was received.
            take(stream, lambda: stream.lag()[0] == 0)
            before = {s: max(t for sym, t, *_ in live if sym == s) for s in symbols}
            after = client.stream(max_age=None)
            time.sleep(2.0)  # the market trades on meanwhile: a hole of some trades
            feed.start_twconnect()
            gap = wait_for(lambda: next((e for e in events if isinstance(e, tidewell.Gap) and e.port == "level1"),
                                        None), 45, "a level1 gap")
            count = len(live)
            take(after, lambda: len(live) > count + 10 and set(gap.trades_after) >= set(symbols))
            filled = client.fill_gap(gap)
            received = set(live)
            for symbol in symbols:
                assert gap.trades_before[symbol] == before[symbol]
                frame = filled[symbol]
                # The raw history of the hole, read with a margin and cut here.
                raw = client.history_ticks(symbol, start=before[symbol] - dt.timedelta(seconds=5),
                                           end=gap.trades_after[symbol] + dt.timedelta(seconds=5))
                hole = raw[(raw.index > before[symbol]) & (raw.index <= gap.trades_after[symbol])]
                assert len(hole) > 0 and frame.equals(hole), (len(frame), len(hole))
                repeated = [row for row in zip(frame.index, frame["last"], frame["last_size"])
                            if (symbol, *row) in received]
                assert repeated == []
