"""pytest fixtures of the test kit (tidewell.testing): enable with
`pytest_plugins = ["tidewell.pytest_plugin"]` in a conftest.py.

tidewell_feed: the simulator and twconnect, started once per test module.
tidewell_client: a blocking Client connected to that feed.
"""
from __future__ import annotations

from typing import Iterator

import pytest

from .client import Client
from .testing import Feed


@pytest.fixture(scope="module")
def tidewell_feed() -> Iterator[Feed]:
    with Feed() as feed:
        yield feed


@pytest.fixture()
def tidewell_client(tidewell_feed: Feed) -> Iterator[Client]:
    with Client(ports=tidewell_feed.ports, start=False, timeout=20.0) as client:
        yield client
