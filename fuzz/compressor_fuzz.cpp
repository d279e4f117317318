// Compresses arbitrary bytes with every match search: all must give the
// reference's stream, and decoding it must give back the input with every
// stream byte used. The best level must decode back as well, and be no
// longer.
//
// An input whose first byte has its high bit set is tiled: the rest of it is
// repeated to (low seven bits + 1) * 256 bytes, so that short fuzz inputs also
// reach past the window and the block.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "format/compressor.h"

namespace {

void fail(const char* what, size_t size) {
  std::fprintf(stderr, "%s (input of %zu bytes)\n", what, size);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input(data, data + size);
  if (size >= 2 && (data[0] & 0x80) != 0) {
    const size_t length = (static_cast<size_t>(data[0] & 0x7F) + 1) * 256;
    input.clear();
    while (input.size() < length) input.push_back(data[1 + input.size() % (size - 1)]);
  }
  // The exhaustive scan is slow on long inputs without repeats.
  if (input.size() > 20000 && input.size() == size) return 0;

  const std::vector<uint8_t> expected = qv::compressBufferReference(input.data(), input.size());
  for (qv::SearchKind kind :
       {qv::SearchKind::Fast, qv::SearchKind::HashChains, qv::SearchKind::SuffixArray}) {
    if (qv::compressBufferWith(kind, input.data(), input.size()) != expected)
      fail("a search differs from the exhaustive scan", input.size());
  }
  if (qv::compressBuffer(input.data(), input.size()) != expected)
    fail("compressBuffer differs from the exhaustive scan", input.size());

  std::vector<uint8_t> output;
  size_t consumed = 0;
  std::string error;
  if (!qv::decodeStream(expected.data(), expected.size(), output, &consumed, &error))
    fail(("the stream does not decode: " + error).c_str(), input.size());
  if (consumed != expected.size()) fail("the end marker is not the last token", input.size());
  if (output != input) fail("decoding does not give back the input", input.size());

  // The best level: never longer than the standard stream, and sound.
  const std::vector<uint8_t> best =
      qv::compressBuffer(input.data(), input.size(), qv::CompressionLevel::Best);
  if (best.size() > expected.size()) fail("the best level is longer than the standard", size);
  if (!qv::decodeStream(best.data(), best.size(), output, &consumed, &error))
    fail(("the best stream does not decode: " + error).c_str(), input.size());
  if (consumed != best.size()) fail("the best stream's end marker is not last", input.size());
  if (output != input) fail("decoding the best stream does not give back the input", size);
  return 0;
}
