"""Calls from several Python threads at once, and a buffer changed by
another thread while a call reads it."""

import threading

import uniform


def _text(seed, lines=40000):
    return "".join(f"{seed} linha {i} www.{seed}.pt a@b {i}:{seed}.\n"
                   for i in range(lines))


def test_eight_threads_give_the_sequential_results():
    inputs = [_text(k) if k % 2 else _text(k).encode() for k in range(8)]
    want = [uniform.normalise(t, threads=1) for t in inputs]
    want_many = [uniform.normalise_many(t.splitlines(True)) for t in inputs]
    got, got_many = [None] * 8, [None] * 8
    start = threading.Barrier(8)

    def work(k):
        start.wait()
        for _ in range(3):
            got[k] = uniform.normalise(inputs[k], threads=2)
            got_many[k] = uniform.normalise_many(inputs[k].splitlines(True))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert got == want
    assert got_many == want_many


def test_a_bytearray_in_use_cannot_be_cleared():
    original = _text(7, 400000).encode()
    want = uniform.normalise(original, threads=1)
    for _ in range(50):
        data = bytearray(original)
        result = []
        call = threading.Thread(
            target=lambda: result.append(uniform.normalise(data, threads=1)))
        call.start()
        try:
            # Before the call takes the buffer, or after, the clear works.
            data.clear()
        except BufferError:
            call.join()
            assert result == [want]
            return
        call.join()
    raise AssertionError("no clear ever met the call")
