"""The client against the real twconnect and the simulated vendor."""
import asyncio
import datetime as dt
import socket

import pandas as pd
import pytest

import tidewell
from tidewell.testing import Feed
from waiting import wait_for


def next_of(stream, kind, symbol=None, limit=500):
    for _ in range(limit):
        record = stream.get(20)
        if isinstance(record, kind) and (symbol is None or record.symbol == symbol):
            return record
    raise AssertionError(f"no {kind.__name__} record")


def test_status_names_its_fields_and_client_stats_list_this_client(tidewell_client):
    status = tidewell_client.status()
    assert status.connected and status.status == "Connected"
    assert status.version == "6.2.4.2" and status.login_id == "demo"
    assert status.max_symbols == 5000 and isinstance(status.local_total_kb, float)
    stats = tidewell_client.client_stats()
    assert any(s.port == "admin" and s.name == "tidewell-python" for s in stats)


def test_level1_records_are_typed_by_the_field_list_in_force(tidewell_client):
    stream = tidewell_client.stream()
    tidewell_client.watch("KRNX")
    fundamental = next_of(stream, tidewell.Fundamental, "KRNX")
    assert fundamental.company_name == "Kernex Systems Inc"
    assert isinstance(fundamental.pay_date, dt.date) and isinstance(fundamental.f52_week_high, float)
    assert isinstance(fundamental.average_volume, int)
    summary = next_of(stream, tidewell.Summary, "KRNX")
    assert isinstance(summary.most_recent_trade, float) and isinstance(summary.total_volume, int)
    assert summary.raw.startswith(b"P,KRNX,")
    # Live times are aware market datetimes dated by the market's clock
    # (the simulated market's date, not the machine's).
    traded = summary.most_recent_trade_time
    assert isinstance(traded, dt.datetime) and traded.tzinfo is not None
    assert traded.date() == dt.date(2024, 4, 15)
    assert traded.strftime("%H:%M:%S").encode() in summary.raw
    assert summary.as_dict()["Bid"] == summary.bid

    assert tidewell_client.select_fields("Bid", " Ask", "Bid Time") == ("Symbol", "Bid", "Ask", "Bid Time")
    # Updates read before the answer wait in the first stream, typed by the
    # list then in force; a stream opened now has only those read after it.
    update = next_of(tidewell_client.stream(), tidewell.Update, "KRNX")
    assert type(update).names == ("Symbol", "Bid", "Ask", "Bid Time")
    assert isinstance(update.bid, float) and isinstance(update.bid_time, dt.datetime)
    assert update.bid_time.tzinfo is not None
    with pytest.raises(tidewell.ServerError) as refused:
        tidewell_client.select_fields("Bid", "bid")
    assert refused.value.text == "bid is not a valid fieldset field." and refused.value.port == "level1"
    assert tidewell_client.field_names() == ("Symbol", "Bid", "Ask", "Bid Time")
    assert "Most Recent Trade" in tidewell_client.all_field_names()
    assert tidewell_client.fundamental_field_names()[:2] == ("Symbol", "Exchange ID")


def test_live_table_regionals_unknown_symbols_and_unwatch(tidewell_client):
    stream = tidewell_client.stream()
    tidewell_client.watch("KRNX", "FLDS")
    wait_for(lambda: len(tidewell_client.table()) == 2, what="two rows")
    table = tidewell_client.table()
    assert set(table.index) == {"KRNX", "FLDS"} and table["bid"].dtype == float
    tidewell_client.watch_regional("KRNX")
    regional = next_of(stream, tidewell.Regional, "KRNX")
    assert isinstance(regional.bid, float) and isinstance(regional.market_center, int)
    tidewell_client.watch("NOSUCH")
    assert next_of(stream, tidewell.NotFound).symbol == "NOSUCH"
    assert set(tidewell_client.watches()) == {"KRNX", "FLDS"}
    tidewell_client.unwatch("FLDS")
    assert "FLDS" not in tidewell_client.table().index
    tidewell_client.unwatch_all()
    assert tidewell_client.watches() == ()


def test_timestamps_switch_and_time_records(tidewell_client):
    stream = tidewell_client.stream()
    stamp = next_of(stream, tidewell.TimeStamp)
    assert stamp.time.date() == dt.date(2024, 4, 15)
    tidewell_client.set_timestamps(False)
    tidewell_client.set_news(True)
    tidewell_client.set_news(False)
    tidewell_client.set_timestamps(True)
    assert next_of(stream, tidewell.TimeStamp).time >= stamp.time


def test_each_back_pressure_choice_counts_what_it_dropped(tidewell_client):
    queued = tidewell_client.stream("queue", maxsize=3)
    latest = tidewell_client.stream("latest")
    tidewell_client.watch("KRNX")
    wait_for(lambda: queued.dropped > 0, what="a full queue dropping")
    assert queued.lag()[0] == 3 and queued.lag()[1] > 0
    # one pending record per symbol (and one for the time lines)
    wait_for(lambda: latest.dropped > 0, what="a replaced record")
    assert latest.lag()[0] <= 3
    symbols = set()
    while latest.lag()[0]:
        symbols.add(latest.get(1).symbol)
    assert "KRNX" in symbols


