"""Print live quotes (the first README example)."""
import tidewell

with tidewell.Client() as client:
    client.watch("KRNX", "FLDS")
    for record in client.stream():
        if isinstance(record, (tidewell.Update, tidewell.Summary)):
            print(record.symbol, record.bid, record.ask, record.most_recent_trade)
