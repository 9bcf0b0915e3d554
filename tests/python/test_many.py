"""normalise_many over many chunks of texts: each result that of normalise,
missing values given back as they came, a wrong cell named by its
position, other threads running meanwhile, and memory of about the
results."""

import math
import random
import subprocess
import sys
import threading
import time

import pytest

import uniform

N = "N\xdaMERO"


def mixed_cells(count, seed):
    rng = random.Random(seed)
    words = ["www.x.pt", "a@b", "12:30", "1,5", "fim.", "casa", "ação", "€",
             "\0", "", "\n", ":", "x" * 3000]
    cells = []
    for _ in range(count):
        text = " ".join(rng.choice(words) for _ in range(rng.randint(0, 6)))
        kind = rng.randint(0, 3)
        cells.append(text.encode("utf-8") if kind == 0 else text)
    return cells


@pytest.mark.parametrize("encoding", [None, "utf-8"])
def test_many_chunks_give_the_results_of_normalise(encoding):
    # More texts and bytes than a chunk holds, over several threads.
    cells = mixed_cells(30000, 7)
    want = [uniform.normalise(c, encoding=encoding) for c in cells]
    for threads in (None, 1, 3):
        assert uniform.normalise_many(cells, encoding=encoding,
                                      threads=threads) == want
    assert uniform.normalise_many(iter(cells), encoding=encoding) == want


def test_missing_values_come_back_as_they_went_in():
    nan = float("nan")
    cells = [None, "ligue 12", nan, b"www.x", None]
    got = uniform.normalise_many(cells * 3000)
    assert got[:5] == [None, f"ligue {N}", got[2], b"SITE", None]
    assert got[2] is nan
    assert len(got) == 15000 and got[5:10] == got[:5]


def test_missing_values_of_pandas():
    pd = pytest.importorskip("pandas")
    np = pytest.importorskip("numpy")
    column = pd.Series(["ligue 12", None, np.nan, pd.NA, "www.x"],
                       dtype=object)
    got = uniform.normalise_many(column)
    assert got[0] == f"ligue {N}" and got[4] == "SITE"
    assert got[1] is None and math.isnan(got[2]) and got[3] is pd.NA
    strings = pd.Series(["a 1", None], dtype="string")
    assert uniform.normalise_many(strings) == [f"a {N}", pd.NA]


@pytest.mark.parametrize("cells, index", [
    (["a", 1], 1),
    ([None] * 5000 + [b"x", 2.5], 5001),
    (["a"] * 9000 + [object()], 9000),
])
def test_a_wrong_cell_is_a_type_error_naming_its_position(cells, index):
    with pytest.raises(TypeError, match=f"item {index} is "):
        uniform.normalise_many(cells)


@pytest.mark.parametrize("one_text", [b"abc", bytearray(b"abc"),
                                      memoryview(b"abc"), "abc"])
def test_one_text_is_refused(one_text):
    with pytest.raises(TypeError, match="not one text"):
        uniform.normalise_many(one_text)


def test_other_threads_run_while_it_works():
    lines = [f"linha {i} www.x a@b fim." for i in range(2_000_000)]
    longest = 0.0
    done = threading.Event()

    def tick():
        nonlocal longest
        last = time.perf_counter()
        while not done.is_set():
            time.sleep(0.001)
            now = time.perf_counter()
            longest = max(longest, now - last)
            last = now

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        got = uniform.normalise_many(lines)
    finally:
        done.set()
        ticker.join()
    assert got[7] == f"linha {N} SITE E-MAIL fim."
    # The GIL goes every millisecond or so; the bound leaves room for a
    # loaded machine.
    assert longest < 0.2, f"the ticking thread stalled {longest:.3f} s"


# 4 M short cells: the peak beyond the input is the results, with a few
# words a cell and a fixed amount for the chunks.
PEAK_CHILD = """
import resource, sys, uniform
cells = [f"linha {i % 1000} x" for i in range(4_000_000)]
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
got = uniform.normalise_many(cells)
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
results = sum(sys.getsizeof(g) for g in got) + sys.getsizeof(got)
assert got[3] == "linha N\\xdaMERO x", got[3]
print(peak - before, results)
"""


def test_four_million_short_cells_cost_about_their_results():
    done = subprocess.run([sys.executable, "-c", PEAK_CHILD],
                          capture_output=True, text=True, check=True)
    grown, results = map(int, done.stdout.split())
    # Stated peak: the results, 16 bytes a cell, and 64 MiB for the
    # chunks and threads.
    assert grown <= results + 16 * 4_000_000 + (64 << 20), (grown, results)