def test_a_raising_handler_reaches_the_error_callback_and_the_stream_goes_on(tidewell_feed):
    errors = []
    with tidewell.Client(ports=tidewell_feed.ports, start=False, on_error=errors.append) as client:
        stream = client.stream()

        def handler(record):
            if isinstance(record, tidewell.Update):
                raise RuntimeError("handler fault")
        client.on_record(handler)
        client.watch("KRNX")
        wait_for(lambda: len(errors) >= 2, what="two handler errors")
        assert isinstance(errors[0], RuntimeError)
        next_of(stream, tidewell.Update, "KRNX")
        events = client.events(5)
        assert any(isinstance(e, tidewell.HandlerError) for e in [events.get(5) for _ in range(2)])


def raw_reply(port, request):
    with socket.create_connection(("127.0.0.1", port), timeout=20) as s:
        s.sendall(b"S,SET PROTOCOL,6.2\r\n" + request.encode() + b"\r\n")
        data = b""
        while b"!ENDMSG!" not in data:
            chunk = s.recv(65536)
            assert chunk
            data += chunk
    return [l for l in data.decode().split("\r\n") if l.startswith("LH,")]


def test_history_frames_match_the_lookup_reply_column_by_column(tidewell_client, tidewell_feed):
    daily = tidewell_client.history_daily("KRNX", count=30)
    lines = raw_reply(tidewell_feed.ports.lookup, "HDX,KRNX,30,0")
    assert len(daily) == len(lines) == 30
    assert str(daily.index.tz) == tidewell.MARKET_TZ and daily.index.is_monotonic_increasing
    assert list(daily.dtypes) == ["float64"] * 4 + ["int64"] * 2
    by_date = {l.split(",")[1]: l.split(",") for l in lines}
    for when, row in daily.iloc[:-1].iterrows():  # the market day itself still changes
        f = by_date[when.strftime("%Y-%m-%d")]
        assert (row.high, row.low, row.open, row.close) == tuple(float(x) for x in f[2:6])
        assert row.total_volume == int(f[6])

    # a closed stretch of the past, so both replies hold the same ticks
    ticks = tidewell_client.history_ticks("KRNX", start="2024-04-15 09:50:00", end="2024-04-15 09:51:00", tz="UTC")
    tick_lines = raw_reply(tidewell_feed.ports.lookup, "HTT,KRNX,20240415 095000,20240415 095100,,,,0")
    assert len(ticks) == len(tick_lines) > 10 and str(ticks.index.tz) == "UTC"
    first = min(tick_lines, key=lambda l: l.split(",")[1]).split(",")
    assert ticks.index[0] == pd.Timestamp(first[1], tz=tidewell.MARKET_TZ)
    assert ticks["last"].iloc[0] == float(first[2]) and ticks["conditions"].iloc[0] == first[10]

    bars = tidewell_client.history_bars("KRNX", 60, count=10)
    assert len(bars) == 10 and (bars.high >= bars.low).all() and bars.volume.dtype == "int64"
    ranged = tidewell_client.history_bars("KRNX", 300, start=dt.datetime(2024, 4, 15, 9, 30),
                                          end=dt.datetime(2024, 4, 15, 10, 0))
    assert ranged.index.min() >= pd.Timestamp("2024-04-15 09:30", tz=tidewell.MARKET_TZ)
    assert len(tidewell_client.history_weekly("KRNX", 4)) == 4
    assert len(tidewell_client.history_monthly("KRNX", 3)) == 3


def test_history_no_data_errors_progress_and_concurrency(tidewell_feed):
    async def run():
        async with tidewell.AsyncClient(ports=tidewell_feed.ports, start=False) as client:
            empty = await client.history_ticks("NOSUCH", count=10)
            assert empty.empty and list(empty.columns)[:2] == ["last", "last_size"]
            with pytest.raises(ValueError):  # no calendar day: refused before sending
                await client.history_daily("KRNX", start="2024-02-30")
            with pytest.raises(ValueError):
                await client.history_ticks("KRNX")
            with pytest.raises(tidewell.ServerError) as refused:
                await client.history_ticks("lower", count=1)
            assert refused.value.text == "Invalid symbol."
            seen = []
            results = await asyncio.gather(
                client.history_ticks("KRNX", days=1, progress=seen.append),
                client.history_bars("FLDS", 60, days=2),
                client.history_daily("GLCS", count=100))
            assert all(len(r) > 0 for r in results)
            assert seen and seen == sorted(seen)
    asyncio.run(run())


