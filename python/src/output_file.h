// uniform._uniform.Output: the programs' safe output as a binary file
// object that the Python calls write a stream's result into.
#pragma once

#include <pybind11/pybind11.h>

namespace uniform::python {

void add_output_class(pybind11::module_& module);

// A new Output for path, made like the file at like (or None).
pybind11::object make_output(const pybind11::handle& path,
                             const pybind11::handle& like);

}  // namespace uniform::python
