"""The Dask recipe in examples/: a corpus of plain and gzip-compressed files
on a LocalCluster and on three hosts on loopback addresses, each output
byte for byte what uniform writes; a worker and its nanny killed mid-run
leave every output whole and no temporary file."""

import gzip
import json
import os
import pathlib
import random
import signal
import socket
import subprocess
import sys
import time

import pytest

distributed = pytest.importorskip("distributed")

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
sys.path.insert(0, str(EXAMPLES))
import dask_normalise  # noqa: E402

WORDS = ["Ver", "www.x.pt", "ou", "12:30,", "fim.", "ana@x.pt", "S\xe3o",
         "1,5", "Em", "2005.", "giftpack", "Nota:", "3\xaa", "p\xe1g", "\0",
         "http://a/b", "\xff", "10\xb0", "a/b", "x@1"]


def _text(rng, size):
    lines, total = [], 0
    while total < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(0, 14)))
        lines.append(line)
        total += len(line) + 1
    text = "\n".join(lines)
    return text.encode("latin-1") + (b"\n" if rng.random() < 0.7 else b"")


@pytest.fixture
def corpus(tmp_path, uniform_program):
    """(sources, {output name: bytes uniform writes}); big files when asked."""

    def make(count, size):
        rng = random.Random(count * 7919 + size)
        src = tmp_path / "corpus"
        ref = tmp_path / "reference"
        src.mkdir()
        ref.mkdir()
        sources, want = [], {}
        for i in range(count):
            text = b"" if i == 0 else _text(rng, rng.randrange(size // 2, size))
            (ref / f"f{i}.txt").write_bytes(text)
            subprocess.run([uniform_program, str(ref / f"f{i}.txt")],
                           check=True, stdout=subprocess.DEVNULL)
            if i % 3 == 1:
                path = src / f"f{i}.txt.gz"
                path.write_bytes(gzip.compress(text, compresslevel=1))
            else:
                path = src / f"f{i}.txt"
                path.write_bytes(text)
            sources.append(str(path))
            want[dask_normalise.output_name(path)] = (
                ref / f"f{i}.txt.uniform").read_bytes()
        return sources, want

    return make


def _check_outputs(out_dir, want):
    assert sorted(os.listdir(out_dir)) == sorted(want)  # nothing else
    for name, text in want.items():
        got = (out_dir / name).read_bytes()
        if name.endswith(".gz"):
            got = gzip.decompress(got)
        assert got == text, name


def _listening(pids):
    """The addresses that the processes pids listen on (TCP)."""
    inodes = set()
    for pid in pids:
        for fd in pathlib.Path(f"/proc/{pid}/fd").glob("*"):
            try:
                target = os.readlink(fd)
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[8:-1])
    found = []
    for table, family in (("/proc/net/tcp", socket.AF_INET),
                          ("/proc/net/tcp6", socket.AF_INET6)):
        for row in pathlib.Path(table).read_text().splitlines()[1:]:
            fields = row.split()
            if fields[3] != "0A" or fields[9] not in inodes:
                continue
            raw = bytes.fromhex(fields[1].split(":")[0])
            # The kernel writes each 32-bit word in host order.
            words = [raw[i:i + 4][::-1] for i in range(0, len(raw), 4)]
            found.append(socket.inet_ntop(family, b"".join(words)))
    return found


def _children(pid):
    out = []
    for stat in pathlib.Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            child = int(stat.parent.name)
            out += [child] + _children(child)
    return out


def test_local_cluster(tmp_path, corpus, monkeypatch):
    sources, want = corpus(30, 200000)
    out_dir = tmp_path / "out"
    out_dir.mkdir()
    # The workers import the recipe and uniform as this process does.
    monkeypatch.setenv("PYTHONPATH", os.pathsep.join(
        [str(EXAMPLES)] + sys.path[1:]))
    from dask.distributed import Client, LocalCluster
    # dashboard_address=None is not enough: the scheduler and each worker
    # still serve HTTP, on every address unless given one.
    with LocalCluster(n_workers=3, threads_per_worker=2, processes=True,
                      host="127.0.0.1", dashboard_address="127.0.0.1:0",
                      worker_dashboard_address="127.0.0.1:0",
                      local_directory=str(tmp_path / "dask")) as cluster, \
            Client(cluster) as client:
        lines = dask_normalise.normalise_corpus(client, sources, out_dir)
        info = client.scheduler_info()
        pids = [os.getpid()] + _children(os.getpid())
        assert all(a.startswith("tcp://127.0.0.1:")
                   for a in [info["address"], *info["workers"]])
        listening = _listening(pids)
        assert len(listening) >= 1 + 3 * 2  # scheduler; nanny, worker each
        assert all(a == "127.0.0.1" for a in listening), listening
    _check_outputs(out_dir, want)
    assert [lines[os.path.abspath(s)] for s in sources] == [
        want[dask_normalise.output_name(s)].count(b"\n") for s in sources]


def _start(tmp_path, *args):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [str(EXAMPLES)] + sys.path[1:]))
    log = open(tmp_path / f"{args[0]}-{args[2]}.log", "wb")
    return subprocess.Popen(["dask", *args], env=env, stdout=log,
                            stderr=subprocess.STDOUT, cwd=tmp_path,
                            start_new_session=True)


