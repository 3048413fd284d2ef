"""tidewell: a client for the five local ports of twconnect.

    import tidewell
    with tidewell.Client() as client:
        client.watch("KRNX")
        for record in client.stream():
            print(record.symbol, record.as_dict())

`AsyncClient` is the same with `async with` / `await` / `async for`.
"""
from .admin import ClientStats, Status
from .bars import Bar, BarWatch
from .client import AsyncClient, Client, PortHealth, SyncBarWatch, SyncStream
from .depth import Book, DepthEntry, DepthRecord, Level
from . import market, records
from .errors import (BadInput, ClientClosed, ConnectionLost, ForeignListener, ProtocolError, ServerError,
                     TidewellError, Timeout)
from .events import (Disconnected, Event, FeedState, Gap, HandlerError, Lagging, Reconnected, Retrying, Silent, Stream,
                     StreamClosed, SymbolStale)
from .lookup import Headline
from .market import MARKET_TZ
from .records import (ErrorLine, Fundamental, News, NotFound, Record, Regional, Summary, System, TimeStamp,
                      TradeCorrection, Update)
from .settings import PRODUCT_ID, PROTOCOL, Ports, read_ports

__version__ = "1.0.0"

__all__ = [
    "Bar", "BarWatch", "SyncBarWatch", "Book", "DepthEntry", "DepthRecord", "Level", "AsyncClient", "Client", "PortHealth", "SyncStream", "Status", "ClientStats", "BadInput", "ConnectionLost",
    "ProtocolError", "ServerError", "TidewellError", "Timeout", "ClientClosed", "ForeignListener", "Disconnected",
    "Event", "FeedState", "Gap", "HandlerError", "Lagging", "Reconnected", "Retrying", "Silent", "Stream", "StreamClosed", "SymbolStale", "MARKET_TZ", "Headline",
    "ErrorLine", "Fundamental", "News", "NotFound", "Record", "Regional", "Summary", "System", "TimeStamp",
    "TradeCorrection", "Update", "PRODUCT_ID", "PROTOCOL", "Ports", "read_ports", "market", "records",
]
