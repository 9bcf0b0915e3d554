// When the pipeline calls in another thread: only when the write waits for
// the kernel. Its threads take turns at reading and at writing (pipeline.cpp);
// one that has just written a piece looks at who wants which turn. Where
// the kernel outruns the copies, a thread waits to read or to write at that
// moment, and the threads it has keep the write busy.
#pragma once

namespace uniform {

struct ThreadsAndTurns {
  bool reader_wanted = false;       // a thread reads, or waits to
  bool next_piece_waiting = false;  // its thread waits to write it
  unsigned called = 0;              // threads in the run, the caller's too
  unsigned most = 0;                // threads the run may have
};

// Another thread is called in when, a piece just written, no thread reads or
// waits to, and the next piece is not yet ready: every thread is
// normalising, and the write and the reads wait for them.
constexpr bool another_thread(const ThreadsAndTurns& now) {
  return !now.reader_wanted && !now.next_piece_waiting && now.called < now.most;
}

}  // namespace uniform
