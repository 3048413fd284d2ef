"""A year of daily bars into a DataFrame and a plot-ready series (the second README example)."""
import tidewell

with tidewell.Client() as client:
    bars = client.history_daily("KRNX", count=252)
close = bars["close"]                      # indexed by market time
print(bars.tail())
print(close.pct_change().rolling(20).std().tail())   # close.plot() with matplotlib
