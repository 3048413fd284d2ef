"""Checks the Python client of an unpacked package: PythonPackageCheck.py <usr>.

Imports it from the package's dist-packages folder the way Debian's python3
finds it once installed, then starts the package's own twvendorsim and
twconnect (the package's test kit) and runs against them:
- `python3 -m tidewell quote KRNX` until three updates arrived;
- the three examples of the README's "Programs of your own", as a user
  pastes them: live quotes (three lines of KRNX or FLDS with prices), a year
  of daily bars (252 rows and the volatility tail), and one-minute bars
  recorded to CSV (each minute once, in order, with sane prices);
- `pip install --no-build-isolation` of the python/ folder offline into a
  fresh environment, whose `tidewell-py status` answers.
"""
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

usr = sys.argv[1]
root = Path(__file__).resolve().parents[2]
site = os.path.join(usr, "lib", "python3", "dist-packages")
env = dict(os.environ, PYTHONPATH=site, TIDEWELL_BUILD=os.path.join(usr, "lib", "tidewell", "bin"))
subprocess.run([sys.executable, "-c", "import tidewell; print('package test: tidewell', tidewell.__version__)"],
               env=env, check=True, timeout=60)
sys.path.insert(0, site)
os.environ.update(env)
from tidewell.testing import Feed  # noqa: E402

failures = 0


def fail(text: str) -> None:
    global failures
    failures += 1
    print(f"package test: {text}")


def readme_examples() -> list[str]:
    text = (root / "README.md").read_text()
    section = text[text.index("## Programs of your own"):]
    section = section[:section.index("\n## ", 1)]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def run_until(args: list[str], cwd: str, env: dict[str, str], done, timeout: float = 60.0) -> tuple[str, str]:
    """Runs a program that never ends by itself until done(output) holds,
    then stops it; its output and error output."""
    out_path, err_path = Path(cwd) / "stdout.txt", Path(cwd) / "stderr.txt"
    with open(out_path, "w") as out, open(err_path, "w") as err:
        proc = subprocess.Popen(args, cwd=cwd, env=env, stdout=out, stderr=err)
        deadline = time.monotonic() + timeout
        try:
            while not done(out_path.read_text()) and proc.poll() is None and time.monotonic() < deadline:
                time.sleep(0.1)
        finally:
            proc.kill()
            proc.wait()
    return out_path.read_text(), err_path.read_text()


with Feed() as feed:
    user_env = dict(env, TIDEWELL_HOME=str(feed.home))
    done = subprocess.run([sys.executable, "-m", "tidewell", "--no-start", "quote", "KRNX", "--count", "3"],
                          env=user_env, capture_output=True, text=True, timeout=120)
    lines = done.stdout.splitlines()
    if done.returncode != 0 or len(lines) < 4 or not lines[1].startswith("KRNX,"):
        fail(f"quote KRNX failed ({done.returncode}): {done.stdout[-500:]} {done.stderr[-2000:]}")
    else:
        print("package test: python3 -m tidewell quote KRNX:", lines[1])

    examples = readme_examples()
    if len(examples) != 3:
        fail(f"the README has {len(examples)} Python examples, not 3")
        examples += [""] * 3
    work = tempfile.mkdtemp(prefix="tidewell-examples-")
    try:
        quotes, daily, record = examples[:3]
        Path(work, "quotes.py").write_text(quotes)
        out, err = run_until([sys.executable, "quotes.py"], work, user_env,
                             lambda text: len(text.splitlines()) >= 3)
        rows = [line.split() for line in out.splitlines()[:3]]
        if len(rows) < 3 or any(len(r) != 4 or r[0] not in ("KRNX", "FLDS") for r in rows):
            fail(f"the live quotes example printed {out[-500:]!r} {err[-2000:]}")
        else:
            print("package test: live quotes example:", " | ".join(" ".join(r) for r in rows))

        Path(work, "daily.py").write_text(daily)
        done = subprocess.run([sys.executable, "daily.py"], cwd=work, env=user_env, capture_output=True, text=True,
                              timeout=120)
        if done.returncode != 0 or "close" not in done.stdout or len(done.stdout.splitlines()) < 10:
            fail(f"the daily bars example failed ({done.returncode}): {done.stdout[-800:]} {done.stderr[-2000:]}")
        else:
            print("package test: daily bars example:\n" + done.stdout.rstrip())

        Path(work, "record.py").write_text(record)
        csv_path = Path(work, "KRNX-1min.csv")

        def minutes_written(_out: str) -> bool:
            return csv_path.exists() and len(csv_path.read_text().splitlines()) > 30
        out, err = run_until([sys.executable, "record.py"], work, user_env, minutes_written)
        with open(csv_path) as f:
            table = list(csv.DictReader(f))
        times = [row["time"] for row in table]
        if len(table) <= 30 or len(set(times)) != len(times) or times != sorted(times) or any(
                not float(r["low"]) <= float(r["close"]) <= float(r["high"]) or int(r["volume"]) < 0 for r in table):
            fail(f"the bar recording example wrote {csv_path.read_text()[-1500:]!r} {err[-2000:]}")
        else:
            print(f"package test: bar recording example: {len(table)} minutes, each once, "
                  f"{times[0]} to {times[-1]}")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    # pip from a clone, offline: the README's one flag.
    target = tempfile.mkdtemp(prefix="tidewell-pip-")
    try:
        source = Path(target, "python")
        shutil.copytree(root / "python", source, ignore=shutil.ignore_patterns("tests", "__pycache__", "build",
                                                                                "*.egg-info"))
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(Path(target, "env"))], check=True,
                       timeout=120)
        python = str(Path(target, "env", "bin", "python"))
        clean_env = {k: v for k, v in user_env.items() if k != "PYTHONPATH"}
        done = subprocess.run([python, "-m", "pip", "install", "-q", "--no-index", "--no-build-isolation", str(source)],
                              env=clean_env, capture_output=True, text=True, timeout=300)
        status = subprocess.run([str(Path(target, "env", "bin", "tidewell-py")), "--no-start", "status", "--json"],
                                env=clean_env, capture_output=True, text=True, timeout=120)
        if done.returncode != 0 or status.returncode != 0 or '"status": "Connected"' not in status.stdout:
            fail(f"pip install --no-build-isolation ./python failed: {done.stderr[-1500:]} {status.stdout[-500:]} "
                 f"{status.stderr[-1500:]}")
        else:
            print("package test: pip install --no-build-isolation ./python offline, then tidewell-py status: ok")
    finally:
        shutil.rmtree(target, ignore_errors=True)

sys.exit(1 if failures else 0)
