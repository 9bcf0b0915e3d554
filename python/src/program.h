// python -m uniform: the program uniformcat itself, on this process's
// standard streams.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace uniform::python {

// uniformcat's exit status for args (its arguments after its name), with
// usage_name in its help.
int run_uniformcat(const std::string& usage_name, const pybind11::list& args);

}  // namespace uniform::python