def test_news_chains_search_and_reference_tables(tidewell_client):
    headlines = tidewell_client.headlines(count=5)
    assert headlines and all(h.story_id for h in headlines)
    story = tidewell_client.story(headlines[0].story_id)
    assert story.strip()
    counts = tidewell_client.story_counts(["FLDS"])
    assert "FLDS" in counts
    chain = tidewell_client.chain("KRNX")
    assert chain and all(s.startswith("KRNX") for s in chain)
    found = tidewell_client.search("KRNX")
    assert "KRNX" in set(found.symbol)
    markets = tidewell_client.listed_markets()
    assert markets.loc[2, "name"] == "MSM"
    assert "EQUITY" in set(tidewell_client.security_types().name)
    assert "REGULAR" in set(tidewell_client.trade_conditions().name)
    assert tidewell_client.news_config()


@pytest.mark.parametrize("symbol", ["A,B", "A\nwB", "A\rB", "", "A\x00"])
def test_texts_that_could_split_a_request_are_refused_before_sending(tidewell_client, symbol):
    with pytest.raises(tidewell.BadInput):
        tidewell_client.watch(symbol)
    with pytest.raises(tidewell.BadInput):
        tidewell_client.history_ticks(symbol, count=1)
    assert symbol not in tidewell_client.aio.level1.watches


def test_blocking_face_works_inside_a_running_event_loop(tidewell_feed):
    async def caller():
        # a notebook's situation: a loop is running in this thread
        with tidewell.Client(ports=tidewell_feed.ports, start=False) as client:
            return client.status().connected
    assert asyncio.run(caller())


def test_ports_come_from_the_settings_store_read_only(tidewell_feed, monkeypatch):
    store = tidewell_feed.home / "registry.db"
    before = store.stat().st_mtime_ns
    monkeypatch.setenv("TIDEWELL_HOME", str(tidewell_feed.home))
    assert tidewell.read_ports() == tidewell_feed.ports
    assert store.stat().st_mtime_ns == before
    with tidewell.Client(start=False) as client:
        assert client.status().connected


def test_depth_books_keep_orders_market_makers_and_levels_in_price_order(tidewell_client):
    depth = tidewell_client.depth_stream()
    tidewell_client.watch_depth("FLDS")
    record = depth.get(20)
    assert record.symbol == "FLDS" and record.entry is not None
    book = wait_for(lambda: (lambda b: b if b.bids() and b.asks() else None)(tidewell_client.book("FLDS")),
                    what="both sides of the book")
    bids, asks = book.bids(), book.asks()
    assert [l.price for l in bids] == sorted((l.price for l in bids), reverse=True)
    assert [l.price for l in asks] == sorted(l.price for l in asks)
    assert bids[0].price < asks[0].price or bids[0].price <= asks[0].price
    assert book.market_makers() and book.orders_at("B", bids[0].price)
    frame = book.frame()
    assert list(frame.columns) == ["side", "price", "size", "orders"] and frame["size"].dtype == "int64"
    assert frame.loc[frame.side == "B", "price"].is_monotonic_decreasing
    tidewell_client.unwatch_depth("FLDS")


def test_streaming_bars_backfill_then_grow(tidewell_client):
    watch = tidewell_client.bars("KRNX", 60, start=dt.datetime(2024, 4, 15, 9, 30))
    first = watch.get(30)
    assert first.kind == "H" and first.symbol == "KRNX" and first.high >= first.low
    history = [first] + [watch.get(30) for _ in range(10)]
    assert [b.time for b in history] == sorted(b.time for b in history)
    frame = watch.frame()
    assert len(frame) >= 11 and frame.index.is_monotonic_increasing and str(frame.index.tz) == tidewell.MARKET_TZ
    tidewell_client.unwatch_bars(watch)
    with pytest.raises(tidewell.ServerError, match="INVALID PARAMETERS"):
        tidewell_client.bars("KRNX", 301).get(20)  # 301 s is no bar size


def test_history_parsed_in_blocks_while_it_arrives_equals_the_whole(tidewell_client):
    whole = tidewell_client.history_ticks("KRNX", start="2024-04-15 09:00:00", end="2024-04-15 09:30:00")
    tidewell_client.aio.lookup.block_size = 5000  # many blocks, cut anywhere between lines
    blocks = tidewell_client.history_ticks("KRNX", start="2024-04-15 09:00:00", end="2024-04-15 09:30:00")
    assert len(whole) > 100
    pd.testing.assert_frame_equal(whole, blocks)
    # A count comes newest-first: its blocks still make one oldest-first frame.
    # The feed is live: the pair is asked again until no tick came between
    # the two requests (a new tick moves the window of the newest 2000).
    for _ in range(20):
        tidewell_client.aio.lookup.block_size = 1 << 20
        whole = tidewell_client.history_ticks("KRNX", count=2000)
        tidewell_client.aio.lookup.block_size = 5000
        blocks = tidewell_client.history_ticks("KRNX", count=2000)
        if whole.index[-1] == blocks.index[-1]:
            break
    assert len(whole) > 100 and whole.index.is_monotonic_increasing
    pd.testing.assert_frame_equal(whole, blocks)
    with pytest.raises(tidewell.ServerError):
        tidewell_client.history_ticks("lower", count=1)
