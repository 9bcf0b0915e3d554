"""Builds the Python module with the project's own CMake build.

    pip install --no-build-isolation --no-index .

The extension is the CMake target uniform_python, built in setuptools'
build_temp for the interpreter that runs this; the package's Python files
come from python/uniform.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(uniform VERSION ([0-9.]+)", text).group(1)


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
        jobs = ["--parallel", str(os.cpu_count() or 1)]
        subprocess.run(["cmake", "--build", str(build), "--target", ext.target,
                        *jobs], check=True)
        built = next((build / "python" / "uniform").glob("_uniform.*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    name="uniform",
    version=project_version(),
    description="Normalise text: sites, e-mails and numbers become labels",
    packages=["uniform"],
    package_dir={"": "python"},
    package_data={"uniform": ["__init__.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("uniform._uniform", "uniform_python")],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    zip_safe=False,
)
