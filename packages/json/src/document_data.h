// The flat table behind json::Document, shared by the reader (which fills it) and the value
// accessors (which read it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "table.h"

namespace json {

// One value. Strings and numbers: `a` is the byte offset of the text, `b` its length; the text is
// in the source unless `flag` is set (decoded into the arena). Arrays: with `flag` set every
// element is a scalar and element i is node `a` + i; otherwise `a` is the first slot in
// `elements`. Objects: `a` is the first slot in `members`. Containers: `b` is the count.
// Booleans: `a` is 0 or 1.
struct Node {
  Kind kind;
  bool flag;
  std::uint32_t a;
  std::uint32_t b;
};

// One object member. The top bit of `value` marks a name decoded into the arena (value indexes
// stay below 2^31 because every value but the root needs a separator byte before it).
struct Member {
  std::uint32_t key_offset;
  std::uint32_t key_length;
  std::uint32_t value;

  static constexpr std::uint32_t kArenaBit = 0x80000000u;
  std::uint32_t value_index() const { return value & ~kArenaBit; }
  bool key_in_arena() const { return (value & kArenaBit) != 0; }
};

// Objects with at least this many members get a hash index (for duplicate detection while
// reading and for find() afterwards); smaller ones are searched linearly.
inline constexpr std::uint32_t kHashedObjectSize = 16;

// The hash index of one large object: an open-addressing table of member ordinals + 1 (0 is
// empty) in `DocumentData::hash_slots` from `slot_start`, `mask + 1` slots long.
struct ObjectIndex {
  std::uint32_t member_start;  // the object's first slot in `members`: the lookup key
  std::uint32_t slot_start;
  std::uint32_t mask;
};

std::uint64_t hash_key(std::string_view key);

struct DocumentData {
  const char* source = nullptr;
  std::size_t source_size = 0;
  // The compact form of the root is never longer than the source text; the pretty form is at most
  // this much longer (see the reader). Writers reserve room from these.
  std::uint64_t pretty_extra = 0;
  Table<Node> nodes;
  Table<std::uint32_t> elements;
  Table<Member> members;
  Table<std::uint32_t> hash_slots;
  std::vector<ObjectIndex> object_indexes;  // sorted by member_start
  Table<char> arena;

  std::string_view text_of(const char* base_for_source, bool in_arena, std::uint32_t offset,
                           std::uint32_t length) const {
    return {(in_arena ? arena.data() : base_for_source) + offset, length};
  }
  std::string_view key_of(const Member& m) const {
    return text_of(source, m.key_in_arena(), m.key_offset, m.key_length);
  }
  std::size_t memory_bytes() const;

  static Value make_value(const DocumentData* d, std::uint32_t index) { return Value(d, index); }
  static const DocumentData* of(const Value& v) { return v.data_; }
  // Array element i's node (i < count).
  std::uint32_t element(const Node& array, std::uint32_t i) const {
    return array.flag ? array.a + i : elements[array.a + i];
  }
  static Document make_document(std::unique_ptr<DocumentData> d) { return Document(std::move(d)); }
};

}  // namespace json
