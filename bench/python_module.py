#!/usr/bin/python3
"""The Python module's speed and memory against the programs, side by side.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_module.py \
        [--size 1G] [--rounds 5] [--regex-size 64M] [--dir /dev/shm/...] \
        [--baseline OTHER_BUILD/python]

Each round, interleaved, on the benchmark corpus (bench/make_corpus) in a
tmpfs folder:
  uniformcat FILE > OUT                 OUT in the same tmpfs
  uniformcat --utf8 FILE8 > OUT         FILE8: the same text in UTF-8
and, in a fresh process for this build's module and then for the
baseline's (another build's python folder), each on the text read there:
  uniform.normalise(bytes)              the file's bytes, the median of 3
                                        calls after one that is checked
  uniform.normalise_many(lines)         the text as a list of str lines
  making the result's str objects       splitlines of the result, the same
                                        number of str of the same sizes
  the longest GIL hold of normalise_many, as a thread that wakes every
                                        millisecond sees it stall
                                        (and, as a control, beside
                                        normalise(bytes), which holds none)
  the peak of normalise_many            the rise of the process's peak
                                        resident size over the call, beside
                                        the size of its results
and, on the first --regex-size bytes, the pure-Python regex normaliser
(bench/regex_normaliser.py) against uniform.normalise of the same bytes.
Prints medians and ranges of the wall times and their ratios.
"""

import argparse
import json
import os
import pathlib
import resource
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent


