"""What a quant's notebook runs into: bad symbols, twconnect restarted under
a pooled connection, bars of the same minute twice, the hours daylight time
moves, a twconnect that drops every connection, endless replies, and the
errors each of those must give."""
import asyncio
import datetime as dt
import inspect
import os
import socket
import subprocess
import sys
import time

import pytest

import tidewell
from test_faults import FakeTwconnect, client_for, send
from tidewell.testing import Feed, write_settings
from waiting import wait_for


@pytest.mark.parametrize("symbol", ["KR€X", "KR;X", "KR X", "KR:X", "KR\x85X"])
def test_a_bad_symbol_is_refused_before_anything_is_stored(tidewell_client, symbol):
    client = tidewell_client
    for call in (client.watch, client.watch_trades, client.watch_depth, lambda s: client.bars(s, 60),
                 lambda s: client.history_daily(s, count=1)):
        with pytest.raises(tidewell.BadInput) as raised:
            call(symbol)
        assert isinstance(raised.value, tidewell.TidewellError) and repr(symbol) in str(raised.value)
    assert client.aio.level1.watches == {} and client.aio.level2.kinds == {}
    assert client.aio.derivative.watches == {}
    assert len(client.table()) == 0
    client.watch("KRNX")  # the session goes on as before
    wait_for(lambda: "KRNX" in client.table().index, what="KRNX in the live table")


def test_a_session_stopped_by_an_unexpected_error_says_so():
    async def script(reader, writer):
        await send(writer, b"T,20240415 10:00:00\r\n")
        await reader.readline()
        writer.close()  # the first connection ends; the next one fails to replay

    async def run():
        errors = []
        async with FakeTwconnect(script) as fake:
            client = tidewell.AsyncClient(ports=fake.ports, start=False, timeout=2.0, on_error=errors.append)
            await client.watch("KRNX")

            def broken():
                raise RuntimeError("replay broke")
            client.level1.replay_lines = broken
            while not errors:
                await asyncio.sleep(0.01)
            health = client.health()["level1"]
            await client.close()
            return errors, health
    errors, health = asyncio.run(asyncio.wait_for(run(), 30))
    assert isinstance(errors[0], RuntimeError) and "replay broke" in str(errors[0])
    assert health.state == "failed"


def test_lookup_works_at_the_first_call_after_twconnect_restarts():
    with Feed() as feed:
        async def run():
            client = tidewell.AsyncClient(ports=feed.ports, start=False, timeout=20)
            # twconnect opens its Lookup port after its Admin port.
            wait_for(lambda: _listens(feed.ports.lookup), what="twconnect's Lookup port")
            # Three requests at once leave three pooled connections.
            frames = await asyncio.gather(*[client.history_daily(s, count=3) for s in ("KRNX", "FLDS", "KRNX")])
            assert [len(f) for f in frames] == [3, 3, 3] and len(client.lookup.idle) == 3
            feed.restart_twconnect()
            wait_for(lambda: _listens(feed.ports.lookup), what="the new twconnect's Lookup port")
            try:
                return len(await client.history_daily("KRNX", count=3))
            finally:
                await client.close()
        assert asyncio.run(run()) == 3


