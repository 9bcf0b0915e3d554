// Setting a program's process up at its start: what the library's calls
// never do, and a program does once before anything else.
#pragma once

namespace uniform::platform {

enum class BrokenPipe {
  reported,  // a failed write, so that a program can report it and go on
  ends_run,  // as for cat: a reader that has gone ends the process quietly
};

enum class ClosedStreams {
  // Standard input, output or error closed by the caller reads as empty and
  // takes every write, as /dev/null: for progress lines and warnings.
  quiet,
  // Standard input or output closed by the caller fails every read or
  // write with the system's bad-descriptor error, as for cat: for a filter
  // whose standard streams are its data. Standard error stays quiet.
  fail,
};

// Makes write failures come back as errors instead of signals that would
// end the process before it can report them (a broken pipe as asked), and
// keeps a standard stream the caller closed from being taken by a file
// the program opens.
void prepare_process(BrokenPipe broken_pipe = BrokenPipe::reported,
                     ClosedStreams closed = ClosedStreams::quiet);

}  // namespace uniform::platform
