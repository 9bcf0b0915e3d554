"""The stubs type-check a user's ordinary code, and catch its mistakes
(mypy --strict, as from Debian); they say each call's parameters as the
extension does."""

import ast
import os
import pathlib
import re
import subprocess
import sys

import pytest

import uniform

TYPED = pathlib.Path(__file__).parent / "typed"


def _mypy(script, cache):
    pytest.importorskip("mypy")
    # The package as built, stubs and all, found as a user's installed one
    # would be.
    package_root = os.environ["PYTHONPATH"].split(os.pathsep)[0]
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-error-summary",
         "--cache-dir", str(cache), str(TYPED / script)],
        capture_output=True, text=True, env={**os.environ,
                                             "MYPYPATH": package_root})


def test_a_typed_user_script_passes(tmp_path):
    done = _mypy("user.py", tmp_path)
    assert (done.returncode, done.stdout) == (0, "")


def test_each_mistake_is_caught(tmp_path):
    done = _mypy("mistakes.py", tmp_path)
    flagged = {int(n) for n in re.findall(r"mistakes\.py:(\d+): error",
                                          done.stdout)}
    source = (TYPED / "mistakes.py").read_text().splitlines()
    wanted = {i for i, line in enumerate(source, 1)
              if line and not line.startswith(('"', "import"))}
    assert flagged == wanted, done.stdout


STUBS = pathlib.Path(uniform.__file__).with_name("__init__.pyi")
CALLS = sorted(name for name in dir(uniform)
               if not name.startswith("_") and callable(getattr(uniform, name)))
REQUIRED = "(no default)"


def _parameters(arguments):
    """Each parameter's name, kind and default, of an ast.arguments."""
    positional = arguments.posonlyargs + arguments.args
    defaults = [None] * (len(positional) - len(arguments.defaults))
    kinds = (["positional only"] * len(arguments.posonlyargs)
             + ["positional or keyword"] * len(arguments.args))
    found = [(a.arg, kind, _value(d)) for a, kind, d in
             zip(positional, kinds, defaults + arguments.defaults)]
    if arguments.vararg:
        found.append((arguments.vararg.arg, "*args", REQUIRED))
    found += [(a.arg, "keyword only", _value(d))
              for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]
    if arguments.kwarg:
        found.append((arguments.kwarg.arg, "**kwargs", REQUIRED))
    return found


def _value(default):
    return REQUIRED if default is None else ast.literal_eval(default)


def _stub_overloads():
    """Each public function of the stubs: its definitions, overloads and
    all."""
    found = {}
    for node in ast.parse(STUBS.read_text()).body:
        if isinstance(node, ast.FunctionDef) and not node.name.startswith("_"):
            found.setdefault(node.name, []).append(node.args)
    return found


def _extension_parameters(call):
    # pybind11 starts the docstring with the call's signature:
    # "name(a: object, *, b: object = None) -> int".
    signature = call.__doc__.splitlines()[0]
    assert signature.startswith(call.__name__ + "("), signature
    return _parameters(ast.parse(f"def {signature}: ...").body[0].args)


def test_the_stubs_define_the_public_calls_alone():
    assert sorted(_stub_overloads()) == CALLS


@pytest.mark.parametrize("name", CALLS)
def test_each_stub_has_the_extensions_parameters(name):
    wanted = _extension_parameters(getattr(uniform, name))
    overloads = _stub_overloads().get(name)
    assert overloads, f"the stubs lack {name}"
    for overload in overloads:
        assert _parameters(overload) == wanted
