"""One time for one bar and one trade, whichever port it comes from: history
and streaming bars, live and history ticks, on a simulated market whose
date is not the machine's."""
import datetime as dt

import pytest

import tidewell
from waiting import wait_for

BAR_COLUMNS = [("open", "open"), ("high", "high"), ("low", "low"), ("close", "close"),
               ("volume", "volume"), ("total_volume", "total_volume"), ("trades", "trades")]


@pytest.mark.parametrize("interval", [60, 300])
def test_history_and_streaming_bars_agree_on_every_shared_bar(tidewell_client, interval):
    client = tidewell_client
    history = client.history_bars("KRNX", interval, days=1)
    watch = client.bars("KRNX", interval, days=1)
    newest = history.index[-1]
    wait_for(lambda: any(b.time >= newest for b in watch.watch.bars), 30, "the streamed history up to now")
    streamed = watch.frame()
    # The same days: today's first bar begins both.
    assert streamed.index[0] == history.index[0]
    assert history.index[0].date() == dt.date(2024, 4, 15)
    # The newest bar may still be forming between the two requests.
    shared = history.index.intersection(streamed.index)[:-1]
    assert len(shared) >= len(history) - 2 and len(shared) > 5
    for ours, theirs in BAR_COLUMNS:
        mismatched = history.loc[shared, ours].compare(streamed.loc[shared, theirs].rename(ours))
        assert mismatched.empty, (ours, mismatched.head())
    # Labelled by the interval's end: every seconds bar falls on a boundary.
    assert all(t.timestamp() % interval == 0 for t in history.index)
    client.unwatch_bars(watch)


def test_a_trade_has_the_same_time_live_and_in_history(tidewell_client):
    client = tidewell_client
    client.select_fields("Most Recent Trade", "Most Recent Trade Size", "Most Recent Trade Time",
                         "Most Recent Trade Date", "Message Contents")
    stream = client.stream()
    client.watch("KRNX")
    while True:
        record = stream.get(20)
        if isinstance(record, tidewell.Update) and record.symbol == "KRNX" and "C" in (record.message_contents or ""):
            break
    when = record.most_recent_trade_time
    assert when.date() == record.most_recent_trade_date == dt.date(2024, 4, 15)
    assert when.utcoffset() == dt.timedelta(hours=-4)  # daylight time on that date
    ticks = client.history_ticks("KRNX", start=when - dt.timedelta(seconds=1), end=when + dt.timedelta(seconds=1))
    same = ticks[ticks.index == when]
    assert len(same) >= 1 and record.most_recent_trade in list(same["last"])
    wait_for(lambda: "KRNX" in client.table().index, 20, "the symbol's row")
    in_table = client.table().loc["KRNX", "most_recent_trade_time"]
    assert in_table.date() == dt.date(2024, 4, 15) and in_table.utcoffset() == dt.timedelta(hours=-4)
    client.unwatch("KRNX")