def _wait_for(predicate, timeout, what):
    end = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.02)


def test_three_hosts_on_loopback_with_a_worker_killed(tmp_path, corpus):
    sources, want = corpus(48, 3000000)
    out_dir = tmp_path / "out"
    out_dir.mkdir()
    sched_file = tmp_path / "scheduler.json"
    semaphores = _semaphores()
    # --no-dashboard still serves HTTP, on every address unless given one.
    procs = [_start(tmp_path, "scheduler", "--host", "127.0.0.2", "--port", "0",
                    "--no-dashboard", "--dashboard-address", "127.0.0.2:0",
                    "--scheduler-file", str(sched_file))]
    try:
        _wait_for(sched_file.exists, 60, "the scheduler file")
        for host in ("127.0.0.3", "127.0.0.4"):
            procs.append(_start(
                tmp_path, "worker", "--host", host, "--worker-port", "0",
                "--nanny-port", "0", "--no-dashboard",
                "--dashboard-address", f"{host}:0", "--nthreads", "2",
                "--local-directory", str(tmp_path / f"dask-{host}"),
                "--scheduler-file", str(sched_file)))
        from dask.distributed import Client
        with Client(scheduler_file=str(sched_file), timeout=60) as client:
            client.wait_for_workers(2, timeout=60)
            info = client.scheduler_info()
            assert info["address"].startswith("tcp://127.0.0.2:")
            hosts = {w["host"]: a for a, w in info["workers"].items()}
            assert sorted(hosts) == ["127.0.0.3", "127.0.0.4"]
            pids = [p.pid for p in procs]
            pids += [c for p in procs for c in _children(p.pid)]
            listening = _listening(pids)
            assert len(listening) >= 1 + 2 * 2
            assert set(listening) == {"127.0.0.2", "127.0.0.3", "127.0.0.4"}, \
                listening
            assert json.loads(sched_file.read_text())["address"] == \
                info["address"]

            futures = dask_normalise.submit_corpus(client, sources, out_dir)
            victim = hosts["127.0.0.4"]
            _wait_for(lambda: len(os.listdir(out_dir)) >= 3
                      and client.processing().get(victim), 60,
                      "the victim worker at work")
            nanny = procs[2]
            # The worker process, not multiprocessing's resource tracker,
            # which removes what the killed processes leave (semaphores).
            killed = [c for c in _children(nanny.pid)
                      if b"resource_tracker" not in _cmdline(c)]
            assert killed, "the nanny has no worker process"
            for pid in killed + [nanny.pid]:
                os.kill(pid, signal.SIGKILL)
            done_before = len(os.listdir(out_dir))
            lines = client.gather(futures)
        assert done_before < len(sources), "the run had ended already"
        assert nanny.wait(timeout=10) == -signal.SIGKILL
        _check_outputs(out_dir, want)
        assert sorted(os.listdir(tmp_path / "corpus")) == sorted(
            os.path.basename(s) for s in sources)
        assert lines == [want[dask_normalise.output_name(s)].count(b"\n")
                         for s in sources]
    finally:
        # Each server alone, as a user stops it, so that it stops its own
        # children and their semaphores are removed; what is left of a
        # process group after that (the killed nanny's) is ended too.
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in procs:
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        for p in procs:
            _wait_for(lambda: not _group_alive(p.pid), 20, "the group's end")
    # Nor anything of multiprocessing's left in /dev/shm by the killed
    # processes: every semaphore made since is gone, or still in use by a
    # process of someone else's.
    left = _semaphores() - semaphores
    assert not [name for name in left if not _mapped(name)], left


def _semaphores():
    return {n for n in os.listdir("/dev/shm") if n.startswith("sem.mp-")}


def _mapped(name):
    for maps in pathlib.Path("/proc").glob("[0-9]*/maps"):
        try:
            if name in maps.read_text():
                return True
        except OSError:
            continue
    return False


def _cmdline(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/cmdline").read_bytes()
    except OSError:
        return b""


def _group_alive(group):
    try:
        os.killpg(group, 0)
        return True
    except ProcessLookupError:
        return False
