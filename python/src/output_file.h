// uniform._uniform.Output: the programs' safe output as a binary file
// object that the Python calls write a stream's result into.
#pragma once

#include <pybind11/pybind11.h>

namespace uniform::python {

void add_output_class(pybind11::module_& module);

}  // namespace uniform::python
