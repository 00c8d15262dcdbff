// Reading never crashes; whatever is read writes (compact and pretty) to text that reads back to
// the same compact text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/value.h"
#include "json/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = json::read(text);
  if (!doc.ok()) {
    if (doc.error().find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  const std::string compact = json::to_compact(doc->root());
  auto again = json::read(compact);
  if (!again.ok() || json::to_compact(again->root()) != compact) std::abort();
  const std::string pretty = json::to_pretty(doc->root());
  auto from_pretty = json::read(pretty);
  if (!from_pretty.ok() || json::to_compact(from_pretty->root()) != compact) std::abort();
  return 0;
}
