"""The packaged demo (packaging/tidewell-demo) on ports of its own: run
beside a twconnect already serving the default ports, or by a second user."""
import fcntl
import os
import shutil
import signal
import socket
import subprocess
from pathlib import Path

import pytest

import tidewell
from tidewell.testing import find_program, free_port

ROOT = Path(__file__).resolve().parents[2]


def free_run(length):
    """A first port whose next length ports are free too, each taken from
    the test kit's shared turn of ports (so that tests running beside this
    one do not pick them meanwhile)."""
    for _ in range(50):
        ports = [free_port() for _ in range(length)]
        if ports == list(range(ports[0], ports[0] + length)):
            return ports[0]
    raise RuntimeError("no run of free ports")


@pytest.fixture()
def installed(tmp_path):
    """The package's layout: the demo in bin, the programs in lib/tidewell/bin,
    the client in lib/python3/dist-packages."""
    (tmp_path / "bin").mkdir()
    shutil.copy(ROOT / "packaging" / "tidewell-demo", tmp_path / "bin")
    programs = tmp_path / "lib" / "tidewell" / "bin"
    programs.mkdir(parents=True)
    for name in ("twconnect", "twvendorsim"):
        (programs / name).symlink_to(find_program(name))
    # Without a display the demo opens no window.
    (programs / "TWWatchlist").symlink_to(shutil.which("true"))
    site = tmp_path / "lib" / "python3" / "dist-packages"
    site.mkdir(parents=True)
    (site / "tidewell").symlink_to(ROOT / "python" / "tidewell")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TW_DEMO_PORT_BASE")}
    env["TMPDIR"] = str(tmp_path)
    return tmp_path / "bin" / "tidewell-demo", env


def test_the_demo_serves_every_port_from_its_port_base(installed, tmp_path):
    demo, env = installed
    # Another twconnect of the user runs: its single-instance mark is held
    # in the user's runtime folder. The demo's own twconnect must not hand
    # over to it.
    runtime = tmp_path / "user-runtime"
    (runtime / "tidewell").mkdir(parents=True, mode=0o700)
    runtime.chmod(0o700)
    env = dict(env, XDG_RUNTIME_DIR=str(runtime))
    mark = open(runtime / "tidewell" / "{2AF9542C-B0AF-401C-9456-278960487D44}.lock", "w")
    fcntl.flock(mark, fcntl.LOCK_EX)
    base = free_run(8)
    proc = subprocess.Popen([str(demo), "--port-base", str(base)], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, start_new_session=True)
    try:
        seen = []
        for line in proc.stdout:
            seen.append(line)
            if line.startswith(("Q,", "P,")):
                break
        assert any(f"Level1 port {base}" in l for l in seen), seen
        # The other local ports are the base's too: a client of the Lookup
        # and Admin ports there is served.
        ports = tidewell.Ports(level1=base, level2=base + 1, lookup=base + 2, admin=base + 3, derivative=base + 4)
        with tidewell.Client(ports=ports, start=False, timeout=20) as client:
            assert len(client.history_daily("KRNX", count=2)) == 2
            assert client.status().connected
    finally:
        os.killpg(proc.pid, signal.SIGINT)
        rest = proc.communicate(timeout=30)[0]
        mark.close()
    assert "tidewell-demo: stopped." in rest


@pytest.mark.parametrize("args, told", [
    (["--port-base", "80"], "from 1024 to 65528"),
    (["--port-base", "12x"], "from 1024 to 65528"),
    (["--port-base"], "needs a port number"),
    (["--ports", "1"], "unknown option --ports"),
])
def test_a_bad_port_base_is_refused_with_a_clear_message(installed, args, told):
    demo, env = installed
    done = subprocess.run([str(demo), *args], env=env, capture_output=True, text=True, timeout=30)
    assert done.returncode == 1 and told in done.stderr


def test_a_taken_port_of_the_base_is_named(installed):
    demo, env = installed
    base = free_run(8)
    with socket.socket() as holder:
        holder.bind(("127.0.0.1", base + 6))  # the simulator's scans login server's
        holder.listen()
        done = subprocess.run([str(demo), "--port-base", str(base)], env=env, capture_output=True, text=True,
                              timeout=30)
    assert done.returncode == 1 and f"port {base + 6} is in use" in done.stderr and "--port-base" in done.stderr
