#!/usr/bin/python3
"""The Python module's speed against the programs, side by side.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_module.py \
        [--size 1G] [--rounds 5] [--regex-size 64M] [--dir /dev/shm/...]

Each round, interleaved, on the benchmark corpus (bench/make_corpus) in a
tmpfs folder:
  uniformcat FILE > OUT                 OUT in the same tmpfs
  uniform.normalise(bytes)              the file's bytes, read once before
  uniformcat --utf8 FILE8 > OUT         FILE8: the same text in UTF-8
  uniform.normalise_many(lines)         the same text as a list of str lines
  making the result's str objects       splitlines of the result, the same
                                        number of str of the same sizes
and, on the first --regex-size bytes, the pure-Python regex normaliser
(bench/regex_normaliser.py) against uniform.normalise of the same bytes.
Prints medians and ranges of the wall times and their ratios.
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import uniform

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))
import regex_normaliser  # noqa: E402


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
    line = f"{name:<44} median {median:7.3f} s  range {min(times):.3f}-{max(times):.3f}"
    if base is not None:
        line += f"  ratio {median / statistics.median(base):.2f}"
    print(line, flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", default="1G")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--regex-size", default="64M")
    parser.add_argument("--dir", default=None, help="a tmpfs folder")
    parser.add_argument("--build", default=str(ROOT / "build" / "release"))
    args = parser.parse_args()

    build = pathlib.Path(args.build)
    uniformcat = build / "src" / "uniformcat"
    folder = pathlib.Path(args.dir or tempfile.mkdtemp(dir="/dev/shm",
                                                       prefix="uniform-bench."))
    corpus = folder / "corpus.txt"
    if not corpus.exists():
        subprocess.run([build / "bench" / "make_corpus", "--size", args.size,
                        "--seed", "1", corpus], check=True)
    data = corpus.read_bytes()
    text = data.decode("latin-1")
    corpus8 = folder / "corpus-utf8.txt"
    corpus8.write_bytes(text.encode("utf-8"))
    lines = text.splitlines(keepends=True)
    del text
    out = folder / "out.txt"
    print(f"{len(data)} bytes, {len(lines)} lines, in {folder}; "
          f"{os.cpu_count()} cores; uniform {uniform.__version__}", flush=True)

    # Once, and checked: the module's results are the programs' bytes.
    run_to([uniformcat, corpus], out)
    assert uniform.normalise(data) == out.read_bytes()
    run_to([uniformcat, "--utf8", corpus8], out)
    many = uniform.normalise_many(lines)
    assert "".join(many).encode("utf-8") == out.read_bytes()
    normalised_text = "".join(many)
    del many

    times = {k: [] for k in ("cat", "bytes", "cat8", "many", "make")}
    for _ in range(args.rounds):
        times["cat"].append(timed(lambda: run_to([uniformcat, corpus], out))[0])
        t, result = timed(lambda: uniform.normalise(data))
        times["bytes"].append(t)
        del result
        times["cat8"].append(
            timed(lambda: run_to([uniformcat, "--utf8", corpus8], out))[0])
        t, result = timed(lambda: uniform.normalise_many(lines))
        times["many"].append(t)
        del result
        t, result = timed(lambda: normalised_text.splitlines(keepends=True))
        times["make"].append(t)
        del result
    summary("uniformcat FILE > OUT (tmpfs)", times["cat"])
    summary("uniform.normalise(bytes of FILE)", times["bytes"], times["cat"])
    summary("uniformcat --utf8 FILE8 > OUT (tmpfs)", times["cat8"])
    summary(f"uniform.normalise_many({len(lines)} str)", times["many"],
            times["cat8"])
    summary(f"making {len(lines)} str (splitlines)", times["make"])
    net = [m - k for m, k in zip(times["many"], times["make"])]
    summary("normalise_many less making the str", net, times["cat8"])

    part = data[:size_of(args.regex_size)]
    part = part[:part.rfind(b"\n") + 1]
    want = uniform.normalise(part)
    t_regex, got = timed(lambda: regex_normaliser.normalise(part))
    assert got == want, "the regex normaliser differs from uniform"
    module = [timed(lambda: uniform.normalise(part))[0] for _ in range(5)]
    print(f"regex normaliser on {len(part)} bytes: {t_regex:.2f} s; "
          f"uniform.normalise median {statistics.median(module):.4f} s; "
          f"speed-up {t_regex / statistics.median(module):.0f}x", flush=True)
    out.unlink()


if __name__ == "__main__":
    main()
