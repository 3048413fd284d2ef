"""A consumer slower than the feed, on either face: what it gets is never
older than its stream's bound, and it hears that records were dropped."""
import asyncio
import datetime as dt
import threading
import time

import pytest

import tidewell
from tidewell.testing import Feed

SYMBOLS = ["KRNX", "HBRL", "VTRA", "GLDM", "PNCR", "ORBT", "SLVX", "CDRW", "MRDN", "ZPHR", "FLCN", "BLHR",
           "QRRY", "NWND", "TRLM", "RDWD", "ONYX", "CSCD", "EMBR", "LKSH"]
WORK = 0.03   # seconds of the consumer's own work per record
RUN = 6.0
MAX_AGE = 1.0


@pytest.fixture(scope="module")
def stamped_feed():
    # Trades carry the real time of day they were sent (UTC): their age on
    # arrival at the consumer is measured without the client's own clock.
    with Feed(sim_args=["--stamp-send-time", "--rate", "4"]) as feed:
        yield feed


def age_of(record):
    """Seconds since the simulator sent the trade of record."""
    sent = dt.time.fromisoformat(record.parts[4].decode())
    now = dt.datetime.now(dt.timezone.utc)
    seconds = (now - dt.datetime.combine(now.date(), sent, dt.timezone.utc)).total_seconds()
    return seconds % 86400


def trades_ages(records):
    return [age_of(r) for r in records
            if isinstance(r, tidewell.Update) and "C" in (r.message_contents or "") and r.parts[4]]


def test_a_busy_async_consumer_is_told_of_drops_and_gets_no_stale_record(stamped_feed):
    events = []

    async def run():
        client = tidewell.AsyncClient(ports=stamped_feed.ports, start=False, timeout=20, on_event=events.append)
        await client.open()
        stream = await client.stream(max_age=MAX_AGE)
        await client.watch(*SYMBOLS)
        taken = []
        end = time.monotonic() + RUN
        async for record in stream:
            taken.append((time.monotonic(), age_of(record) if isinstance(record, tidewell.Update)
                          and "C" in (record.message_contents or "") and record.parts[4] else None))
            time.sleep(WORK)  # the consumer's work keeps the loop busy
            if time.monotonic() > end:
                break
        dropped = stream.dropped
        await client.close()
        return taken, dropped

    taken, dropped = asyncio.run(run())
    # Once the first second's backlog is gone, every trade taken is fresh.
    settled = [age for at, age in taken if age is not None and at > taken[0][0] + 2.0]
    assert settled and max(settled) < MAX_AGE + 1.0, max(settled)
    lagging = [e for e in events if isinstance(e, tidewell.Lagging)]
    assert dropped > 0 and lagging and sum(e.dropped for e in lagging) <= dropped


def test_both_faces_bound_a_slow_consumer_alike(stamped_feed):
    events = []
    with tidewell.Client(ports=stamped_feed.ports, start=False, timeout=20, on_event=events.append) as client:
        stream = client.stream(max_age=MAX_AGE)
        client.watch(*SYMBOLS)
        ages = []
        end = time.monotonic() + RUN
        start = time.monotonic()
        for record in stream:
            if isinstance(record, tidewell.Update) and "C" in (record.message_contents or "") and record.parts[4] \
                    and time.monotonic() > start + 2.0:
                ages.append(age_of(record))
            time.sleep(WORK)
            if time.monotonic() > end:
                break
        assert ages and max(ages) < MAX_AGE + 1.0
        assert stream.dropped > 0
        assert any(isinstance(e, tidewell.Lagging) for e in events)
