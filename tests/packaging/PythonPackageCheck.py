"""Checks the Python client of an unpacked package: PythonPackageCheck.py <usr>.

Imports it from the package's dist-packages folder the way Debian's python3
finds it once installed, then starts the package's own twvendorsim and
twconnect (the package's test kit) and runs `python3 -m tidewell quote KRNX`
against them until three updates arrived.
"""
import os
import subprocess
import sys

usr = sys.argv[1]
site = os.path.join(usr, "lib", "python3", "dist-packages")
env = dict(os.environ, PYTHONPATH=site, TIDEWELL_BUILD=os.path.join(usr, "lib", "tidewell", "bin"))
subprocess.run([sys.executable, "-c", "import tidewell; print('package test: tidewell', tidewell.__version__)"],
               env=env, check=True, timeout=60)
sys.path.insert(0, site)
os.environ.update(env)
from tidewell.testing import Feed  # noqa: E402

with Feed() as feed:
    done = subprocess.run([sys.executable, "-m", "tidewell", "--no-start", "quote", "KRNX", "--count", "3"],
                          env=dict(env, TIDEWELL_HOME=str(feed.home)), capture_output=True, text=True, timeout=120)
    lines = done.stdout.splitlines()
    if done.returncode != 0 or len(lines) < 4 or not lines[1].startswith("KRNX,"):
        print(f"package test: quote KRNX failed ({done.returncode}): {done.stdout[-500:]} {done.stderr[-2000:]}")
        sys.exit(1)
    print("package test: python3 -m tidewell quote KRNX:", lines[1])
