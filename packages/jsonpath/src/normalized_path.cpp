#include <cstdio>

#include "jsonpath/jsonpath.h"

namespace jsonpath {

void append_normalized_path(std::string& out, const NormalizedPath& path) {
  out += '$';
  for (const PathElement& e : path) {
    out += '[';
    if (e.is_index) {
      out += std::to_string(e.index);
    } else {
      out += '\'';
      for (char c : e.name) {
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
}

std::string normalized_path_text(const NormalizedPath& path) {
  std::string out;
  append_normalized_path(out, path);
  return out;
}

}  // namespace jsonpath
