// Normalized paths: their text form, step by step.
#include <cstdio>

#include "jsonpath/jsonpath.h"
#include "node_list_data.h"

namespace jsonpath {

namespace detail {

void append_path_step(std::string& out, std::string_view name, std::size_t index, bool is_index) {
  out += '[';
  if (is_index) {
    out += std::to_string(index);
  } else {
    out += '\'';
    for (char c : name) {
      switch (c) {
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\'':
          out += "\\'";
          break;
        case '\\':
          out += "\\\\";
          break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            out += buf;
          } else {
            out += c;
          }
      }
    }
    out += '\'';
  }
  out += ']';
}

}  // namespace detail

// An empty path yields just "$".
void append_normalized_path(std::string& out, const NormalizedPath& path) {
  out += '$';
  for (const PathElement& e : path) detail::append_path_step(out, e.name, e.index, e.is_index);
}

std::string normalized_path_text(const NormalizedPath& path) {
  std::string out;
  append_normalized_path(out, path);
  return out;
}

}  // namespace jsonpath
