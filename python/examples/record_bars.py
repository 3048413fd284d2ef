"""Record one-minute bars to CSV, each minute once (the third README example)."""
import tidewell

with tidewell.Client() as client:
    watch = client.bars("KRNX", 60, days=1)
    with open("KRNX-1min.csv", "w") as out:
        out.write("time,open,high,low,close,volume\n")
        last = None                 # the newest bar; a later one of its minute replaces it
        for bar in watch:
            if last is not None and bar.time != last.time:   # last's minute is over
                out.write(f"{last.time},{last.open},{last.high},{last.low},{last.close},{last.volume}\n")
                out.flush()
            last = bar
