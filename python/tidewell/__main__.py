"""The command line: python3 -m tidewell quote|history|news|chain|depth|status."""
from __future__ import annotations

import argparse
import asyncio
import json
import shutil
import sys
from typing import Any, Sequence

from .client import AsyncClient
from .errors import TidewellError, check_symbol
from .events import Disconnected, Event, Policy, Reconnected, Retrying
from .records import NotFound, Summary, Update


class Failed(Exception):
    """A command that ends without what it was asked for: its message goes
    to stderr and the status is 1."""


def _tell(event: Event) -> None:
    """Connection trouble goes to stderr as it happens."""
    if isinstance(event, Retrying):
        print(f"tidewell: {event.port} port keeps failing ({event.reason}); trying again in {event.seconds:g} s",
              file=sys.stderr, flush=True)
    elif isinstance(event, Disconnected):
        print(f"tidewell: {event.port} port lost ({event.reason}); reconnecting", file=sys.stderr, flush=True)
    elif isinstance(event, Reconnected):
        print(f"tidewell: {event.port} port connected again", file=sys.stderr, flush=True)


def _client(args: argparse.Namespace) -> AsyncClient:
    return AsyncClient(home=args.home, start=not args.no_start, timeout=args.timeout, on_event=_tell)


def _bar(done: int, width: int = 30) -> None:
    megabytes = done / 1e6
    filled = min(width, int(megabytes) % (width + 1))
    sys.stderr.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {megabytes:8.1f} MB")
    sys.stderr.flush()


