// Reply writing: the JSON object writer and the row forms shared by the commands.
#include "commands/reply.h"

#include "json/writer.h"

namespace larkspan {

// Starts every reply with 128 bytes of room, so small replies are built without the buffer
// growing.
std::string reply_buffer() {
  std::string out;
  out.reserve(128);
  return out;
}

std::string null_reply() {
  std::string out = reply_buffer();
  out += "null";
  return out;
}

std::string text_reply(std::string_view text) {
  std::string out = reply_buffer();
  // Room for the text plus its two quotes; escaping may still grow the buffer past that.
  out.reserve(text.size() + 2);
  json::write_string(out, text);
  return out;
}

void write_u64(std::string& out, std::uint64_t value) {
  json::write_u64(out, value);
}

JsonObject::JsonObject(std::string& out) : out_(out) {
  out_.push_back('{');
}

// The first member gets no comma, and each later one a leading comma. The caller must write
// exactly one value into the returned buffer before the next member, because nested objects and
// arrays write into the same string.
std::string& JsonObject::member(std::string_view name) {
  if (!first_) out_.push_back(',');
  first_ = false;
  json::write_string(out_, name);
  out_.push_back(':');
  return out_;
}

void JsonObject::string(std::string_view name, std::string_view value) {
  json::write_string(member(name), value);
}

JsonArray::JsonArray(std::string& out) : out_(out) {
  out_.push_back('[');
}

// Works like JsonObject::member: a comma before every element but the first, then exactly one
// value from the caller.
std::string& JsonArray::element() {
  if (!first_) out_.push_back(',');
  first_ = false;
  return out_;
}

// Members go out in a fixed order, and "parent_id", "key" and "array_index" are null when the row
// lacks them.
void write_tree_row(std::string& out, const dravik::TreeRow& row) {
  JsonObject obj(out);
  obj.u64("id", row.id);
  write_optional_u32(obj, "parent_id", row.parent_id);
  if (row.key) {
    obj.string("key", *row.key);
  } else {
    obj.null("key");
  }
  write_optional_u32(obj, "array_index", row.array_index);
  write_value_type(obj, row.value_type);
  obj.u64("child_count", row.child_count);
  obj.u64("depth", row.depth);
  obj.u64("byte_start", row.byte_start);
  obj.u64("byte_end", row.byte_end);
  obj.u64("line", row.line);
  obj.u64("column", row.column);
  obj.string("preview", row.preview);
  obj.close();
}

void write_tree_rows(JsonObject& obj, std::span<const dravik::TreeRow> rows) {
  std::string& out = obj.member("nodes");
  JsonArray list(out);
  // Each row is written straight into the shared buffer after the array's separator.
  for (const auto& row : rows) write_tree_row(list.element(), row);
  list.close();
}

void write_value_type(JsonObject& obj, dravik::NodeKind kind) {
  obj.string("value_type", dravik::kind_name(kind));
}

// Writes the value as a number, or null when the optional is empty.
void write_optional_u32(JsonObject& obj, std::string_view name,
                        std::optional<std::uint32_t> value) {
  if (value) {
    obj.u64(name, *value);
  } else {
    obj.null(name);
  }
}

void write_path_field(JsonObject& obj, std::string_view path) {
  obj.string("path", path);
}

void write_pointer_field(JsonObject& obj, std::string_view pointer) {
  obj.string("pointer", pointer);
}

}  // namespace larkspan
