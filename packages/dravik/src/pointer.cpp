// Display paths, JSON pointers (RFC 6901) and the way back from a pointer to a node.
#include <algorithm>
#include <cstring>

#include "dravik/index.h"
#include "utf8.h"

namespace dravik {
namespace {

// True only for a non-empty key whose first byte is an ASCII letter or "_" and whose other bytes
// are letters, digits or "_". So "a1" and "_x" pass, while "1a", "a-b", "" and any key with a byte
// from 0x80 up fail.
bool is_identifier(std::string_view key) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (key.empty() || !letter(key.front())) return false;
  return std::all_of(key.begin() + 1, key.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// Puts a backslash before each "\" and "'" inside single quotes, so the key it's becomes
// ['it\'s'].
void append_bracket_step(std::string& path, std::string_view key) {
  path += "['";
  for (char c : key) {
    if (c == '\\' || c == '\'') path.push_back('\\');
    path.push_back(c);
  }
  path += "']";
}

// Each byte is looked at once, so an inserted "~0" is never escaped again. For example, "a/b~"
// becomes "/a~1b~0".
void append_pointer_step(std::string& pointer, std::string_view key) {
  pointer.push_back('/');
  for (char c : key) {
    if (c == '~') {
      pointer += "~0";
    } else if (c == '/') {
      pointer += "~1";
    } else {
      pointer.push_back(c);
    }
  }
}

// Finds hits left to right without overlap and copies the text between them, then the tail after
// the last hit. With no hit, the result is the whole text.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

// RFC 6901 order: "~1" first, then "~0", so "~01" reads "~1".
std::string unescape_token(std::string_view token) {
  // A token without "~" has nothing to undo and is copied as it is.
  if (token.find('~') == std::string_view::npos) return std::string(token);
  return replace_all(replace_all(token, "~1", "/"), "~0", "~");
}

// Accepts an optional "+" and then decimal digits. Leading zeros are allowed, so "+07" gives 7. An
// empty token, a lone "+", any other byte, or a value past 64 bits gives nullopt. The test before
// multiplying is value * 10 + digit > UINT64_MAX, rearranged so that it cannot overflow.
std::optional<std::uint64_t> parse_array_index(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Whether the key token decodes to exactly `want`, without decoding when there is no escape.
bool key_equals(std::string_view token, std::string_view want) {
  // The token includes both quotes, which are cut off here. An unescaped body that is valid UTF-8
  // matches by plain comparison. An unescaped body that is not valid UTF-8 matches only
  // kReplacement.
  const std::string_view body = token.substr(1, token.size() - 2);
  if (body.find('\\') != std::string_view::npos) return decode_string_token(token) == want;
  if (body == want) return is_valid_utf8(body);
  return want == kReplacement && !is_valid_utf8(body);
}

}  // namespace

// Follows parent links from id up to the root, leaving out the root because its parent is kNoNode.
// It then appends one step per ancestor from the top down, starting from "$" and "". The root
// itself yields {"$", ""}.
NodePaths node_paths(std::span<const Node> nodes, std::string_view text, std::uint32_t id,
                     KeyForm form) {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t n = id; nodes[n].parent != kNoNode; n = nodes[n].parent) chain.push_back(n);
  NodePaths out{"$", ""};
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const KeyRef key = nodes[*it].key;
    // An array element adds "[3]" to the path and "/3" to the pointer.
    if (key.is_index()) {
      const std::string index = std::to_string(key.array_index());
      out.path += "[" + index + "]";
      out.pointer += "/" + index;
    } else if (key.is_key()) {
      const std::string whole =
          decode_string_token(text.substr(key.key_start(), key.key_end() - key.key_start()));
      // The step keeps the form of the whole key, so a shown path reads as the whole one cut.
      const std::string name =
          form == KeyForm::shown ? cut_to_chars(whole, kShownKeyChars) : std::string();
      const std::string_view step = form == KeyForm::shown ? name : whole;
      // The test runs on the whole key, so a shown path picks dot or bracket form exactly as the
      // full path does.
      if (is_identifier(whole)) {
        out.path += '.';
        out.path += step;
      } else {
        append_bracket_step(out.path, step);
      }
      // The pointer takes the same step as the path, escaped for RFC 6901.
      append_pointer_step(out.pointer, step);
    }
  }
  return out;
}

// Keeps whatever comes before the first "/". Each token is unescaped, cut to kShownKeyChars and
// escaped again, so "/a~1b" gives "/a~1b". Empty tokens stay empty, and index tokens are cut the
// same way.
std::string shown_pointer(std::string_view pointer) {
  const std::size_t first = pointer.find('/');
  if (first == std::string_view::npos) return std::string(pointer);
  std::string out(pointer.substr(0, first));
  // The last token has no closing "/" and runs to the end of the pointer.
  for (std::size_t begin = first + 1;;) {
    const std::size_t slash = pointer.find('/', begin);
    const std::string_view token = pointer.substr(
        begin, slash == std::string_view::npos ? std::string_view::npos : slash - begin);
    append_pointer_step(out, cut_to_chars(unescape_token(token), kShownKeyChars));
    if (slash == std::string_view::npos) return out;
    begin = slash + 1;
  }
}

// Starts at node 0 and takes one child per token. An empty pointer, or one without "/", gives 0.
std::optional<std::uint32_t> node_by_pointer(std::span<const Node> nodes, std::string_view text,
                                             std::string_view pointer) {
  if (nodes.empty()) return std::nullopt;
  std::uint32_t current = 0;
  std::size_t slash = pointer.find('/');  // the piece before the first "/" is skipped
  while (slash != std::string_view::npos) {
    const std::size_t begin = slash + 1;
    slash = pointer.find('/', begin);
    const std::string token = unescape_token(pointer.substr(
        begin, slash == std::string_view::npos ? std::string_view::npos : slash - begin));
    const Node& c = nodes[current];
    std::optional<std::uint32_t> next;
    if (c.kind() == NodeKind::object) {
      // The first child is current + 1, and the subtree_end of each child is the id of the next
      // sibling. The walk stops at the object's own subtree_end. With repeated names, the first
      // member wins.
      for (std::uint32_t child = current + 1; child < c.subtree_end;
           child = nodes[child].subtree_end) {
        const KeyRef key = nodes[child].key;
        if (key_equals(text.substr(key.key_start(), key.key_end() - key.key_start()), token)) {
          next = child;
          break;
        }
      }
    } else if (c.kind() == NodeKind::array) {
      // For index 2, the loop goes from current + 1 through two subtree_end jumps. An index at or
      // past child_count gives nullopt.
      const std::optional<std::uint64_t> index = parse_array_index(token);
      if (index && *index < c.child_count()) {
        std::uint32_t child = current + 1;
        for (std::uint64_t k = 0; k < *index; ++k) child = nodes[child].subtree_end;
        next = child;
      }
    }
    // A scalar node, a missing member or an invalid index ends the walk.
    if (!next) return std::nullopt;
    current = *next;
  }
  return current;
}

}  // namespace dravik
