// A replay file: decoded strictly, and what decodes encodes back to bytes that decode the same.
#include <string>

#include "engine/replay/replay.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korv;
  std::string error;
  auto replay = decodeReplay(std::string(reinterpret_cast<const char*>(data), size), error);
  if (!replay) {
    fuzz::check(!error.empty(), "a refused replay came without a reason");
    return 0;
  }
  const std::string once = encodeReplay(*replay);
  auto again = decodeReplay(once, error);
  fuzz::check(again.has_value(), "an encoded replay does not decode:", error);
  fuzz::check(encodeReplay(*again) == once, "a replay changes when encoded again");
  fuzz::check(again->frames.size() == replay->frames.size(), "frames were lost");
  return 0;
}
