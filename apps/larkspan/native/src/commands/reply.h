// Writing replies: compact JSON, members in a fixed order, straight into one growable buffer.
//
//   std::string out = reply_buffer();
//   JsonObject obj(out);              // writes "{"
//   obj.u64("total", total);          // ,"total":12 (no comma before the first member)
//   write_tree_rows(obj, rows);       // ,"nodes":[...]
//   obj.close();                      // writes "}"
//   return out;
//
// Strings are escaped by json::write_string. Shared member writers at the bottom serve every
// reply that holds rows, kinds, optional numbers, paths and pointers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dravik/index.h"
#include "dravik/parse.h"

namespace larkspan {

// An empty buffer with the first capacity every reply starts with (128 bytes).
std::string reply_buffer();
// "null".
std::string null_reply();
// The text as one JSON string.
std::string text_reply(std::string_view text);

void write_u64(std::string& out, std::uint64_t value);

class JsonObject {
 public:
  explicit JsonObject(std::string& out);
  // Writes the separator and "name": and returns the buffer for the value.
  std::string& member(std::string_view name);
  void u64(std::string_view name, std::uint64_t value) { write_u64(member(name), value); }
  void string(std::string_view name, std::string_view value);
  void boolean(std::string_view name, bool value) { member(name) += value ? "true" : "false"; }
  void null(std::string_view name) { member(name) += "null"; }
  void close() { out_.push_back('}'); }
  std::string& out() { return out_; }

 private:
  std::string& out_;
  bool first_ = true;
};

class JsonArray {
 public:
  explicit JsonArray(std::string& out);
  // Writes the separator and returns the buffer for the element.
  std::string& element();
  void close() { out_.push_back(']'); }

 private:
  std::string& out_;
  bool first_ = true;
};

// One TreeRow as an object of its twelve members.
void write_tree_row(std::string& out, const dravik::TreeRow& row);
// The member "nodes": the rows as an array of TreeRow objects.
void write_tree_rows(JsonObject& obj, std::span<const dravik::TreeRow> rows);
// The member "value_type": the kind's name.
void write_value_type(JsonObject& obj, dravik::NodeKind kind);
// The member `name`: the number, or null when absent.
void write_optional_u32(JsonObject& obj, std::string_view name, std::optional<std::uint32_t> value);
// The members "path" and "pointer".
void write_path_field(JsonObject& obj, std::string_view path);
void write_pointer_field(JsonObject& obj, std::string_view pointer);

}  // namespace larkspan
