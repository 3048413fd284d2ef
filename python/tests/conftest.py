import os
import sys
from pathlib import Path

# The package under test is the one beside these tests.
sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
# The programs come from the build folder scripts/test names, else a build
# folder of this clone.
if "TIDEWELL_BUILD" not in os.environ:
    default = Path(__file__).resolve().parents[2] / "build" / "asan"
    if default.is_dir():
        os.environ["TIDEWELL_BUILD"] = str(default)

pytest_plugins = ["tidewell.pytest_plugin"]
