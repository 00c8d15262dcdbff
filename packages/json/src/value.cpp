// Read access to the flat table: every accessor is safe on a value of the wrong kind or an index
// out of range (it answers the empty form: false, "", 0, a null Value, nullopt).
#include <algorithm>
#include <cstring>

#include "document_data.h"
#include "json/value.h"

namespace json {

namespace {

// Copies n bytes, at most 8, into a zeroed word, so the bytes of a short tail leave the rest of
// the word zero.
std::uint64_t load_u64(const char* p, std::size_t n) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, n);
  return v;
}

}  // namespace

// A fast 64-bit multiply-mix over 8-byte words; keys are usually short.
std::uint64_t hash_key(std::string_view key) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  // The seed comes from the length, which keeps apart keys that differ only by trailing zero
  // bytes. For example, "a" and "a\0" load the same tail word but start from different seeds.
  std::uint64_t h = key.size() * kMul;
  const char* p = key.data();
  std::size_t n = key.size();
  while (n >= 8) {
    h = (h ^ load_u64(p, 8)) * kMul;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  // A tail of 1 to 7 bytes is mixed in as one zero-padded word.
  if (n > 0) {
    h = (h ^ load_u64(p, n)) * kMul;
    h ^= h >> 29;
  }
  // The last multiply and fold bring high bits down into the low bits, which find() selects with
  // the table mask.
  h *= kMul;
  return h ^ (h >> 32);
}

// Counts capacities rather than sizes, so reserved but unused room is included.
std::size_t DocumentData::memory_bytes() const {
  return sizeof(DocumentData) + nodes.capacity() * sizeof(Node) +
         elements.capacity() * sizeof(std::uint32_t) + members.capacity() * sizeof(Member) +
         hash_slots.capacity() * sizeof(std::uint32_t) +
         object_indexes.capacity() * sizeof(ObjectIndex) + arena.capacity();
}

Kind Value::kind() const {
  // A Value without data is the null value. Otherwise the kind is read from its node.
  return data_ ? data_->nodes[index_].kind : Kind::null;
}

bool Value::as_bool() const {
  if (!data_) return false;
  const Node& n = data_->nodes[index_];
  // A boolean keeps its truth in field a.
  return n.kind == Kind::boolean && n.a != 0;
}

std::string_view Value::number_text() const {
  if (!data_) return {};
  const Node& n = data_->nodes[index_];
  if (n.kind != Kind::number) return {};
  // Numbers always pass false, so they are read as a slice of the source at offset a with length
  // b.
  return data_->text_of(data_->source, false, n.a, n.b);
}

std::string_view Value::as_string() const {
  if (!data_) return {};
  const Node& n = data_->nodes[index_];
  if (n.kind != Kind::string) return {};
  return data_->text_of(data_->source, n.flag, n.a, n.b);
}

std::size_t Value::size() const {
  if (!data_) return 0;
  const Node& n = data_->nodes[index_];
  // For arrays and objects, field b holds the element or member count.
  return n.kind == Kind::array || n.kind == Kind::object ? n.b : 0;
}

Value Value::at(std::size_t i) const {
  if (!data_) return {};
  const Node& n = data_->nodes[index_];
  if (n.kind != Kind::array || i >= n.b) return {};
  // element() turns position i into the node index of that element.
  return Value(data_, data_->element(n, static_cast<std::uint32_t>(i)));
}

std::string_view Value::key_at(std::size_t i) const {
  if (!data_) return {};
  const Node& n = data_->nodes[index_];
  if (n.kind != Kind::object || i >= n.b) return {};
  // An object's members are contiguous in the members table, starting at n.a.
  return data_->key_of(data_->members[n.a + i]);
}

Value Value::value_at(std::size_t i) const {
  if (!data_) return {};
  const Node& n = data_->nodes[index_];
  if (n.kind != Kind::object || i >= n.b) return {};
  return Value(data_, data_->members[n.a + i].value_index());
}

std::optional<Value> Value::find(std::string_view key) const {
  if (!data_) return std::nullopt;
  const Node& n = data_->nodes[index_];
  if (n.kind != Kind::object) return std::nullopt;
  const Member* first = data_->members.data() + n.a;
  // Small objects are searched linearly in member order. The length is compared first to skip most
  // byte comparisons.
  if (n.b < kHashedObjectSize) {
    for (std::uint32_t i = 0; i < n.b; ++i) {
      if (first[i].key_length == key.size() && data_->key_of(first[i]) == key) {
        return Value(data_, first[i].value_index());
      }
    }
    return std::nullopt;
  }
  // Larger objects have an ObjectIndex entry. The lower_bound requires object_indexes to be sorted
  // by member_start.
  const auto& indexes = data_->object_indexes;
  auto it = std::lower_bound(
      indexes.begin(), indexes.end(), n.a,
      [](const ObjectIndex& x, std::uint32_t start) { return x.member_start < start; });
  if (it == indexes.end() || it->member_start != n.a) return std::nullopt;  // not reached
  const std::uint32_t* slots = data_->hash_slots.data() + it->slot_start;
  // Linear probing: h advances by one and the mask picks the slot. A slot holds the member
  // position plus one, so 0 marks an empty slot. The loop ends only on a match or an empty slot,
  // so every table must keep at least one empty slot.
  for (std::uint64_t h = hash_key(key);; ++h) {
    std::uint32_t slot = slots[h & it->mask];
    if (slot == 0) return std::nullopt;
    const Member& m = first[slot - 1];
    if (m.key_length == key.size() && data_->key_of(m) == key) {
      return Value(data_, m.value_index());
    }
  }
}

// Answers the first position at or after `from` whose value is an array or object, else the size.
// Any other kind answers 0. For [1,[],"x",{},2]: from 0 gives 1, from 2 gives 3, from 4 gives 5,
// and from 9 is clamped to 5.
std::size_t Value::next_container(std::size_t from) const {
  if (!data_) return 0;
  const Node& n = data_->nodes[index_];
  auto container = [&](std::uint32_t v) {
    const Kind k = data_->nodes[v].kind;
    return k == Kind::array || k == Kind::object;
  };
  std::size_t i = from;
  if (n.kind == Kind::array) {
    // The flag marks an array that holds scalars only, so there is nothing to scan.
    if (n.flag) return n.b;  // scalars only
    for (; i < n.b && !container(data_->elements[n.a + i]); ++i) {
    }
    return std::min<std::size_t>(i, n.b);
  }
  if (n.kind == Kind::object) {
    for (; i < n.b && !container(data_->members[n.a + i].value_index()); ++i) {
    }
    return std::min<std::size_t>(i, n.b);
  }
  return 0;
}

void Value::prefetch() const {
  // Only a cache hint: it reads nothing and changes nothing.
  if (data_) __builtin_prefetch(data_->nodes.data() + index_);
}

Document::Document() = default;
Document::Document(std::unique_ptr<DocumentData> data) : data_(std::move(data)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Value Document::root() const {
  // Node 0 is always the root. A default-constructed document, or one with no nodes, answers a
  // null root.
  if (!data_ || data_->nodes.empty()) return {};
  return Value(data_.get(), 0);
}

std::size_t Document::value_count() const {
  return data_ ? data_->nodes.size() : 0;
}

std::size_t Document::memory_bytes() const {
  return data_ ? data_->memory_bytes() : 0;
}

}  // namespace json
