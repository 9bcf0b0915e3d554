"""Builds the Python module with the project's own CMake build.

    pip install --no-build-isolation --no-index .

The extension is the CMake target uniform_python, built for the interpreter
that runs this; the package's Python files come from python/uniform. The
metadata, the version among it (the file VERSION), is in pyproject.toml.
Everything the build makes goes to a temporary folder, removed when the
build ends, so that the source tree is left as it was.
"""

import atexit
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
SCRATCH = tempfile.mkdtemp(prefix="uniform-build-")
atexit.register(shutil.rmtree, SCRATCH, ignore_errors=True)


def usable_cores():
    """The cores this process may run on, which a container or taskset may
    hold below the machine's count."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not on every platform
        return os.cpu_count() or 1


class CMakeExtension(Extension):
    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=Release", "-DUNIFORM_BUILD_TESTS=OFF",
            "-DUNIFORM_BUILD_BENCH=OFF", f"-DPython_EXECUTABLE={sys.executable}",
        ]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", ext.target,
                        "--parallel", str(usable_cores())], check=True)
        built = next((build / "python" / "uniform").glob("_uniform.*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    packages=["uniform"],
    package_dir={"": "python"},
    package_data={"uniform": ["__init__.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("uniform._uniform", "uniform_python")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
    # The build folder and the .egg-info that setuptools makes by default
    # in the source tree.
    options={"build": {"build_base": SCRATCH}, "egg_info": {"egg_base": SCRATCH}},
)
