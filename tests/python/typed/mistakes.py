"""Mistakes that mypy must catch with the module's stubs."""

import uniform

wrong_type: list[bytes] = uniform.normalise_many(["a"])
not_text: str = uniform.normalise(b"a")
not_a_text = uniform.normalise(12)
no_source = uniform.normalise_stream(object(), object())
bad_progress = uniform.normalise_file("a", progress=3)
