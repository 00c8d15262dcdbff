// The in-memory JSON value: a flat, read-only document built by json::read().
//
// A Document is one allocation-light table of values in document order plus a small arena for
// the strings that had escapes; strings without escapes and numbers are views into the source
// text, so the text passed to read() must outlive the Document (and every Value taken from it).
// Value is a cheap handle (document pointer + index), valid while its Document lives. Asking a
// value for what its kind does not have (as_string() of a number, at() past the end) answers the
// empty form: false, "", 0, a null Value or nullopt. A default Value is null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace json {

enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

class Document;
struct DocumentData;  // the table itself, defined by the reader

class Value {
 public:
  Value() = default;

  Kind kind() const;
  bool is_null() const { return kind() == Kind::null; }
  bool is_bool() const { return kind() == Kind::boolean; }
  bool is_number() const { return kind() == Kind::number; }
  bool is_string() const { return kind() == Kind::string; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_object() const { return kind() == Kind::object; }

  bool as_bool() const;  // boolean only
  // Number text: the source text, except that an integer without fraction or exponent that fits
  // 64 bits is in plain decimal form ("-0" reads "0"). Number only.
  std::string_view number_text() const;
  std::string_view as_string() const;  // decoded UTF-8; string only

  // Arrays: element count; objects: member count (repeated names counted once).
  std::size_t size() const;
  Value at(std::size_t i) const;                          // array element i < size()
  std::string_view key_at(std::size_t i) const;           // object member i's decoded name
  Value value_at(std::size_t i) const;                    // object member i's value
  std::optional<Value> find(std::string_view key) const;  // object member by name
  // The position of the first child (element or member value) at or after `from` that is an
  // array or an object, size() when there is none: a walk over the containers of a document
  // passes the scalars in one call.
  std::size_t next_container(std::size_t from) const;

  // Starts loading this value's entry of the table, for walks that will read it soon (a hint).
  void prefetch() const;

  // Identity within the document: stable index of this value in document order (root is 0).
  std::uint32_t index() const { return index_; }
  friend bool operator==(const Value& a, const Value& b) {
    return a.data_ == b.data_ && a.index_ == b.index_;
  }

 private:
  friend class Document;
  friend struct DocumentData;
  Value(const DocumentData* data, std::uint32_t index) : data_(data), index_(index) {}
  const DocumentData* data_ = nullptr;
  std::uint32_t index_ = 0;
};

class Document {
 public:
  Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  Value root() const;
  std::size_t value_count() const;   // number of values in the table
  std::size_t memory_bytes() const;  // heap bytes held, for the size report

 private:
  friend struct DocumentData;
  explicit Document(std::unique_ptr<DocumentData> data);
  std::unique_ptr<DocumentData> data_;
};

struct ReadOptions {
  std::size_t max_depth = 127;  // the 128th nested container fails
};

// Reads exactly one JSON value (RFC 8259, strict, UTF-8 only) with only space, tab, LF and CR
// around it. Errors read "{} at line {} column {}" (e.g. "trailing characters at line 1 column 5"):
// the line counts from 1, the column is the number of bytes of that line read when the reader
// stopped, so a fault at a byte names that byte's column. A \u escape of a lone surrogate is
// refused, so decoded strings are always valid UTF-8. Texts of 4 GiB or more are refused.
support::Result<Document> read(std::string_view text, const ReadOptions& options = {});

}  // namespace json
