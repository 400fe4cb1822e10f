// Writes a generated register: reestron-gen N SEED OUT writes N enterprises, drawn from SEED, as
// a data file at OUT. The same N and SEED always give the same file.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>

#include "samples/RegisterGenerator.h"

namespace {

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

int main(int argc, char* argv[]) {
  std::size_t count = 0;
  std::uint64_t seed = 0;
  if (argc != 4 || !ParseNumber(argv[1], count) || !ParseNumber(argv[2], seed)) {
    std::fprintf(stderr,
                 "usage: reestron-gen N SEED OUT\n"
                 "  writes N generated enterprises, drawn from the number SEED, as a data file\n");
    return 2;
  }
  try {
    WriteRegisterFile(argv[3], count, seed);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "reestron-gen: %s\n", error.what());
    return 1;
  }
  return 0;
}
