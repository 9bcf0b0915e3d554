"""The interpreter exits while a daemon thread is inside a call, and Ctrl-C
comes while the call runs on another thread: no abort, ever, and no file
left behind."""

import os
import signal
import subprocess
import sys
import time

import pytest

RUNS = 20

# The child starts the call on a daemon thread, in a loop, and exits after
# a delay that differs from run to run: the call is reading, normalising,
# writing or in a callback when the interpreter ends it.
CHILD = r"""
import io, os, sys, threading, time, uniform
kind, folder, delay = sys.argv[1], sys.argv[2], float(sys.argv[3])
text = b"linha 1 www.x e 12:30 ana@x.pt\n" * 200000
path = os.path.join(folder, "in.txt")
started = threading.Event()

class Source(io.RawIOBase):
    def __init__(self):
        self.data = io.BytesIO(text)
    def readable(self):
        return True
    def readinto(self, buffer):
        return self.data.readinto(buffer)

def work():
    started.set()
    while True:
        if kind == "stream":
            uniform.normalise_stream(Source(), io.BytesIO(), threads=4)
        elif kind == "normalise":
            uniform.normalise(text * 2)
        elif kind == "normalise threads=1":
            uniform.normalise(text, threads=1)
        elif kind == "normalise_many":
            uniform.normalise_many([text[:200]] * 20000)
        elif kind == "normalise_file":
            uniform.normalise_file(path, os.path.join(folder, "out.txt"),
                                   progress=lambda n: None)
        elif kind == "normalise_stream_to_file":
            with open(path, "rb") as source:
                uniform.normalise_stream_to_file(
                    source, os.path.join(folder, "out.txt"), threads=4)

worker = threading.Thread(target=work, daemon=True)
worker.start()
started.wait()
time.sleep(delay)
"""

KINDS = ["stream", "normalise", "normalise threads=1", "normalise_many",
         "normalise_file", "normalise_stream_to_file"]


def _input(tmp_path):
    (tmp_path / "in.txt").write_bytes(b"linha 1 www.x e 12:30\n" * 200000)


@pytest.mark.parametrize("kind", KINDS)
def test_exit_with_a_daemon_thread_in_a_call_never_aborts(tmp_path, kind):
    _input(tmp_path)
    # Run side by side: twenty runs take about as long as two.
    children = [subprocess.Popen(
        [sys.executable, "-c", CHILD, kind, str(tmp_path),
         str(0.005 * i)], stderr=subprocess.PIPE)
        for i in range(RUNS)]
    results = [(c.wait(timeout=120), c.stderr.read()) for c in children]
    for child in children:
        child.stderr.close()
    assert [r for r in results if r[0] != 0] == []
    # A file call that did not finish leaves no temporary file.
    assert sorted(os.listdir(tmp_path)) in (["in.txt"],
                                            ["in.txt", "out.txt"])


# The child's worker makes one call that never ends on its own and says
# from inside it that it has begun; the main thread waits in join(). A
# thread that runs Python code may take the signal itself and leave the
# main thread asleep in join() (CPython's own way), so the call is one long
# call, whose threads hold the signals, rather than a loop of short ones.
CTRL_C_CHILD = r"""
import io, os, sys, threading, uniform
kind, folder = sys.argv[1], sys.argv[2]
inside = threading.Event()

class Endless(io.RawIOBase):
    def readable(self):
        return True
    def readinto(self, buffer):
        inside.set()
        line = b"linha 1 www.x e 12:30\n"[:len(buffer)]
        buffer[:len(line)] = line
        return len(line)

def work():
    if kind == "stream":
        uniform.normalise_stream(Endless(), io.BytesIO(), threads=4)
    else:
        uniform.normalise_file("/dev/zero", os.path.join(folder, "out.txt"),
                               progress=lambda n: inside.set())

worker = threading.Thread(target=work, daemon=True)
worker.start()
inside.wait()
print("joining", flush=True)
worker.join()
"""


def _asleep(pid):
    """Waits until the main thread of pid sleeps: in join(), once it has
    said "joining". A signal that comes while the thread is on its way there
    is taken by CPython and left unseen until the join ends (its own race,
    between the last look at its signals and the lock's wait)."""
    for _ in range(10000):
        with open(f"/proc/{pid}/stat") as stat:
            if stat.read().rpartition(")")[2].split()[0] == "S":
                return
        time.sleep(0.001)


@pytest.mark.parametrize("kind", ["normalise_file", "stream"])
def test_ctrl_c_while_the_main_thread_joins_a_call(tmp_path, kind):
    children = [subprocess.Popen(
        [sys.executable, "-c", CTRL_C_CHILD, kind, str(tmp_path)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        for _ in range(RUNS)]
    for child in children:
        assert child.stdout.readline() == "joining\n"
        _asleep(child.pid)
        child.send_signal(signal.SIGINT)
    for child in children:
        status = child.wait(timeout=60)
        error = child.stderr.read()
        child.stdout.close()
        child.stderr.close()
        assert status == -signal.SIGINT, error
        assert error.rstrip().endswith("KeyboardInterrupt"), error
    assert os.listdir(tmp_path) == []
