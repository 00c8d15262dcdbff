// Picking a few top-level members out of a command's argument object without reading it whole.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// The values of the members `keys` of the JSON object text `args`, one entry per key in the
// order of `keys`, none for a key that is absent (or past a fault of the text). A number is
// given in the form json::Value::number_text() gives it, so that equal integers give equal
// texts; any other value as written. Reading stops once every key is found, so that the text of
// a pasted document after them is not read: of a name that occurs twice, the first is taken
// (the page's arguments never repeat a name).
std::vector<std::optional<std::string>> arg_members(std::string_view args,
                                                    std::span<const std::string> keys);

}  // namespace shell
