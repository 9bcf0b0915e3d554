"""Ctrl-C (a real SIGINT) during a long call: KeyboardInterrupt within a
second, and no temporary output left."""

import os
import signal
import subprocess
import sys
import threading
import time

import pytest

TEXT = b"Ver www.x.y ou 12:30, fim.\nmail ana@x.pt 1,5\n"

# The child says when it is about to call, then reports how the call ended.
CHILD = """
import sys, uniform
what, path, out = sys.argv[1:]
data = {TEXT!r} * ((768 << 20) // {size}) if what == "memory" else None
print("started", flush=True)
try:
    if what == "memory":
        uniform.normalise(data, threads=1)
    else:
        uniform.normalise_file(path, out, threads=2)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("KeyboardInterrupt", flush=True)
    sys.exit(3)
""".format(TEXT=TEXT, size=len(TEXT))


def _feed(fifo, stop, written, silent):
    """Writes to the FIFO until stopped (or, silent, only holds it open)."""
    try:
        with open(fifo, "wb") as w:
            while not stop.is_set():
                if silent:
                    time.sleep(0.01)
                    continue
                w.write(TEXT * 1000)
                written[0] += len(TEXT) * 1000
    except BrokenPipeError:
        pass


@pytest.mark.parametrize("what", ["fifo fed", "fifo silent", "fifo unopened",
                                  "memory"])
def test_ctrl_c_raises_keyboard_interrupt_and_leaves_no_file(tmp_path, what):
    fifo = tmp_path / "in.fifo"
    os.mkfifo(fifo)
    out_dir = tmp_path / "out"
    out_dir.mkdir()
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, what.split()[0], str(fifo),
         str(out_dir / "out.txt")], stdout=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "started\n"
    stop = threading.Event()
    written = [0]
    feeder = None
    if what in ("fifo fed", "fifo silent"):
        feeder = threading.Thread(target=_feed, args=(
            fifo, stop, written, what == "fifo silent"))
        feeder.start()
    try:
        if what == "fifo fed":
            # Far more than the pipe holds: the call is reading and writing.
            deadline = time.monotonic() + 30
            while written[0] < 64 << 20 and time.monotonic() < deadline:
                time.sleep(0.01)
        else:
            # In the call: waiting in a read, in the open of a FIFO that no
            # writer has opened, or normalising.
            time.sleep(0.3)
        assert child.poll() is None, "the call ended before the signal"
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        status = child.wait(timeout=10)
        waited = time.monotonic() - sent
    finally:
        stop.set()
        child.kill()
        if feeder:
            feeder.join(timeout=10)
    assert child.stdout.read() == "KeyboardInterrupt\n"
    assert status == 3
    assert waited < 1.0
    assert os.listdir(out_dir) == []
