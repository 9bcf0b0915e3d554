"""The read-me's Python lines run as shown: each python block of README.md
is a doctest, in one namespace, from its first line on."""

import doctest
import pathlib
import re

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def python_blocks(text):
    return re.findall(r"^```python\n(.*?)^```$", text, re.S | re.M)


def test_every_python_block_of_the_readme_runs_as_shown():
    blocks = python_blocks(README.read_text(encoding="utf-8"))
    assert blocks, "README.md has no python block"
    parser = doctest.DocTestParser()
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    namespace = {}
    for number, block in enumerate(blocks, 1):
        test = parser.get_doctest(block, namespace, f"README python block {number}",
                                  str(README), 0)
        assert test.examples, f"block {number} holds no >>> line"
        runner.run(test, clear_globs=False)
    assert runner.summarize(verbose=False).failed == 0
