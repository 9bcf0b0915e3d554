#include "library/run.h"

#include <chrono>

namespace uniform::library {

namespace {

// Asks the caller whether to go on before the first read and then every
// few milliseconds of reads (they come once a piece or more often): often
// enough to stop at once for a person, seldom enough to cost nothing when
// the check is dear (Python's takes the GIL). A refused read ends the run
// as a failed one would.
constexpr std::chrono::milliseconds ask_every{5};

class CancellableSource final : public ByteSource {
 public:
  CancellableSource(ByteSource& input, const std::function<bool()>& cancelled)
      : input_(input), cancelled_(cancelled) {}
  long read(char* data, std::size_t n) override {
    if (stopped_) return -1;
    if (cancelled_ && due()) {
      const bool stop = cancelled_();
      // From the answer on: a check that took long leaves the next one as
      // far from it as any other.
      last_ = std::chrono::steady_clock::now();
      if (stop) {
        stopped_ = true;
        return -1;
      }
    }
    return input_.read(data, n);
  }
  void interrupt() override { input_.interrupt(); }
  bool stopped() const { return stopped_; }

 private:
  bool due() {
    const auto now = std::chrono::steady_clock::now();
    if (asked_ && now - last_ < ask_every) return false;
    asked_ = true;
    return true;
  }

  ByteSource& input_;
  const std::function<bool()>& cancelled_;
  bool stopped_ = false;
  bool asked_ = false;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace

unsigned threads_for(const Options& options, std::uint64_t size_hint) {
  return size_hint <= single_thread_limit ? 1 : options.threads;
}

StreamEnd run(ByteSource& input, ByteSink& output, const Options& options,
              std::uint64_t* lines, std::uint64_t size_hint) {
  CancellableSource source(input, options.cancelled);
  PipelineOptions pipeline;
  pipeline.encoding = options.utf8 ? Encoding::utf8 : Encoding::latin1;
  pipeline.threads = threads_for(options, size_hint);
  const StreamEnd end =
      normalise_stream(source, output, nullptr, pipeline, lines);
  if (source.stopped()) throw Cancelled();
  return end;
}

}  // namespace uniform::library
