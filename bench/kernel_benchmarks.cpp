// Bytes per second of every kernel this processor runs, and of the whole
// in-memory pipeline, on a generated Portuguese-like corpus.
//
//   build/release/bench/kernel_benchmarks [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "corpus_pieces.h"
#include "kernels/kernel.h"
#include "pieces/piece_reader.h"
#include "pieces/pipeline.h"
#include "pieces/sentence_numbers.h"

namespace {

// Handed to make_corpus as its --size argument; M is a binary suffix there, so this is 64 *
// 1048576 = 67108864 bytes.
constexpr const char* corpus_size = "64M";

// The corpus, made once by make_corpus into a folder of this run's own, so
// that two runs at once do not share a file.
const std::string& corpus() {
  // The lambda runs on the first call only; later calls return the same string, so pointers to it
  // stay valid until the program ends. If it throws, nothing is stored and the next call tries
  // again.
  static const std::string text = [] {
    std::string folder =
        (std::filesystem::temp_directory_path() / "uniform-kernel-bench-XXXXXX")
            .string();
    if (::mkdtemp(folder.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    // The single quotes in the command keep a temporary path with spaces in one argument.
    const std::string path = folder + "/corpus.txt";
    const std::string command = std::string(UNIFORM_MAKE_CORPUS) + " --size " +
                                corpus_size + " --seed 1 '" + path + "'";
    const int status = std::system(command.c_str());
    // The file is read and the folder removed before the status is checked, so a failed
    // make_corpus leaves no folder behind. A missing file just reads as an empty string, and the
    // status then raises the error.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove_all(folder);
    if (status != 0) throw std::runtime_error("make_corpus failed");
    return bytes;
  }();
  return text;
}

// The same text with no trigger left: what a kernel does between labels.
const std::string& prose() {
  // Each replaced byte becomes exactly one 'x', so the text keeps its length and its line ends,
  // and its rates compare directly with those of corpus().
  static const std::string text = [] {
    std::string s = corpus();
    for (char& c : s) {
      if ((c >= '0' && c <= '9') || c == '@' || c == 'w' || c == 'f') c = 'x';
    }
    return s;
  }();
  return text;
}

void kernel_benchmark(benchmark::State& state, const uniform::Kernel* kernel,
                      const std::string* text) {
  uniform::PieceBuffer out;
  for (auto _ : state) {
    uniform::bench::normalise_all(*kernel, *text, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text->size()));
}

// memcpy of the whole corpus into a buffer of its size: the yardstick that
// the kernels' rates are read against, measured in the same run.
void memcpy_benchmark(benchmark::State& state) {
  const std::string& text = corpus();
  std::unique_ptr<char[]> copy(new char[text.size()]);
  std::memset(copy.get(), 0, text.size());  // its pages, before the timing
  for (auto _ : state) {
    std::memcpy(copy.get(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}

// Accepts every write and drops the bytes, so no output device counts in the pipeline's time.
class DiscardSink final : public uniform::ByteSink {
 public:
  bool write(const char*, std::size_t) override { return true; }
};

void pipeline_benchmark(benchmark::State& state) {
  const std::string& text = corpus();
  uniform::PipelineOptions options;
  options.threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    uniform::StringSource in(text);
    DiscardSink out;
    DiscardSink console_sink;
    uniform::ByteWriter console(console_sink);
    uniform::run_pipeline(in, out, &console, options);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
  state.SetLabel(std::string("kernel ") + uniform::best_kernel().name);
}

// The progress lines of 1,100 lines a piece (the corpus's pieces hold about
// as many), from "Sentence 1" on.
void progress_benchmark(benchmark::State& state) {
  constexpr std::uint64_t lines = 1100;
  uniform::PieceBuffer out;
  // Grows by 1100 an iteration, so the numbers written get longer as the run goes on: the second
  // iteration starts after sentence 1100, the third after 2200.
  std::uint64_t before = 0;
  for (auto _ : state) {
    out.clear();
    uniform::SentenceNumbers(before).write(out, lines);
    before += lines;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(lines));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("memcpy/corpus", memcpy_benchmark)
      ->Unit(benchmark::kMillisecond);
  for (const uniform::Kernel* kernel : uniform::available_kernels()) {
    benchmark::RegisterBenchmark(
        (std::string("kernel/") + kernel->name + "/corpus").c_str(),
        kernel_benchmark, kernel, &corpus())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        (std::string("kernel/") + kernel->name + "/no_triggers").c_str(),
        kernel_benchmark, kernel, &prose())
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("progress/lines", progress_benchmark);
  benchmark::RegisterBenchmark("pipeline/threads", pipeline_benchmark)
      ->Arg(1)
      ->Arg(2)
      ->Arg(4)
      ->Arg(8)
      ->Arg(15)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
