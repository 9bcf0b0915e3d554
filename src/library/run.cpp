#include "library/run.h"

#include <chrono>

#include "io/utf8_sniffer.h"

namespace uniform::library {

namespace {

// Tells the caller how many bytes have been read after each read, and asks
// it whether to go on before the first read and then every few
// milliseconds of reads (they come once a piece or more often): often
// enough to stop at once for a person, seldom enough to cost nothing when
// the check is dear (Python's takes the GIL). A refused read ends the run
// as a failed one would.
constexpr std::chrono::milliseconds ask_every{5};

class CancellableSource final : public ByteSource {
 public:
  CancellableSource(ByteSource& input, const Options& options)
      : input_(input),
        cancelled_(options.cancelled),
        progress_(options.progress) {}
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
    const long got = input_.read(data, n);
    if (got > 0 && progress_) {
      read_ += static_cast<std::uint64_t>(got);
      if (!progress_(read_)) {
        stopped_ = true;
        return -1;
      }
    }
    return got;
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
  const std::function<bool(std::uint64_t)>& progress_;
  std::uint64_t read_ = 0;
  bool stopped_ = false;
  bool asked_ = false;
  std::chrono::steady_clock::time_point last_;
};

// Where the sniffer's warning goes: to the caller's call.
class VerdictSink final : public ByteSink {
 public:
  explicit VerdictSink(const std::function<void()>& looks_utf8)
      : looks_utf8_(looks_utf8) {}
  bool write(const char*, std::size_t) override {
    looks_utf8_();
    return true;
  }

 private:
  const std::function<void()>& looks_utf8_;
};

StreamEnd run_pipeline_with(ByteSource& source, ByteSink& output,
                            const Options& options, std::uint64_t* lines,
                            std::uint64_t size_hint, ByteWriter* console) {
  PipelineOptions pipeline;
  pipeline.encoding = options.utf8 ? Encoding::utf8 : Encoding::latin1;
  pipeline.threads = threads_for(options, size_hint);
  return run_pipeline(source, output, console, pipeline, lines);
}

}  // namespace

unsigned threads_for(const Options& options, std::uint64_t size_hint) {
  return size_hint <= single_thread_limit ? 1 : options.threads;
}

StreamEnd run(ByteSource& input, ByteSink& output, const Options& options,
              std::uint64_t* lines, std::uint64_t size_hint,
              ByteWriter* console) {
  CancellableSource source(input, options);
  StreamEnd end;
  if (options.looks_utf8 && !options.utf8) {
    VerdictSink verdict(options.looks_utf8);
    Utf8Sniffer sniffed(source, verdict, "utf-8");
    end =
        run_pipeline_with(sniffed, output, options, lines, size_hint, console);
  } else {
    end = run_pipeline_with(source, output, options, lines, size_hint, console);
  }
  if (source.stopped()) throw Cancelled();
  return end;
}

}  // namespace uniform::library
