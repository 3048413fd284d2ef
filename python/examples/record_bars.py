"""Record one-minute bars to CSV as they complete (the third README example)."""
import tidewell

with tidewell.Client() as client:
    watch = client.bars("KRNX", 60, days=1)
    with open("KRNX-1min.csv", "w") as out:
        out.write("time,open,high,low,close,volume\n")
        for bar in watch:
            if bar.kind in ("H", "C"):      # history and completed bars
                out.write(f"{bar.time},{bar.open},{bar.high},{bar.low},{bar.close},{bar.volume}\n")
                out.flush()
