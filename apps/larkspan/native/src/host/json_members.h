// Source-order walks over JSON text that the reader has already accepted. The in-memory value
// folds a repeated member name into one; these walks see every member as written, for decoders
// that must refuse a repeated name or report the first bad member in sending order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspan::host {

struct RawMember {
  std::string key;         // decoded member name
  std::string_view value;  // the member value's source text
};

// The members of the object whose source text is `object_text`, in source order, repeats
// included. `object_text` must be one valid JSON object (surrounding white space allowed);
// anything else yields none.
std::optional<std::vector<RawMember>> raw_members(std::string_view object_text);

// The elements' source texts of the array `array_text`; none when it is no array.
std::optional<std::vector<std::string_view>> raw_elements(std::string_view array_text);

}  // namespace larkspan::host
