"""The normaliser as a user would write it from the README's rules: one
re.sub over the whole text with a function that picks the label. It is
the yardstick for the module's speed, and byte for byte uniform's output
(bench/python_module.py checks that before timing it)."""

import re

# 0-9 A-Z a-z, the accented vowels, ç Ç ñ Ñ, ª and °, in Latin-1.
LETTERS = (rb"0-9A-Za-z\xaa\xb0\xc0-\xc4\xc7-\xcf\xd1-\xd6\xd9-\xdc"
           rb"\xe0-\xe4\xe7-\xef\xf1-\xf6\xf9-\xfc")
# / and @ always; : unless it opens the line or follows a digit; , unless
# a space follows; . unless it ends the line.
WORD = re.compile(rb"(?:[" + LETTERS + rb"/@]|(?<=[^0-9\n]):|,(?! )|\.(?!\n))+")
DIGIT = re.compile(rb"[0-9]")


def _label(match):
    word = match.group()
    if b"www" in word or b"ftp" in word or b"http" in word:
        return b"SITE"
    if b"@" in word:
        return b"E-MAIL"
    if DIGIT.search(word):
        return b"N\xdaMERO"
    return word


def normalise(text: bytes) -> bytes:
    """What `uniform FILE` writes for a FILE that holds text (Latin-1)."""
    text = text.replace(b"\0", b"")
    if text and not text.endswith(b"\n"):
        text += b"\n"
    return WORD.sub(_label, text)
