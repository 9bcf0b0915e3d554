// progress: a Python callable given the bytes of input read so far, from
// whichever of the library's threads read.
#pragma once

#include <Python.h>

#include "callback_errors.h"
#include "uniform/normalise.h"

namespace uniform::python {

// Sets options' progress callback to call callable (borrowed: the call's
// own argument, alive for as long as the call) with the bytes read so
// far; its exception is kept in errors and stops the call. Nothing for a
// null callable.
void call_progress(Options& options, CallbackErrors& errors,
                   PyObject* callable);

}  // namespace uniform::python