def _listens(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


BAR_LINES = (b"TWPY{id},BH,KRNX,2024-04-15 10:00:00,10.5,10.9,10.1,10.7,1000,800,5,\r\n"
             b"TWPY{id},BH,KRNX,2024-04-15 10:01:00,10.7,10.8,10.6,10.6,13900,12900,7,\r\n"
             b"TWPY{id},BC,KRNX,2024-04-15 10:01:00,10.7,11.0,10.6,10.9,25200,24200,9,\r\n"
             b"TWPY{id},BU,KRNX,2024-04-15 10:02:00,10.9,10.9,10.9,10.9,25300,100,1,\r\n")


def test_a_minute_sent_forming_then_completed_is_one_row():
    async def script(reader, writer):
        watch = (await reader.readline()).decode()
        request_id = watch.split(",")[8]
        await send(writer, BAR_LINES.replace(b"TWPY{id}", request_id.encode()), "stall")

    async def run():
        async with FakeTwconnect(script) as fake:
            client = client_for(fake)
            watch = await client.bars("KRNX", 60, days=1)
            bars = [await watch.stream.get(5) for _ in range(4)]
            frame = watch.frame()
            await client.close()
            return bars, frame
    bars, frame = asyncio.run(run())
    assert [b.kind for b in bars] == ["H", "H", "C", "U"]
    assert list(frame.columns[:6]) == ["open", "high", "low", "close", "volume", "total_volume"]
    assert frame.index.is_unique and frame.index.is_monotonic_increasing and len(frame) == 3
    minute = frame.loc["2024-04-15 10:01:00"]
    assert minute.kind == "C" and minute.volume == 24200 and frame.volume.sum() == 800 + 24200 + 100


@pytest.mark.parametrize("day", ["2023-11-05", "2024-03-10"])
def test_bars_in_the_hours_daylight_time_moves_keep_their_times_in_order(tidewell_client, day):
    bars = tidewell_client.history_bars("KRNX", 60, start=f"{day} 00:30:00", end=f"{day} 03:30:00")
    assert len(bars) > 100 and not bars.index.isna().any() and bars.index.is_monotonic_increasing
    assert len(bars[(bars.index.hour == 1) | (bars.index.hour == 3)]) > 60


@pytest.mark.parametrize("newest_first", [False, True])
def test_the_repeated_hour_is_daylight_time_first_then_standard_time(newest_first):
    minutes = [f"2023-11-05 {h:02d}:{m:02d}:00" for h, m in [(0, 59), (1, 0), (1, 30), (1, 59), (1, 0), (1, 30),
                                                               (1, 59), (2, 0)]]
    lines = [f"LH,{t},1,1,1,1,5,1,1,\r\n".encode() for t in minutes]
    if newest_first:
        lines.reverse()

    async def script(reader, writer):
        await reader.readline()
        await send(writer, b"".join(lines) + b"!ENDMSG!,\r\n")

    async def run():
        async with FakeTwconnect(script) as fake:
            return await client_for(fake).history_bars("KRNX", 60, count=8)
    bars = asyncio.run(run())
    assert [t.strftime("%H:%M%z") for t in bars.index] == [
        "00:59-0400", "01:00-0400", "01:30-0400", "01:59-0400", "01:00-0500", "01:30-0500", "01:59-0500", "02:00-0500"]
    assert bars.index.is_unique and bars.index.is_monotonic_increasing


@pytest.mark.parametrize("start, end, step", [
    ("2024-04-15 09:30", "2024-04-15 16:00", "7min"),
    # The spring change, with times of the skipped hour (read one hour
    # later), and up to a millisecond either side of it.
    ("2024-03-10 00:00", "2024-03-10 04:00", "13min"),
    ("2024-03-10 01:59:59.998", "2024-03-10 03:00:00.002", "1ms"),
    # Up to the repeated hour, from its end, and through it in order.
    ("2023-11-05 00:00", "2023-11-05 00:59:59.999999", "1min"),
    ("2023-11-05 02:00", "2023-11-06 00:00", "1min"),
    ("2023-11-05 00:30", "2023-11-05 02:30", "1min"),
    # Both changes of a year, and a year in days.
    ("2023-01-01", "2024-12-31", "1D"),
    ("2024-01-01 00:00:00.000001", "2024-12-31 23:59:59.999999", "1h"),
])
def test_times_in_order_are_made_aware_by_the_market_rule(start, end, step):
    import numpy as np
    import pandas as pd
    from tidewell.market import MARKET_TZ, aware_index
    naive = pd.DatetimeIndex(pd.date_range(start, end, freq=step).values)
    # In order, a repeated hour is daylight time; a skipped one is read one
    # hour later.
    expected = naive.tz_localize(MARKET_TZ, ambiguous=np.ones(len(naive), dtype=bool),
                                 nonexistent=pd.Timedelta(hours=1))
    for tz in (None, "UTC", "Europe/London"):
        got = aware_index(naive, tz)
        wanted = expected if tz is None else expected.tz_convert(tz)
        assert str(got.dtype) == str(wanted.dtype) and got.equals(wanted)


TICK = b"LH,%s,175.5,100,1000,175.4,175.6,7,C,5,00,1,15,\r\n"
BAR = b"LH,%s,10.9,10.1,10.5,10.7,1000,800,5,\r\n"
DAY = b"LH,%s,10.9,10.1,10.5,10.7,1000,0,\r\n"


@pytest.mark.parametrize("kind, times", [
    ("ticks", ["2024-04-15 10:00:01.085131", "2024-04-15 10:00:01.000000", "2024-04-15 09:59:59.999999"]),
    ("ticks", ["2024-02-29 23:59:59.000001", "2024-03-01 00:00:00.000000"]),
    ("ticks", ["1999-12-31 23:59:59.999999", "2000-01-01 00:00:00.000000", "2261-12-31 00:00:00.000000"]),
    ("bars", ["2024-04-15 10:01:00", "2024-04-15 10:00:00"]),
    ("days", ["2024-04-15", "2024-04-12", "2023-12-29", "1990-01-02"]),
    # Times that are not in full width or not valid: read as text, which
    # accepts or refuses them as it always did.
    ("ticks", ["2024-04-15 10:00:01.0851", "2024-04-15 10:00:01.085131"]),
    ("ticks", ["2024-04-15 10:00:01", "2024-04-15 10:00:01.085131"]),
    ("ticks", ["2023-02-29 10:00:00.000000"]),
    ("ticks", ["2024-04-31 10:00:00.000000"]),
    ("ticks", ["2024-04-15 24:00:00.000000"]),
    ("ticks", ["2024-04-15 10:60:00.000000"]),
    ("ticks", ["1600-01-01 10:00:00.000000"]),
    ("days", ["2024-4-15", "2024-04-16"]),
    ("days", ["2024-00-15"]),
    ("days", ["2024-04-00"]),
    ("days", ["2024-04-15x", "2024-04-16"]),
    ("days", ['"2024-04-15', '2024-04-16"']),
])
def test_history_times_read_from_the_bytes_equal_those_read_as_text(kind, times):
    from tidewell import lookup
    line, columns, types, time_format = {
        "ticks": (TICK, lookup.TICK_COLUMNS, lookup.TICK_TYPES, "%Y-%m-%d %H:%M:%S.%f"),
        "bars": (BAR, lookup.BAR_COLUMNS, lookup.BAR_TYPES, "%Y-%m-%d %H:%M:%S"),
        "days": (DAY, lookup.DAY_COLUMNS, lookup.DAY_TYPES, "%Y-%m-%d")}[kind]
    body = b"".join(line % t.encode() for t in times)

    def read(**options):
        try:
            return lookup.read_table("lookup", body, columns, types, time_format, None, **options)
        except tidewell.ProtocolError as e:
            return str(e)
    for rows in (None, len(times)):
        fast, text = read(rows=rows), read(rows=rows, times_as_text=True)
        if isinstance(text, str):
            assert fast == text
        else:
            assert fast.equals(text) and fast.index.equals(text.index) and list(fast.columns) == list(text.columns)
            assert str(fast.index.dtype) == str(text.index.dtype) and len(fast) == len(times)


def test_a_twconnect_that_drops_every_connection_gets_growing_pauses_and_says_so():
    connections = []

    async def script(reader, writer):
        connections.append(1)
        writer.close()

    async def run():
        async with FakeTwconnect(script) as fake:
            events = []
            client = tidewell.AsyncClient(ports=fake.ports, start=False, timeout=2.0, on_event=events.append)
            await client.watch("KRNX")

            async def told_long_pause():
                while not any(isinstance(e, tidewell.Retrying) and e.seconds >= 1.6 for e in events):
                    await asyncio.sleep(0.01)
            try:
                await asyncio.wait_for(told_long_pause(), 30)
            finally:
                await client.close()
            return [e for e in events if isinstance(e, tidewell.Retrying)]
    told = asyncio.run(run())
    pauses = [e.seconds for e in told]
    assert pauses == sorted(pauses) and pauses[-1] >= 1.6 and told[-1].port == "level1"
    # 0.1 + 0.2 + 0.4 + 0.8 s of pauses before the one of 1.6 s: a handful
    # of attempts (each with its probe of the Admin port), not one every
    # tenth of a second.
    assert len(connections) <= 12


def test_an_endless_reply_to_a_count_request_is_refused_early():
    sent = [0]

    async def endless(writer):
        while True:
            writer.write(b"LH,2024-04-15,1,1,1,1,5,0,\r\n" * 1000)
            sent[0] += 27_000
            await writer.drain()

    async def script(reader, writer):
        await reader.readline()
        await endless(writer)

    async def run():
        async with FakeTwconnect(script) as fake:
            return await client_for(fake).history_daily("KRNX", count=5)
    with pytest.raises(tidewell.ProtocolError, match="reply longer than"):
        asyncio.run(run())
    assert sent[0] < 4_000_000


def test_daily_days_are_counted_by_the_server_from_its_market_date(tidewell_client):
    # The simulator's market date is 2024-04-15, years from the machine's.
    bars = tidewell_client.history_daily("KRNX", days=10)
    assert len(bars) == 10 and bars.index[-1].date() <= dt.date(2024, 4, 15)


@pytest.mark.parametrize("call, words", [
    (lambda c: c.history_bars("KRNX", 1, count=1, kind="minutes"), "'seconds'"),
    (lambda c: c.bars("KRNX", 60, kind="minutes"), "'ticks'"),
    (lambda c: c.chain("KRNX", kind="options"), "'equity'"),
    (lambda c: c.watch_depth("KRNX", kind="book"), "'orders'"),
    (lambda c: c.request_orders_at("KRNX", "X", 1.0), "'B'"),
])
def test_a_choice_outside_the_allowed_says_what_is_allowed(tidewell_client, call, words):
    with pytest.raises(tidewell.BadInput, match=words) as raised:
        call(tidewell_client)
    assert isinstance(raised.value, tidewell.TidewellError) and isinstance(raised.value, ValueError)


def test_a_foreign_line_inside_a_history_reply_is_refused():
    async def script(reader, writer):
        await reader.readline()
        await send(writer, b"LH,2024-04-15,1,1,1,1,5,0,\r\nLN,a news line,\r\nLH,2024-04-16,1,1,1,1,5,0,\r\n"
                           b"!ENDMSG!,\r\n")

    async def run():
        async with FakeTwconnect(script) as fake:
            return await client_for(fake).history_daily("KRNX", count=5)
    with pytest.raises(tidewell.ProtocolError, match="does not begin 'LH,'") as raised:
        asyncio.run(run())
    assert "LN,a news line" in str(raised.value)


def test_a_status_line_with_nul_bytes_is_named_as_bad():
    bad = b"S,STATS,127.0.0.1,1,500,1,1,0,0,0,Apr 15 9:30AM,Apr 15 10:00AM,Conn\x00ected,6.2,demo,1,0,0,1,0,0,\r\n"

    async def script(reader, writer):
        while True:
            await send(writer, bad)
            await asyncio.sleep(0.2)

    async def run():
        async with FakeTwconnect(script) as fake:
            client = client_for(fake)
            try:
                await client.open()
            finally:
                await client.close()
    with pytest.raises(tidewell.Timeout, match="no readable status line") as raised:
        asyncio.run(run())
    assert "\\x00" in str(raised.value)


def test_a_request_whose_send_fails_leaves_no_waiter():
    async def script(reader, writer):
        await send(writer, b"", "stall")

    async def run():
        async with FakeTwconnect(script) as fake:
            client = client_for(fake)
            await client.level1.ensure()

            async def failing(*lines, timeout=None):
                raise tidewell.ConnectionLost("level1", "send failed")
            client.level1.conn.send = failing
            with pytest.raises(tidewell.ConnectionLost):
                await client.field_names()
            waiters = list(client.level1._waiters)
            await client.close()
            return waiters
    assert asyncio.run(run()) == []


def test_the_quote_command_counts_only_updates_of_its_symbols(tmp_path):
    async def script(reader, writer):
        line = await reader.readline()
        if line.startswith(b"S,REGISTER CLIENT APP"):
            while True:
                await send(writer, b"S,STATS,127.0.0.1,1,500,1,1,0,0,0,Apr 15 9:30AM,Apr 15 10:00AM,Connected,6.2,"
                                   b"demo,1,0,0,1,0,0,\r\n")
                await asyncio.sleep(0.2)
        while line and not line.startswith(b"wKRNX"):
            line = await reader.readline()
        await send(writer, b"S,CURRENT UPDATE FIELDNAMES,Symbol,Bid\r\n\x00\x00\x00\r\nQ\x00garbage\r\n"
                           b"Q,OTHER,9.5\r\nQ,KRNX,1.5\r\nQ,KRNX,1.75\r\n", "stall")

    async def run():
        async with FakeTwconnect(script) as fake:
            write_settings(tmp_path, {"AdminPort": str(fake.ports.admin), "Level1Port": str(fake.ports.level1)})
            proc = await asyncio.create_subprocess_exec(
                sys.executable, "-m", "tidewell", "--home", str(tmp_path), "--no-start", "--timeout", "10",
                "quote", "KRNX", "--count", "2", stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.PIPE,
                env=dict(os.environ, PYTHONPATH=str(os.path.dirname(os.path.dirname(tidewell.__file__)))))
            out, err = await asyncio.wait_for(proc.communicate(), 60)
            return proc.returncode, out.decode("latin-1"), err.decode("latin-1")
    code, out, err = asyncio.run(run())
    assert code == 0, err
    assert out.splitlines() == ["Symbol,Bid", "KRNX,1.5", "KRNX,1.75"]


def test_the_stream_and_its_records_as_an_asyncio_user_expects(tidewell_feed):
    async def run():
        client = tidewell.AsyncClient(ports=tidewell_feed.ports, start=False, timeout=20)
        await client.open()
        await client.watch("KRNX")
        record = None
        async for record in client.stream():  # no await first
            if isinstance(record, (tidewell.Update, tidewell.Summary)):
                break
        await client.close()
        return client, record
    client, record = asyncio.run(run())
    assert record.symbol == "KRNX" and record.received.tzinfo is not None
    assert abs(record.received - dt.datetime.now(dt.timezone.utc)) < dt.timedelta(minutes=5)
    for call in (client.open(), client.watch("KRNX"), client.history_daily("KRNX", count=1)):
        with pytest.raises(tidewell.ClientClosed, match="closed"):
            asyncio.run(call)
    with pytest.raises(tidewell.ClientClosed):
        client.stream()


def market_epoch(text, fold=0):
    """Seconds since the epoch of a market wall-clock time."""
    return dt.datetime.fromisoformat(text).replace(tzinfo=tidewell.market.market_zone(), fold=fold).timestamp()


@pytest.mark.parametrize("arrived, fold, line_time, expected", [
    # Around midnight: a time just before it arriving just after it is of
    # the day before; a time a little ahead of the arrival stays that day.
    ("2024-04-16 00:00:02", 0, "23:59:59.250000", "2024-04-15 23:59:59.250000-04:00"),
    ("2024-04-15 23:59:59", 0, "00:00:01", "2024-04-15 00:00:01-04:00"),
    ("2024-04-15 10:00:00", 0, "10:00:03", "2024-04-15 10:00:03-04:00"),
    ("2024-04-15 10:00:00", 0, "21:59:00", "2024-04-15 21:59:00-04:00"),
    ("2024-04-15 10:00:00", 0, "22:01:00", "2024-04-14 22:01:00-04:00"),
    # The autumn change: the repeated hour read nearest the arrival.
    ("2023-11-05 01:10:00", 0, "01:09:59", "2023-11-05 01:09:59-04:00"),
    ("2023-11-05 01:10:00", 1, "01:09:59", "2023-11-05 01:09:59-05:00"),
    ("2023-11-05 01:01:00", 1, "01:59:30", "2023-11-05 01:59:30-04:00"),
    ("2023-11-05 02:00:01", 0, "00:59:59", "2023-11-05 00:59:59-04:00"),
    # The spring change: the skipped hour read one hour later.
    ("2024-03-10 03:00:05", 0, "01:59:59", "2024-03-10 01:59:59-05:00"),
    ("2024-03-10 03:00:05", 0, "03:00:04", "2024-03-10 03:00:04-04:00"),
    ("2024-03-10 03:00:05", 0, "02:30:00", "2024-03-10 03:30:00-04:00"),
    ("2024-03-10 00:00:01", 0, "23:59:58", "2024-03-09 23:59:58-05:00"),
])
def test_live_times_are_aware_and_dated_by_their_arrival(arrived, fold, line_time, expected):
    Update = tidewell.records.record_class(tidewell.Update, ("Symbol", "Bid", "Bid Time"))
    record = Update(b"Q,KRNX,1.25," + line_time.encode(), None, market_epoch(arrived, fold))
    value, wanted = record.bid_time, dt.datetime.fromisoformat(expected)
    # The moment, and the market's wall clock and offset at that moment.
    assert value.astimezone(dt.timezone.utc) == wanted.astimezone(dt.timezone.utc)
    assert value.replace(tzinfo=None) == wanted.replace(tzinfo=None) and value.utcoffset() == wanted.utcoffset()
    assert value.tzinfo is tidewell.market.market_zone()
    assert record.as_dict()["Bid Time"] is not None and record.raw.endswith(line_time.encode())


def test_the_live_table_holds_aware_market_times(tidewell_client):
    tidewell_client.select_fields("Bid", "Bid Time", "Most Recent Trade Time")
    stream = tidewell_client.stream()
    tidewell_client.watch("KRNX")
    while not (isinstance(record := stream.get(20), (tidewell.Update, tidewell.Summary)) and record.symbol == "KRNX"
               and record.bid_time is not None):
        pass
    wait_for(lambda: "KRNX" in tidewell_client.table().index, 20, "the symbol's row")
    table = tidewell_client.table()
    bid_time = table.loc["KRNX", "bid_time"]
    assert str(table["bid_time"].dtype) == f"datetime64[ns, {tidewell.MARKET_TZ}]"
    assert bid_time.tzinfo is not None and abs(bid_time - record.bid_time) < dt.timedelta(hours=12)
    # One naming rule: the records' attribute names; the fields' own on request.
    assert list(table.columns) == ["bid", "bid_time", "most_recent_trade_time"] and table.index.name == "symbol"
    raw = tidewell_client.table(raw_names=True)
    assert list(raw.columns) == ["Bid", "Bid Time", "Most Recent Trade Time"] and raw.index.name == "Symbol"
    history = tidewell_client.history_bars("KRNX", 60, count=3)
    streamed = tidewell_client.bars("KRNX", 60, days=1)
    wait_for(lambda: streamed.watch.bars, 20, "a streamed bar")
    assert list(streamed.frame().columns) == [*history.columns, "kind"]


def test_a_slow_reader_of_the_default_stream_stays_within_about_a_second():
    stream = tidewell.Stream("queue", 100_000, max_age=1.0)
    base = time.monotonic() - 5.0
    for i in range(5000):
        stream.put("KRNX", i, stamp=base + i * 0.001)  # five seconds of records, none read
    waiting, _ = stream.lag()
    assert stream.dropped > 3000 and waiting <= 1001 and stream.get_nowait() >= 3999


def test_queued_runs_are_read_by_their_own_maker_through_drops_and_other_takers():
    async def run():
        stream = tidewell.Stream("queue", maxsize=6)
        stream.put_batch([1, 2, 3], 10.0, make=lambda x: ("a", x))
        stream.put_batch([4, 5], 11.0, make=lambda x: ("b", x))
        stream.put("KRNX", ("c", 6), stamp=12.0)
        got, taken = [], []
        async for item in stream:
            got.append(item)
            if item == ("a", 1):
                # While a record is out, three arrive: the two oldest queued go.
                stream.put_batch([7, 8, 9], 13.0, make=lambda x: ("d", x))
            elif item == ("b", 4):
                taken.append(stream.get_nowait())
            elif item == ("d", 9):
                stream.close()
        return got, taken, stream.dropped
    got, taken, dropped = asyncio.run(run())
    assert got == [("a", 1), ("b", 4), ("c", 6), ("d", 7), ("d", 8), ("d", 9)]
    assert taken == [("b", 5)] and dropped == 2

    aged = tidewell.Stream("queue", 100, max_age=1.0)
    now = time.monotonic()
    aged.put_batch([1, 2], now - 2.0, make=lambda x: ("a", x))
    aged.put_batch([3], now, make=lambda x: ("b", x))
    assert aged.dropped == 2 and aged.lag()[0] == 1 and aged.get_nowait() == ("b", 3)
    assert aged.lag() == (0, 0.0) and aged.get_nowait() is None


def records_until_test_end(symbols, reads, live_table, keep):
    """Sends the reads, one write each, to a client once it has watched the
    symbols; returns keep(record) of every record the stream gives before
    the "S,TEST END" line (records keep gives None for are left out) and the
    client's live table then."""
    async def script(reader, writer):
        while not (await reader.readline()).startswith(b"w" + symbols[-1].encode()):
            pass
        for data in reads:
            writer.write(data)
            await writer.drain()
        await reader.read()

    async def run():
        async with FakeTwconnect(script) as fake:
            client = client_for(fake, live_table=live_table)
            stream = client.stream()
            await client.watch(*symbols)
            got = []
            async for record in stream:
                if isinstance(record, tidewell.System) and record.kind == "TEST END":
                    break
                kept = keep(record)
                if kept is not None:
                    got.append(kept)
            table = client.table()
            await client.close()
            return got, table
    return asyncio.run(run())


@pytest.mark.parametrize("live_table", [True, False])
def test_reads_of_updates_alone_and_mixed_reads_keep_order_and_table(live_table):
    # One read of update and summary lines only, then one with other lines
    # among them; then the end line.
    reads = [b"Q,AAA,1.5,\r\nQ,BBB,2.5,\r\nQ,AAA,3.5,\r\nP,CCC,4.5\r\nQ,\r\n",
             b"Q,BBB,5.5,\r\nT,20240415 10:00:01\r\nn,ZZZ\r\nQ,CCC,6.5,\r\nQ,DDD,7.5,\r\n",
             b"S,TEST END\r\n"]

    def keep(record):
        if isinstance(record, tidewell.NotFound):
            return (type(record).__name__, record.symbol, None)
        if isinstance(record, (tidewell.Update, tidewell.Summary)):
            return (type(record).__name__, record.symbol, record.get("Most Recent Trade"))
        return None
    got, table = records_until_test_end(["AAA", "BBB", "CCC", "DDD"], reads, live_table, keep)
    assert got == [("Update", "AAA", 1.5), ("Update", "BBB", 2.5), ("Update", "AAA", 3.5), ("Summary", "CCC", 4.5),
                   ("Update", "", None), ("Update", "BBB", 5.5), ("NotFound", "ZZZ", None), ("Update", "CCC", 6.5),
                   ("Update", "DDD", 7.5)]
    if live_table:
        assert table["most_recent_trade"].to_dict() == {"AAA": 3.5, "BBB": 5.5, "CCC": 6.5, "DDD": 7.5}
    else:
        assert table.empty


@pytest.mark.parametrize("reads, lines", [
    ([b"Q,A,1\r\nQ,B,2\r\n"], [b"Q,A,1", b"Q,B,2"]),
    ([b"Q,A,1\nQ,B,2\n"], [b"Q,A,1", b"Q,B,2"]),
    # An LF without its CR among lines that end with CR LF.
    ([b"Q,A,1\r\nQ,B,2\nQ,C,3\r\n"], [b"Q,A,1", b"Q,B,2", b"Q,C,3"]),
    ([b"Q,A,1\r\nQ,B,2\r\nQ,C"], [b"Q,A,1", b"Q,B,2"]),
    # The CR and the LF of a line end in different reads, and a line cut
    # after its CR.
    ([b"Q,A,1\r", b"\nQ,B,2\r\n"], [b"Q,A,1", b"Q,B,2"]),
    ([b"Q,A,1\r\nQ,B", b",2\r", b"\nQ,C\n"], [b"Q,A,1", b"Q,B,2", b"Q,C"]),
    # A CR inside a line stays; of two CRs before an LF one is dropped.
    ([b"Q,A,1\rx\r\nQ,B,2\r\r\nQ,C\rQ,D\n"], [b"Q,A,1\rx", b"Q,B,2\r", b"Q,C\rQ,D"]),
    ([b"Q,A,1\r\n\r\n\nQ,B,2\r\n"], [b"Q,A,1", b"", b"", b"Q,B,2"]),
])
def test_lines_are_cut_at_each_lf_with_the_cr_before_it_dropped(reads, lines):
    # Reads given one by one to the connection's reader, as they arrive.
    from tidewell.connection import LineConnection

    async def run():
        conn = LineConnection("level1", 0)
        reader = asyncio.StreamReader()
        conn._reader = reader
        got = []
        for data in reads:
            reader.feed_data(data)
            got += await conn.read_lines()
        return got
    assert asyncio.run(run()) == lines


@pytest.mark.parametrize("live_table", [True, False])
@pytest.mark.parametrize("read, expected", [
    # An empty line, a line of one letter and a letter without its comma
    # among update lines: each read as alone.
    (b"Q,AAA,1.5,\r\n\r\nQ,BBB,2.5,\r\n", [("Update", b"Q,AAA,1.5,"), ("Update", b"Q,BBB,2.5,")]),
    (b"Q,AAA,1.5,\r\nQ\r\nP,BBB,2.5,\r\n", [("Update", b"Q,AAA,1.5,"), ("Update", b"Q"), ("Summary", b"P,BBB,2.5,")]),
    (b"Q,AAA,1.5,\r\nQX,BBB,9.5,\r\nP,BBB,2.5,\r\n",
     [("Update", b"Q,AAA,1.5,"), ("Update", b"QX,BBB,9.5,"), ("Summary", b"P,BBB,2.5,")]),
    (b"Q,AAA,1.5,\r\nR,BBB,,9.5\r\nQ,BBB,2.5,\r\n",
     [("Update", b"Q,AAA,1.5,"), ("Regional", b"R,BBB,,9.5"), ("Update", b"Q,BBB,2.5,")]),
    (b"P,AAA,1.5,\r\nQ,BBB,2.5,\n", [("Summary", b"P,AAA,1.5,"), ("Update", b"Q,BBB,2.5,")]),
])
def test_reads_with_lines_other_than_updates_keep_every_record_and_the_table(read, expected, live_table):
    got, table = records_until_test_end(
        ["AAA", "BBB"], [read + b"S,TEST END\r\n"], live_table,
        lambda record: None if isinstance(record, tidewell.System) else (type(record).__name__, record.raw))
    assert got == expected
    if live_table:
        assert table["most_recent_trade"].to_dict() == {"AAA": 1.5, "BBB": 2.5}
    else:
        assert table.empty


def test_status_and_headline_times_are_aware_datetimes(tidewell_client):
    status = tidewell_client.status()
    assert status.market.tzinfo is not None and status.market.strftime("%m-%d %H:%M") == "04-15 10:00"
    headlines = tidewell_client.headlines(count=3)
    assert headlines and all(h.time is not None and h.time.tzinfo is not None for h in headlines)


def test_full_book_and_orders_at_a_price_on_request(tidewell_client):
    client = tidewell_client
    stream = client.depth_stream(timeout=20)
    client.watch_depth("KRNX")
    wait_for(lambda: client.book("KRNX").bids(), what="the book")
    price = client.book("KRNX").bids()[0].price
    client.request_full_book("KRNX")
    client.request_orders_at("KRNX", "B", price)
    letters = set()
    while not {"6", "0"} <= letters:
        letters.add(stream.get().letter)


def test_market_summaries_and_gap_fill_in_bars(tidewell_client):
    rows = tidewell_client.market_summary("EDS", "1", "1", "20240412")
    assert rows[0][:4] == ["Symbol", "Exchange", "Type", "Date"] and len(rows) > 1
    assert all(len(r) == len(rows[0]) and r[3] == "20240412" for r in rows[1:])
    gap = tidewell.Gap("level1", symbols=("KRNX", "FLDS"),
                       market_last_seen=dt.datetime(2024, 4, 15, 9, 50, tzinfo=tidewell.market.market_zone()))
    filled = tidewell_client.fill_gap(gap, interval=60)
    assert list(filled) == ["KRNX", "FLDS"]
    for frame in filled.values():
        assert len(frame) >= 5 and frame.index[0] >= gap.market_last_seen
        assert list(frame.columns[:4]) == ["open", "high", "low", "close"]


def test_every_public_name_has_a_docstring_and_both_faces_agree():
    missing = []
    for name in tidewell.__all__:
        obj = getattr(tidewell, name)
        if inspect.isclass(obj) or inspect.isfunction(obj):
            if not obj.__doc__:
                missing.append(name)
            if inspect.isclass(obj):
                for member, value in vars(obj).items():
                    if not member.startswith("_") and (callable(value) or isinstance(value, property)) \
                            and not getattr(value, "__doc__", None):
                        missing.append(f"{name}.{member}")
    assert missing == []
    for name, method in inspect.getmembers(tidewell.AsyncClient, inspect.iscoroutinefunction):
        if name.startswith("_") or name in ("open", "close", "ensure_twconnect", "wait_twconnect"):
            continue
        blocking = getattr(tidewell.Client, name, None)
        assert blocking is not None, name
        want = [(p.name, p.default) for p in inspect.signature(method).parameters.values()]
        got = [(p.name, p.default) for p in inspect.signature(blocking).parameters.values()]
        assert got[:len(want)] == want, name


LONGEST = b"Q," + b"x" * (64 * 1024 - 2)  # exactly the longest line accepted


@pytest.mark.parametrize("reads, lines, refused", [
    # The longest line, its CR and LF in one read or split between two.
    ([LONGEST + b"\r\n"], [LONGEST], False),
    ([LONGEST + b"\r", b"\n"], [LONGEST], False),
    ([b"Q,A,1\r\n" + LONGEST + b"\r", b"\nQ,B,2\r\n"], [b"Q,A,1", LONGEST, b"Q,B,2"], False),
    ([b"Q,A,1\r\n" + LONGEST[:40000], LONGEST[40000:] + b"\r", b"\n"], [b"Q,A,1", LONGEST], False),
    # One byte more is refused, and the whole lines before it still count.
    ([b"Q,A,1\r\nQ,B,2\r\n" + LONGEST + b"y\r\n"], [b"Q,A,1", b"Q,B,2"], True),
    ([b"Q,A,1\r\n" + LONGEST + b"y\r"], [b"Q,A,1"], True),
    ([LONGEST + b"yz"], [], True),
])
def test_a_line_of_the_longest_length_is_taken_however_its_end_is_cut(reads, lines, refused):
    from tidewell.connection import LineConnection

    async def run():
        conn = LineConnection("level1", 0)
        reader = asyncio.StreamReader(limit=1 << 20)
        conn._reader = reader
        got = []
        try:
            for data in reads:
                reader.feed_data(data)
                got += await conn.read_lines()
            if refused:
                got += await conn.read_lines()
        except tidewell.ProtocolError as e:
            return got, e
        return got, None
    got, error = asyncio.run(run())
    assert got == lines
    assert (error is not None) == refused
    if refused:
        assert "longer than 65536 bytes" in str(error)


def test_records_errors_and_faces_read_as_python_users_expect(tidewell_client):
    Update = tidewell.records.record_class(tidewell.Update, ("Symbol", "Bid", "Bid Time", "Total Volume"))
    record = Update(b"Q,KRNX,1.25,10:00:01,300", None, market_epoch("2024-04-15 10:00:02"))
    assert repr(record) == ("Update(symbol='KRNX', bid=1.25, bid_time=datetime.datetime(2024, 4, 15, 10, 0, 1, "
                            "tzinfo=zoneinfo.ZoneInfo(key='America/New_York')), total_volume=300)")
    described = inspect.getdoc(Update)
    assert "bid_time: 'Bid Time', datetime" in described and "total_volume: 'Total Volume', int" in described
    assert "most_recent_trade_time" in inspect.getdoc(tidewell.Update)
    assert issubclass(tidewell.ConnectionLost, ConnectionError) and issubclass(tidewell.ForeignListener, OSError)
    options = list(inspect.signature(tidewell.AsyncClient).parameters)
    assert list(inspect.signature(tidewell.Client).parameters) == options and "timeout" in options
    for bad in ("yesterday", "15/04/2024"):
        with pytest.raises(tidewell.BadInput, match="YYYY-MM-DD"):
            tidewell_client.history_ticks("KRNX", start=bad)
    for doc in (tidewell.Client.history_bars, tidewell.Client.history_ticks, tidewell.Client.history_daily,
                tidewell.BarWatch.frame):
        assert "columns" in doc.__doc__ and "open" in doc.__doc__ or "last_size" in doc.__doc__


def test_depth_times_are_aware_and_its_stream_needs_no_await(tidewell_feed):
    async def run():
        client = tidewell.AsyncClient(ports=tidewell_feed.ports, start=False, timeout=20)
        await client.open()
        await client.watch_depth("FLDS")
        async for record in client.depth_stream():  # no await first
            if record.entry is not None and record.entry.time is not None:
                break
        await client.close()
        return record
    record = asyncio.run(run())
    when = record.entry.time
    assert isinstance(when, dt.datetime) and when.tzinfo is not None and when.date() == dt.date(2024, 4, 15)


def updates(symbol_prices):
    return b"".join(b"Q,%s,%s,\r\n" % (s.encode(), str(p).encode()) for s, p in symbol_prices)


@pytest.mark.parametrize("reads, expected", [
    # The symbols trade often: found from the newest line back.
    ([updates([("AAA", 1.5), ("BBB", 2.5), ("CCC", 3.5), ("DDD", 4.5)] * 50)],
     {"AAA": 1.5, "BBB": 2.5, "CCC": 3.5, "DDD": 4.5}),
    # One symbol's only line lies far back, behind many of the others.
    ([updates([("DDD", 9.5)]), updates([(s, i) for i in range(2000) for s in ("AAA", "BBB", "CCC")])],
     {"AAA": 1999, "BBB": 1999, "CCC": 1999, "DDD": 9.5}),
    # More lines than the table keeps unfolded, then a few more.
    ([updates([("DDD", 7.5)] + [("AAA", i) for i in range(60_000)]), updates([("BBB", 1.0), ("CCC", 2.0)]),
      updates([("AAA", 0.5)])],
     {"AAA": 0.5, "BBB": 1.0, "CCC": 2.0, "DDD": 7.5}),
])
def test_the_live_table_holds_each_symbols_newest_line_however_the_reads_come(reads, expected):
    got, table = records_until_test_end(["AAA", "BBB", "CCC", "DDD"], reads + [b"S,TEST END\r\n"], True,
                                        lambda r: None)
    assert table["most_recent_trade"].to_dict() == expected


@pytest.mark.parametrize("readings, offset, steady", [
    # (market seconds after 10:00:00, wall seconds) of each time line.
    ([(i, 100.0 + i) for i in range(10)], -100.0, True),                      # read at once
    ([(i, 100.0 + i) for i in range(5)] + [(i, 109.0) for i in range(5, 9)], -100.0, True),  # a backlog read late
    ([(0, 100.0 + i) for i in range(10)], -109.0, False),                     # a stopped market clock
    ([(i // 2, 100.0 + i) for i in range(16)], -108.0, False),                # a clock at half pace
    ([(i, 100.0 + i) for i in range(3)] + [(-3600, 103.0)], -100.0, True),    # too few to tell a jump yet
])
def test_the_market_clock_is_the_least_delayed_reading_of_a_steady_clock(readings, offset, steady):
    base = dt.datetime(2024, 4, 15, 10, tzinfo=tidewell.market.market_zone())
    clock = tidewell.market.MarketClock()
    assert clock.at(5.0) == 5.0  # no time line yet: the wall clock
    for market, wall in readings:
        clock.tell(base + dt.timedelta(seconds=market), wall)
    assert clock.offset == pytest.approx(base.timestamp() + offset) and clock.steady == steady
    clock.reset()
    assert clock.offset is None and clock.steady