def size_of(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(text[:-1]) * units[text[-1]] if text[-1] in units else int(text)


def timed(action):
    start = time.perf_counter()
    result = action()
    return time.perf_counter() - start, result


def run_to(command, out):
    with open(out, "wb") as sink:
        subprocess.run(command, stdout=sink, check=True)


def summary(name, times, base=None):
    median = statistics.median(times)
    line = f"{name:<52} median {median:7.3f} s  range {min(times):.3f}-{max(times):.3f}"
    if base is not None:
        line += f"  ratio {median / statistics.median(base):.2f}"
    print(line, flush=True)


def longest_stall(action):
    """Runs action while a thread sleeps a millisecond at a time; returns
    the longest time that thread waited past its sleep, and the result."""
    longest = 0.0
    done = threading.Event()

    def tick():
        nonlocal longest
        last = time.perf_counter()
        while not done.is_set():
            time.sleep(0.001)
            now = time.perf_counter()
            longest = max(longest, now - last - 0.001)
            last = now

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        result = action()
    finally:
        done.set()
        ticker.join()
    return longest, result


def child(corpus, corpus8, expected, expected8):
    """One round of one module, in this process: prints its figures."""
    import uniform
    with open(corpus8, encoding="utf-8", newline="") as f:
        lines = f.readlines()  # no text of the whole file meanwhile
    figures = {}
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss << 10
    figures["hold"], many = longest_stall(lambda: uniform.normalise_many(lines))
    figures["peak"] = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
                       << 10) - before
    figures["results"] = sys.getsizeof(many) + sum(map(sys.getsizeof, many))
    normalised_text = "".join(many)
    assert normalised_text.encode("utf-8") == pathlib.Path(expected8).read_bytes()
    del many
    figures["many"], result = timed(lambda: uniform.normalise_many(lines))
    del result
    figures["make"], result = timed(
        lambda: normalised_text.splitlines(keepends=True))
    del result, normalised_text, lines
    data = pathlib.Path(corpus).read_bytes()
    assert uniform.normalise(data) == pathlib.Path(expected).read_bytes()
    figures["bytes"] = statistics.median(
        timed(lambda: uniform.normalise(data))[0] for _ in range(3))
    # The same ticking thread beside a call that holds no GIL at all: what
    # it sees there is the machine's, not a hold.
    figures["control"] = longest_stall(lambda: uniform.normalise(data))[0]
    print(json.dumps(figures))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", default="1G")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--regex-size", default="64M")
    parser.add_argument("--dir", default=None, help="a tmpfs folder")
    parser.add_argument("--build", default=str(ROOT / "build" / "release"))
    parser.add_argument("--baseline", default=None,
                        help="another build's python folder, side by side")
    parser.add_argument("--child", nargs=4, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(*args.child)
        return

    build = pathlib.Path(args.build)
    uniformcat = build / "src" / "uniformcat"
    folder = pathlib.Path(args.dir or tempfile.mkdtemp(dir="/dev/shm",
                                                       prefix="uniform-bench."))
    corpus = folder / "corpus.txt"
    if not corpus.exists():
        subprocess.run([build / "bench" / "make_corpus", "--size", args.size,
                        "--seed", "1", corpus], check=True)
    corpus8 = folder / "corpus-utf8.txt"
    corpus8.write_bytes(corpus.read_bytes().decode("latin-1").encode("utf-8"))
    out, out8 = folder / "out.txt", folder / "out-utf8.txt"
    # The programs' bytes, which each child checks its results against.
    expected, expected8 = folder / "expected.txt", folder / "expected-utf8.txt"
    run_to([uniformcat, corpus], expected)
    run_to([uniformcat, "--utf8", corpus8], expected8)
    modules = {"this": str(build / "python")}
    if args.baseline:
        modules["baseline"] = args.baseline
    print(f"{corpus.stat().st_size} bytes in {folder}; "
          f"{len(os.sched_getaffinity(0))} cores", flush=True)

    times = {k: [] for k in ("cat", "cat8")}
    figures = {name: [] for name in modules}
    for _ in range(args.rounds):
        times["cat"].append(timed(lambda: run_to([uniformcat, corpus], out))[0])
        times["cat8"].append(
            timed(lambda: run_to([uniformcat, "--utf8", corpus8], out8))[0])
        for name, path in modules.items():
            done = subprocess.run(
                [sys.executable, __file__, "--child", corpus, corpus8,
                 expected, expected8],
                env={**os.environ, "PYTHONPATH": path}, check=True,
                capture_output=True, text=True)
            figures[name].append(json.loads(done.stdout))
    summary("uniformcat FILE > OUT (tmpfs)", times["cat"])
    summary("uniformcat --utf8 FILE8 > OUT (tmpfs)", times["cat8"])
    for name, rounds in figures.items():
        got = {k: [r[k] for r in rounds] for k in rounds[0]}
        print(f"-- the module of {name}: {modules[name]}")
        summary("uniform.normalise(bytes of FILE)", got["bytes"], times["cat"])
        summary("uniform.normalise_many(str lines of FILE8)", got["many"],
                times["cat8"])
        summary("making the result's str (splitlines)", got["make"])
        net = [m - k for m, k in zip(got["many"], got["make"])]
        summary("normalise_many less making the str", net, times["cat8"])
        print(f"normalise_many: longest GIL hold {max(got['hold']) * 1000:.1f}"
              f" ms (median of rounds {statistics.median(got['hold']) * 1000:.1f}"
              f" ms); peak rise {statistics.median(got['peak']) / 2**20:.0f} MiB"
              f" for results of {statistics.median(got['results']) / 2**20:.0f}"
              f" MiB; the same thread beside normalise(bytes), which holds no"
              f" GIL: longest stall {max(got['control']) * 1000:.1f} ms",
              flush=True)

    sys.path.insert(0, str(HERE))
    sys.path.insert(0, modules["this"])
    import regex_normaliser
    import uniform
    part = corpus.read_bytes()[:size_of(args.regex_size)]
    part = part[:part.rfind(b"\n") + 1]
    want = uniform.normalise(part)
    t_regex, got = timed(lambda: regex_normaliser.normalise(part))
    assert got == want, "the regex normaliser differs from uniform"
    module = [timed(lambda: uniform.normalise(part))[0] for _ in range(5)]
    print(f"regex normaliser on {len(part)} bytes: {t_regex:.2f} s; "
          f"uniform.normalise median {statistics.median(module):.4f} s; "
          f"speed-up {t_regex / statistics.median(module):.0f}x", flush=True)
    for path in (out, out8, expected, expected8, corpus8):
        path.unlink()


if __name__ == "__main__":
    main()
