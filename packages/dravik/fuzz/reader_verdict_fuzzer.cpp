// Any byte string: the engine's scanner and the JSON reader judge it alike but for what stands
// inside strings (the scanner does not check escapes or UTF-8) and the reader's nesting limit,
// and where both take it they see the same values.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../tests/reader_agreement.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string differs = dravik::reader_disagreement(text);
  if (!differs.empty()) {
    std::fprintf(stderr, "scanner and reader disagree: %s\n", differs.c_str());
    std::abort();
  }
  return 0;
}
