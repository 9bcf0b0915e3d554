// Reads Latin-1 text on standard input and writes it normalised to standard
// output, with the number of sentences on standard error.
#include <uniform/normalise.h>

#include <cstdint>
#include <iostream>
#include <iterator>
#include <string>

int main() {
  std::cin >> std::noskipws;
  const std::string text{std::istreambuf_iterator<char>(std::cin),
                         std::istreambuf_iterator<char>()};
  std::uint64_t sentences = 0;
  std::cout << uniform::normalise(text, &sentences);
  std::cerr << "sentences: " << sentences << '\n';
  return std::cout.flush() ? 0 : 1;
}
