"""The Dask recipe in examples/: a corpus of plain and gzip-compressed files
on a LocalCluster and on three hosts on loopback addresses, each output
byte for byte what uniform writes; a worker and its nanny killed mid-run
leave every output whole and no temporary file; files of one name in two
folders, a missing OUTDIR, a failure, and the umask of the other threads
of a worker."""

import gzip
import json
import os
import pathlib
import random
import signal
import socket
import subprocess
import stat
import sys
import tempfile
import threading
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
def tmp_path():
    """A folder of the test's own, removed after it (pytest's own folders
    stay in /tmp, hundreds of megabytes of corpus)."""
    with tempfile.TemporaryDirectory(prefix="uniform-dask-") as folder:
        yield pathlib.Path(folder)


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
    for status in pathlib.Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = status.read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            child = int(status.parent.name)
            out += [child] + _children(child)
    return out


def test_local_cluster(tmp_path, corpus, monkeypatch):
    sources, want = corpus(30, 200000)
    # Made by the recipe, with the folder above it.
    out_dir = tmp_path / "out" / "new"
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


RECIPE = str(EXAMPLES / "dask_normalise.py")


def _recipe(scratch, *args):
    """The recipe run as a user runs it; its exit status and stderr lines.
    Dask's workers keep their files in scratch, not in /tmp."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [str(EXAMPLES)] + sys.path[1:]),
        DASK_TEMPORARY_DIRECTORY=str(scratch))
    done = subprocess.run([sys.executable, RECIPE, *map(str, args)], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          timeout=300)
    return done.returncode, done.stderr.decode().splitlines()


def test_files_of_one_name_in_two_folders_into_a_missing_folder(
        tmp_path, uniform_program):
    texts = {"a/x.txt": b"Ver www.x.pt\n", "b/x.txt": b"ligue 12\nfim",
             "b/c/x.txt.gz": b"a@b.c e 3\n", "x.txt": b""}
    for name, text in texts.items():
        path = tmp_path / "in" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if name.endswith(".gz"):
            path.write_bytes(gzip.compress(text))
        else:
            path.write_bytes(text)
    out = tmp_path / "out" / "new"
    status, err = _recipe(tmp_path, "--local", out,
                          *(tmp_path / "in" / n for n in texts))
    assert status == 0, err
    assert err[-1] == "4 files, 4 lines"
    assert err[0].startswith(
        "dask_normalise.py: dashboard at http://127.0.0.1:")
    got = {}
    for path in out.rglob("*"):
        if path.is_file():
            data = path.read_bytes()
            got[str(path.relative_to(out))] = (
                gzip.decompress(data) if path.suffix == ".gz" else data)
    want = {}
    for name, text in texts.items():
        plain = tmp_path / "ref" / name.removesuffix(".gz")
        plain.parent.mkdir(parents=True, exist_ok=True)
        plain.write_bytes(text)
        subprocess.run([uniform_program, str(plain)], check=True,
                       stdout=subprocess.DEVNULL)
        output = name.removesuffix(".gz") + ".uniform"
        if name.endswith(".gz"):
            output += ".gz"
        want[output] = pathlib.Path(f"{plain}.uniform").read_bytes()
    assert got == want


def test_utf8_files(tmp_path, uniformcat):
    text = "São 12 € www.x.pt\nfim\n".encode()
    (tmp_path / "u.txt").write_bytes(text)
    status, err = _recipe(tmp_path, "--local", "--utf8", tmp_path / "out",
                          tmp_path / "u.txt")
    assert status == 0, err
    assert (tmp_path / "out" / "u.txt.uniform").read_bytes() == \
        uniformcat(text, "--utf8")


@pytest.mark.parametrize("case", ["twice", "the same through ./",
                                  "an output that is an input"])
def test_refused_before_any_work(tmp_path, capsys, monkeypatch, case):
    (tmp_path / "x").write_bytes(b"1\n")
    (tmp_path / "x.uniform").write_bytes(b"old\n")
    files = {"twice": ["x", "x"], "the same through ./": ["x", "./x"],
             "an output that is an input": ["x", "x.uniform"]}[case]
    out = tmp_path if case.startswith("an output") else tmp_path / "out"
    monkeypatch.chdir(tmp_path)
    assert dask_normalise.main(["--local", str(out), *files]) == 1
    err = capsys.readouterr().err.splitlines()
    assert len(err) == 1 and err[0].startswith("dask_normalise.py: "), err
    assert sorted(os.listdir(tmp_path)) == ["x", "x.uniform"]
    assert (tmp_path / "x.uniform").read_bytes() == b"old\n"


@pytest.mark.parametrize("case", ["a missing input", "OUTDIR under a file"])
def test_a_failure_is_one_line_and_status_1(tmp_path, case):
    (tmp_path / "x.txt").write_bytes(b"1\n")
    (tmp_path / "file").write_bytes(b"")
    if case == "a missing input":
        args = [tmp_path / "out", tmp_path / "x.txt", tmp_path / "gone.txt"]
        want = f"dask_normalise.py: [Errno 2] No such file or directory: " \
               f"'{tmp_path / 'gone.txt'}'"
    else:
        args = [tmp_path / "file" / "out", tmp_path / "x.txt"]
        want = f"dask_normalise.py: [Errno 20] Not a directory: " \
               f"'{tmp_path / 'file' / 'out'}'"
    status, err = _recipe(tmp_path, "--local", *args)
    assert status == 1
    assert err[1:] == [want], err


def test_the_umask_is_never_changed(tmp_path):
    """A file that another thread of a worker makes during a run gets the
    mode of the process's own umask."""
    sources = []
    for i in range(200):
        path = tmp_path / f"in{i}.txt"
        path.write_bytes(b"linha %d\n" % i)
        path.chmod(0o644)
        sources.append(str(path))
    made = tmp_path / "made"
    made.mkdir()
    (tmp_path / "out").mkdir()
    done = threading.Event()
    modes = set()

    def make_files():
        n = 0
        while not done.is_set():
            name = str(made / str(n))
            os.close(os.open(name, os.O_CREAT | os.O_WRONLY, 0o666))
            modes.add(stat.S_IMODE(os.stat(name).st_mode))
            os.unlink(name)
            n += 1

    old = os.umask(0o077)
    try:
        maker = threading.Thread(target=make_files)
        maker.start()
        try:
            for source in sources:
                name = os.path.basename(source) + ".uniform"
                dask_normalise.normalise_one(source,
                                             str(tmp_path / "out" / name))
        finally:
            done.set()
            maker.join()
        assert os.umask(0o077) == 0o077
    finally:
        os.umask(old)
    assert modes == {0o600}
    assert {stat.S_IMODE(p.stat().st_mode)
            for p in (tmp_path / "out").rglob("*.uniform")} == {0o600}
