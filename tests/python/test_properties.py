"""Properties on random and adversarial texts: the module against the
built uniformcat, the str path against the UTF-8 bytes path, and
normalise_many against a loop of normalise."""

from hypothesis import given, settings, strategies as st

import uniform

# Bytes the rules look at, in runs, so that words, triggers and every
# joining rule meet each other often.
TOKENS = [b"www", b"ftp", b"http", b"@", b"1", b"9", b"a", b"Z", b"\xe3",
          b"\xc7", b"\xaa", b"\xb0", b"\xba", b"/", b":", b",", b".", b" ",
          b"\n", b"\0", b"\r", b"\xff", b"\xc3", b"\xa3", b"\x80", b"\xe2\x82\xac"]
adversarial = st.lists(st.sampled_from(TOKENS), max_size=60).map(b"".join)
texts = st.one_of(st.binary(max_size=300), adversarial)


def without_added_newline(text, written):
    if text and not text.endswith(b"\n"):
        assert written.endswith(b"\n")
        return written[:-1]
    return written


@settings(max_examples=150, deadline=None)
@given(texts)
def test_bytes_are_what_uniformcat_writes(uniformcat, text):
    assert uniform.normalise(text) == without_added_newline(
        text, uniformcat(text))
    assert uniform.normalise(text, encoding="utf-8") == without_added_newline(
        text, uniformcat(text, "--utf8"))


characters = st.text(
    alphabet=st.one_of(st.sampled_from(list("wftph@1:,./ \n\0aã°ªº")),
                       st.characters(max_codepoint=0x2FFFF)),
    max_size=80)


@settings(max_examples=300, deadline=None)
@given(characters)
def test_str_is_the_utf8_bytes_path(text):
    as_bytes = text.encode("utf-8", "surrogatepass")
    assert uniform.normalise(text) == uniform.normalise(
        as_bytes, encoding="utf-8").decode("utf-8", "surrogatepass")


@settings(max_examples=200, deadline=None)
@given(st.lists(st.one_of(characters, texts), max_size=12),
       st.sampled_from([None, "utf-8"]))
def test_many_is_a_loop_of_normalise(items, encoding):
    assert uniform.normalise_many(items, encoding=encoding) == [
        uniform.normalise(t, encoding=encoding) for t in items]
