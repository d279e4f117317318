// Decodes arbitrary bytes as a compressed stream. Whatever the bytes, the
// decoder must stay inside the stream and its output limit, say why it
// rejects a stream, and give output that compresses and decodes back to
// itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "format/compressor.h"

namespace {

constexpr size_t kOutputLimit = 1 << 16;

void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> output;
  size_t consumed = 0;
  std::string error;
  if (!qv::decodeStream(data, size, output, &consumed, &error, kOutputLimit)) {
    if (error.empty()) fail("a rejected stream without an error");
    if (output.size() > kOutputLimit) fail("the output limit was passed");
    return 0;
  }
  if (consumed > size || consumed < 5) fail("consumed is out of range");
  if (output.size() > kOutputLimit) fail("the output limit was passed");

  const std::vector<uint8_t> again = qv::compressBuffer(output.data(), output.size());
  std::vector<uint8_t> back;
  if (!qv::decodeStream(again.data(), again.size(), back, &consumed, &error) ||
      consumed != again.size() || back != output)
    fail("decoded output does not survive a round trip");
  return 0;
}
