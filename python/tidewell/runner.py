"""The event loop the blocking face runs on: one loop on a thread of its
own, shared by every blocking client of the process. A caller's own loop
(a notebook's, an application's) is never touched, so blocking calls work
inside one without patching it.
"""
from __future__ import annotations

import asyncio
import concurrent.futures
import threading
from typing import Any, Coroutine, TypeVar

T = TypeVar("T")

_lock = threading.Lock()
_loop: asyncio.AbstractEventLoop | None = None


def loop() -> asyncio.AbstractEventLoop:
    """The shared background loop, started on first use."""
    global _loop
    with _lock:
        if _loop is None or _loop.is_closed():
            new_loop = asyncio.new_event_loop()
            ready = threading.Event()

            def run() -> None:
                asyncio.set_event_loop(new_loop)
                new_loop.call_soon(ready.set)
                new_loop.run_forever()

            threading.Thread(target=run, name="tidewell-loop", daemon=True).start()
            ready.wait()
            _loop = new_loop
        return _loop


def run(coro: Coroutine[Any, Any, T], timeout: float | None = None) -> T:
    """Runs coro on the background loop and waits for its result.

    Called from the background loop itself (a handler calling back into a
    blocking client) it would wait for itself forever, so that is refused.
    """
    target = loop()
    try:
        if asyncio.get_running_loop() is target:
            coro.close()
            raise RuntimeError("a blocking tidewell call was made on the client's own loop; use the async client there")
    except RuntimeError as e:
        if "blocking tidewell call" in str(e):
            raise
    future: concurrent.futures.Future[T] = asyncio.run_coroutine_threadsafe(coro, target)
    try:
        return future.result(timeout)
    except concurrent.futures.TimeoutError:
        future.cancel()
        raise
    except KeyboardInterrupt:
        future.cancel()
        raise
