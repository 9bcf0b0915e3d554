#include "library/run.h"

namespace uniform::library {

namespace {

// Asks the caller before every read whether to go on: reads come once a
// piece, and a refused read ends the run as a failed one would.
class CancellableSource final : public ByteSource {
 public:
  CancellableSource(ByteSource& input, const std::function<bool()>& cancelled)
      : input_(input), cancelled_(cancelled) {}
  long read(char* data, std::size_t n) override {
    if (stopped_) return -1;
    if (cancelled_ && cancelled_()) {
      stopped_ = true;
      return -1;
    }
    return input_.read(data, n);
  }
  void interrupt() override { input_.interrupt(); }
  bool stopped() const { return stopped_; }

 private:
  ByteSource& input_;
  const std::function<bool()>& cancelled_;
  bool stopped_ = false;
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
