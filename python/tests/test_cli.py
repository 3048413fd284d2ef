"""The command line and the start of twconnect, as a user runs them."""
import io
import json
import os
import signal
import subprocess
import sys
from pathlib import Path

import pandas as pd
import pytest

import tidewell
from tidewell.testing import find_program

PACKAGE = str(Path(__file__).resolve().parents[1])


def cli(feed, *args):
    env = dict(os.environ, TIDEWELL_HOME=str(feed.home), PYTHONPATH=PACKAGE)
    done = subprocess.run([sys.executable, "-m", "tidewell", "--no-start", "--timeout", "60", *args], env=env,
                          capture_output=True, text=True, timeout=150)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_quote_prints_a_csv_line_per_update_when_not_a_terminal(tidewell_feed):
    lines = cli(tidewell_feed, "quote", "KRNX", "FLDS", "--count", "4").splitlines()
    assert lines[0].startswith("Symbol,Most Recent Trade,")
    assert len(lines) >= 5 and all(l.split(",")[0] in ("KRNX", "FLDS", "Symbol") for l in lines)


def test_history_as_csv_and_json_lines(tidewell_feed):
    frame = pd.read_csv(io.StringIO(cli(tidewell_feed, "history", "KRNX", "--interval", "60", "--count", "5")))
    assert list(frame.columns)[:5] == ["time", "open", "high", "low", "close"] and len(frame) == 5
    rows = [json.loads(l) for l in cli(tidewell_feed, "history", "KRNX", "--interval", "300", "--days", "1", "--json").splitlines()]
    assert rows and {"time", "open", "close"} <= set(rows[0])


def test_news_chain_depth_and_status(tidewell_feed):
    assert cli(tidewell_feed, "news", "--count", "2").strip()
    assert cli(tidewell_feed, "chain", "KRNX").splitlines()[0].startswith("KRNX")
    depth = pd.read_csv(io.StringIO(cli(tidewell_feed, "depth", "FLDS", "--count", "3")))
    assert list(depth.columns) == ["symbol", "bid", "bid_size", "ask", "ask_size", "bid_levels", "ask_levels"]
    assert len(depth) == 3 and set(depth["symbol"]) == {"FLDS"}
    status = json.loads(cli(tidewell_feed, "status", "--json"))
    assert status["status"] == "Connected" and status["version"] == "6.2.4.2"


@pytest.mark.parametrize("command, told", [
    (["quote", "NOSUCH", "--count", "1"], "symbol NOSUCH not found"),
    (["quote", "KRNX", "NOSUCH"], "symbol NOSUCH not found"),
    (["depth", "NOSUCH", "--count", "1"], "symbol NOSUCH not found"),
    (["history", "NOSUCH"], "no history of NOSUCH"),
    (["history", "NOSUCH", "--interval", "60", "--days", "1"], "no history of NOSUCH"),
    (["history", "NOSUCH", "--ticks", "--count", "10"], "no history of NOSUCH"),
    (["chain", "NOSUCH"], "chain of NOSUCH"),
    (["news", "NOSUCH", "--count", "2"], "no headlines of NOSUCH"),
])
def test_an_unknown_symbol_ends_every_command_with_a_message_and_status_1(tidewell_feed, command, told):
    env = dict(os.environ, TIDEWELL_HOME=str(tidewell_feed.home), PYTHONPATH=PACKAGE)
    if command[:2] == ["quote", "KRNX"]:
        # Without a count the known symbol would be shown for ever: the
        # unknown one is told at once, then the command is stopped.
        proc = subprocess.Popen([sys.executable, "-m", "tidewell", "--no-start", "--timeout", "20", *command],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = proc.stderr.readline()
        proc.send_signal(signal.SIGINT)
        proc.communicate(timeout=30)
        assert told in line
        return
    done = subprocess.run([sys.executable, "-m", "tidewell", "--no-start", "--timeout", "20", *command], env=env,
                          capture_output=True, text=True, timeout=40)
    assert done.returncode == 1 and told in done.stderr, done.stderr


def test_bad_input_on_the_command_line_is_a_clear_error(tidewell_feed):
    env = dict(os.environ, TIDEWELL_HOME=str(tidewell_feed.home), PYTHONPATH=PACKAGE)
    done = subprocess.run([sys.executable, "-m", "tidewell", "--no-start", "history", "KR,NX"], env=env,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 1 and "cannot be sent" in done.stderr


def test_a_client_starts_twconnect_with_its_own_product_id(tmp_path, monkeypatch):
    from tidewell.testing import free_port, write_settings
    ports = tidewell.Ports(free_port(), free_port(), free_port(), free_port(), free_port())
    os.chmod(tmp_path, 0o700)
    write_settings(tmp_path, {"AdminPort": str(ports.admin), "Level1Port": str(ports.level1),
                              "Level2Port": str(ports.level2), "LookupPort": str(ports.lookup),
                              "DerivativePort": str(ports.derivative), "LoginPort": str(free_port()),
                              "LogPath": str(tmp_path / "logs"), "ShutdownDelayStartup": "5"})
    monkeypatch.setenv("TIDEWELL_HOME", str(tmp_path))
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(tmp_path))
    client = tidewell.Client(twconnect=find_program("twconnect"), timeout=3.0)
    try:
        # Not logged in: twconnect runs, but its feed stays down.
        with pytest.raises(tidewell.Timeout, match="did not connect"):
            client.open()
        started = client.aio._started
        assert started is not None and started.poll() is None
        args = Path(f"/proc/{started.pid}/cmdline").read_bytes().split(b"\0")
        assert args[1:5] == [b"-product", tidewell.PRODUCT_ID.encode(), b"-version", b"1.0"]
    finally:
        client.close()
        if client.aio._started is not None:
            os.killpg(client.aio._started.pid, signal.SIGKILL)
            client.aio._started.wait(10)
