"""What every test of the Python module shares: the built programs."""

import os
import subprocess

import pytest


# The module as built with AddressSanitizer, its runtime preloaded.
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")

# For a test that holds a child to a limit on its address space.
limits_address_space = pytest.mark.skipif(
    UNDER_ASAN, reason="AddressSanitizer's shadow memory fits no limit on "
    "the address space")


def _program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.fail(f"{variable} is not set: run the tests through ctest")
    return path


@pytest.fixture(scope="session")
def uniformcat():
    """Runs the built uniformcat on bytes; returns what it writes."""
    path = _program("UNIFORMCAT_BINARY")

    def run(data, *args):
        done = subprocess.run([path, *args], input=data, capture_output=True,
                              check=True)
        return done.stdout

    return run


@pytest.fixture(scope="session")
def uniform_program():
    return _program("UNIFORM_BINARY")
