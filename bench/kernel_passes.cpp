// Runs one kernel over a text a given number of times, and nothing else
// that grows with the passes: bench/instructions.sh counts its
// instructions at two numbers of passes, and the difference is the
// kernel's alone.
//
//   kernel_passes --list
//   kernel_passes KERNEL FILE PASSES
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "corpus_pieces.h"
#include "kernels/kernel.h"

namespace {

const uniform::Kernel* kernel_named(std::string_view name) {
  for (const uniform::Kernel* k : uniform::available_kernels()) {
    if (name == k->name) return k;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--list") {
    for (const uniform::Kernel* k : uniform::available_kernels()) {
      std::printf("%s\n", k->name);
    }
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: kernel_passes --list | KERNEL FILE PASSES\n");
    return 2;
  }
  const uniform::Kernel* kernel = kernel_named(argv[1]);
  if (kernel == nullptr) {
    std::fprintf(stderr, "kernel_passes: no kernel %s here\n", argv[1]);
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  if (!in.eof() && in.fail()) {
    std::fprintf(stderr, "kernel_passes: cannot read %s\n", argv[2]);
    return 1;
  }
  const long passes = std::strtol(argv[3], nullptr, 10);
  uniform::PieceBuffer out;
  for (long i = 0; i < passes; ++i) {
    uniform::bench::normalise_all(*kernel, text, out);
  }
  return 0;
}