async def quote(args: argparse.Namespace) -> None:
    live = sys.stdout.isatty()
    policy: Policy = "latest" if live else "queue"
    symbols = [check_symbol(s) for s in args.symbols]
    watched = set(symbols)
    unknown: list[str] = []
    async with _client(args) as client:
        stream = await client.stream(policy, max_age=None)
        await client.watch(*symbols)
        shown = 0
        names: Sequence[str] = ()
        # With a count the command must end: each record is waited for at
        # most the time-out.
        wait = args.timeout if args.count is not None else None
        while args.count is None or shown < args.count:
            try:
                record = await stream.get(wait)
            except asyncio.TimeoutError:
                raise Failed(f"no update of {', '.join(sorted(watched))} within {wait:g} s") from None
            if isinstance(record, NotFound) and record.symbol in watched:
                watched.discard(record.symbol)
                unknown.append(record.symbol)
                print(f"tidewell: symbol {record.symbol} not found", file=sys.stderr, flush=True)
                if not watched:
                    break
                continue
            # Only updates of the symbols asked for count: a line of another
            # symbol, or one that is no update, is not shown.
            if not isinstance(record, (Update, Summary)) or record.symbol not in watched:
                continue
            shown += 1
            if live:
                width = shutil.get_terminal_size().columns
                text = client.table().to_string(max_cols=max(3, width // 12))
                sys.stdout.write("\x1b[H\x1b[2J" + text + "\n")
                sys.stdout.flush()
            else:
                if type(record).names != names:
                    names = type(record).names
                    print(",".join(names), flush=True)
                print(",".join("" if v is None else str(v) for v in record.as_dict().values()), flush=True)
    if unknown:
        raise Failed()  # each was told as it was found unknown


async def history(args: argparse.Namespace) -> None:
    progress = _bar if sys.stderr.isatty() else None
    async with _client(args) as client:
        if args.interval:
            frame = await client.history_bars(args.symbol, args.interval, args.count, args.days, args.start,
                                              args.end, tz=args.tz, progress=progress)
        elif args.ticks:
            frame = await client.history_ticks(args.symbol, args.count, args.days, args.start, args.end,
                                               tz=args.tz, progress=progress)
        else:
            frame = await client.history_daily(args.symbol, args.count, args.days, args.start, args.end,
                                               tz=args.tz, progress=progress)
    if progress is not None:
        sys.stderr.write("\n")
    if frame.empty:
        raise Failed(f"no history of {args.symbol} in that span (an unknown symbol has none)")
    if args.json:
        # Times keep their market-time offset (pandas' own JSON would turn
        # them into UTC).
        out = frame.reset_index()
        out["time"] = [t.isoformat() for t in out["time"]]
        text = out.to_json(orient="records", lines=True).strip()
        if text:
            sys.stdout.write(text + "\n")
    else:
        frame.to_csv(sys.stdout)


async def news(args: argparse.Namespace) -> None:
    async with _client(args) as client:
        found = await client.headlines(args.symbols, count=args.count)
        if not found and args.symbols:
            raise Failed(f"no headlines of {', '.join(args.symbols)}")
        for h in found:
            print(f"{h.timestamp} {h.source} {h.story_id} {':'.join(h.symbols)} {h.text}")
            if args.stories:
                print(await client.story(h.story_id))


async def chain(args: argparse.Namespace) -> None:
    async with _client(args) as client:
        symbols = await client.chain(args.symbol, args.kind, near_months=args.months)
        if not symbols:
            raise Failed(f"no {args.kind} chain of {args.symbol} (an unknown symbol has none)")
        for symbol in symbols:
            print(symbol)


async def depth(args: argparse.Namespace) -> None:
    symbol = check_symbol(args.symbol)
    async with _client(args) as client:
        stream = await client.depth_stream()
        await client.watch_depth(symbol, kind=args.kind)
        shown = 0
        header = False
        wait = args.timeout if args.count is not None else None
        while args.count is None or shown < args.count:
            try:
                record = await stream.get(wait)
            except asyncio.TimeoutError:
                raise Failed(f"no depth of {symbol} within {wait:g} s") from None
            if record.symbol != symbol:
                continue
            book = client.book(symbol)
            if record.letter == "q" or not book.found:
                raise Failed(f"symbol {symbol} not found")
            shown += 1
            if sys.stdout.isatty():
                sys.stdout.write("\x1b[H\x1b[2J" + book.frame().to_string(index=False) + "\n")
                sys.stdout.flush()
            else:
                if not header:
                    header = True
                    print("symbol,bid,bid_size,ask,ask_size,bid_levels,ask_levels", flush=True)
                bids, asks = book.bids(), book.asks()
                best_bid = f"{bids[0].price},{bids[0].size}" if bids else ","
                best_ask = f"{asks[0].price},{asks[0].size}" if asks else ","
                print(f"{symbol},{best_bid},{best_ask},{len(bids)},{len(asks)}", flush=True)


async def status(args: argparse.Namespace) -> None:
    async with _client(args) as client:
        shown = 0
        while True:
            s = await client.admin.next_status(args.timeout) if shown else await client.status()
            fields = {k: v for k, v in s.__dict__.items() if k not in ("raw", "received")}
            print(json.dumps(fields) if args.json else "  ".join(f"{k}={v}" for k, v in fields.items()),
                  flush=True)
            shown += 1
            if not args.follow:
                break


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="python3 -m tidewell", description="Tidewell market data from twconnect")
    p.add_argument("--home", help="the Tidewell folder whose settings name the ports (default: TIDEWELL_HOME)")
    p.add_argument("--no-start", action="store_true", help="do not start twconnect when it is not running")
    p.add_argument("--timeout", type=float, default=30.0, help="seconds to wait for any answer (default 30)")
    sub = p.add_subparsers(dest="command", required=True)
    q = sub.add_parser("quote", help="live quotes: a table in a terminal, a CSV line per update otherwise")
    q.add_argument("symbols", nargs="+")
    q.add_argument("--count", type=int, help="stop after this many updates")
    h = sub.add_parser("history", help="history as CSV (or JSON lines)")
    h.add_argument("symbol")
    h.add_argument("--interval", type=int, help="bars of this many seconds (default: daily bars)")
    h.add_argument("--ticks", action="store_true", help="ticks instead of bars")
    h.add_argument("--days", type=int)
    h.add_argument("--count", type=int)
    h.add_argument("--start", help="YYYY-MM-DD[ HH:MM:SS], market time")
    h.add_argument("--end", help="YYYY-MM-DD[ HH:MM:SS], market time")
    h.add_argument("--tz", help="convert times to this zone (default: market time)")
    h.add_argument("--json", action="store_true", help="JSON lines instead of CSV")
    n = sub.add_parser("news", help="news headlines")
    n.add_argument("symbols", nargs="*")
    n.add_argument("--count", type=int, default=20)
    n.add_argument("--stories", action="store_true", help="print each story too")
    c = sub.add_parser("chain", help="an option chain")
    c.add_argument("symbol")
    c.add_argument("--kind", default="equity", choices=["equity", "future", "future_spread", "future_option"])
    c.add_argument("--months", type=int, default=1, help="near months")
    d = sub.add_parser("depth", help="a symbol's book")
    d.add_argument("symbol")
    d.add_argument("--kind", default="orders", choices=["orders", "levels"])
    d.add_argument("--count", type=int, help="stop after this many depth lines")
    s = sub.add_parser("status", help="twconnect's status line")
    s.add_argument("--follow", action="store_true", help="print every status line (one a second)")
    s.add_argument("--json", action="store_true")
    return p


def main(argv: Sequence[str] | None = None) -> int:
    args = parser().parse_args(argv)
    commands: dict[str, Any] = {"quote": quote, "history": history, "news": news, "chain": chain, "depth": depth,
                                "status": status}
    if args.command == "history" and args.count is None and args.days is None and not (args.start or args.end):
        args.count = 100
    try:
        asyncio.run(commands[args.command](args))
    except (TidewellError, ValueError, Failed) as e:
        if str(e):
            print(f"tidewell: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130
    except BrokenPipeError:
        return 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
