// Single-pass JSON scanner: turns a document's bytes into a flat node table and a line-start
// table without decoding any string or number. Every node holds byte spans into the text it was
// scanned from; callers decode from those spans on demand (see index.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/table_allocator.h"
#include "support/result.h"

namespace dravik {

// Order matters: replies and stored data rely on these values.
enum class NodeKind : std::uint8_t { string, number, boolean, null, object, array };

// "string", "number", "boolean", "null", "object" or "array".
std::string_view kind_name(NodeKind kind);
constexpr bool is_container(NodeKind kind) {
  return kind == NodeKind::object || kind == NodeKind::array;
}

// Parent of the root; also never a valid node id (a node costs at least one byte).
inline constexpr std::uint32_t kNoNode = 0xFFFFFFFFu;

// How a node is reached from its parent: nothing (the root), an array index, or the byte span
// [key_start, key_end) of its object-key token, quotes included, undecoded.
//
// Packed into 8 bytes so that Node stays small: an object key always has key_end > key_start,
// an array index stores key_end 0, and the root stores (kNoNode, 0). Array indexes stay far
// below kNoNode since every element costs at least two bytes of the document.
class KeyRef {
 public:
  enum class Tag : std::uint8_t { none, index, key };

  constexpr KeyRef() = default;  // none
  static constexpr KeyRef none() { return KeyRef(); }
  static constexpr KeyRef index(std::uint32_t i) { return KeyRef(i, 0); }
  static constexpr KeyRef key(std::uint32_t start, std::uint32_t end) { return KeyRef(start, end); }

  constexpr Tag tag() const {
    if (b_ != 0) return Tag::key;
    return a_ == kNoNode ? Tag::none : Tag::index;
  }
  constexpr bool is_none() const { return tag() == Tag::none; }
  constexpr bool is_index() const { return tag() == Tag::index; }
  constexpr bool is_key() const { return tag() == Tag::key; }

  constexpr std::uint32_t array_index() const { return a_; }  // is_index() only
  constexpr std::uint32_t key_start() const { return a_; }    // is_key() only: opening quote
  constexpr std::uint32_t key_end() const { return b_; }      // is_key() only: after closing quote

  friend constexpr bool operator==(const KeyRef&, const KeyRef&) = default;

 private:
  constexpr KeyRef(std::uint32_t a, std::uint32_t b) : a_(a), b_(b) {}
  std::uint32_t a_ = kNoNode;
  std::uint32_t b_ = 0;
};

// One JSON value. Ids are positions in DocumentIndex::nodes (pre-order; the root is 0).
//
// 28 bytes, since the table holds one per value: the kind and the child count share one word,
// and the depth is not stored (depth_of, or counted by a walk from the root). The word holds an
// array's count under the top bit, an object's under the next one, and a scalar's kind alone.
// The counts fit: an array element costs two bytes of the document at least and an object
// member five, and a document is shorter than 4 GiB.
struct Node {
  KeyRef key;
  std::uint32_t start = 0;         // first byte of the value token
  std::uint32_t end = 0;           // one past its last byte
  std::uint32_t parent = kNoNode;  // kNoNode for the root
  std::uint32_t subtree_end = 0;  // one past the last descendant (= next sibling when there is one)

  constexpr Node() = default;
  constexpr Node(KeyRef key_ref, std::uint32_t start_offset, std::uint32_t end_offset,
                 std::uint32_t parent_id, std::uint32_t subtree_end_id, std::uint32_t children,
                 NodeKind node_kind)
      : key(key_ref),
        start(start_offset),
        end(end_offset),
        parent(parent_id),
        subtree_end(subtree_end_id),
        shape_(shape_of(node_kind, children)) {}

  constexpr NodeKind kind() const {
    if ((shape_ & kArrayTag) != 0) return NodeKind::array;
    if ((shape_ & kObjectTag) != 0) return NodeKind::object;
    return static_cast<NodeKind>(shape_);
  }
  // Direct children; 0 for scalars.
  constexpr std::uint32_t child_count() const {
    if ((shape_ & kArrayTag) != 0) return shape_ & ~kArrayTag;
    if ((shape_ & kObjectTag) != 0) return shape_ & ~kObjectTag;
    return 0;
  }
  // A container's count, its kind kept.
  constexpr void set_child_count(std::uint32_t children) {
    shape_ = ((shape_ & kArrayTag) != 0 ? kArrayTag : kObjectTag) | children;
  }
  // The same where the container's kind is known, without reading the node.
  constexpr void set_child_count(std::uint32_t children, NodeKind container) {
    shape_ = shape_of(container, children);
  }

  friend bool operator==(const Node&, const Node&) = default;

 private:
  static constexpr std::uint32_t kArrayTag = 0x80000000u;
  static constexpr std::uint32_t kObjectTag = 0x40000000u;
  static constexpr std::uint32_t shape_of(NodeKind kind, std::uint32_t children) {
    if (kind == NodeKind::array) return kArrayTag | children;
    if (kind == NodeKind::object) return kObjectTag | children;
    return static_cast<std::uint32_t>(kind);
  }
  std::uint32_t shape_ = static_cast<std::uint32_t>(NodeKind::null);
};
static_assert(sizeof(Node) == 28, "Node is stored once per value; keep it small");

// 0 for the root, its parent's depth + 1 for every other node: a walk up the parent chain, so
// a caller visiting many nodes in order counts depths as it goes instead.
std::uint32_t depth_of(std::span<const Node> nodes, std::uint32_t id);

// Reserved by the scanner at an upper bound from the input's length (see table_allocator.h).
using NodeTable = std::vector<Node, TableAllocator<Node>>;

struct DocumentIndex {
  NodeTable nodes;
  // Offset 0, then the offset after every line feed the scanner passed as whitespace (a line feed
  // escaped by a backslash inside a string is not entered).
  std::vector<std::uint32_t> line_starts;
};

struct ParseError {
  std::string message;
  std::uint64_t byte_offset = 0;
  std::uint32_t line = 1;    // from 1
  std::uint32_t column = 1;  // from 1, in bytes from the line start

  friend bool operator==(const ParseError&, const ParseError&) = default;
};

using ScanResult = support::Result<DocumentIndex, ParseError>;

// Message for inputs of 2^32 bytes or more, which 32-bit offsets cannot address. Reported at
// byte offset 0, line 1, column 1, before any byte is read.
inline constexpr std::string_view kTooLargeMessage = "document too large: 4 GiB or more";

// Scans a JSON document (RFC 8259). Never fails on any other account than a ParseError; never
// reads outside `bytes`; nesting depth costs heap, not call stack.
ScanResult scan_document(std::span<const std::uint8_t> bytes);
ScanResult scan_document(std::string_view bytes);
// The same scan, written into the tables of `recycled` (a previous result; its contents are
// dropped, its capacity kept), so that scanning a document again, as a reload does, fills pages
// already resident instead of faulting in fresh ones. A reservation far larger than this input
// needs is released instead, so that it does not stay resident behind a small document.
ScanResult scan_document(std::span<const std::uint8_t> bytes, DocumentIndex&& recycled);
ScanResult scan_document(std::string_view bytes, DocumentIndex&& recycled);
// How far a scan has come: the count of nodes written, stored (relaxed) every few KiB of input,
// for another thread to follow the table's writing. A scan that fails stops storing.
using ScanProgress = std::atomic<std::uint32_t>;
// The same scan, telling `progress` how far it has come.
ScanResult scan_document(std::string_view bytes, DocumentIndex&& recycled, ScanProgress& progress);
// Empty tables reserved as a scan of `bytes` bytes reserves them, to be passed to the scan
// above as `recycled`: the scan fills them in place, so a caller may fault their pages in from
// other threads while it runs.
DocumentIndex reserve_index(std::size_t bytes);

// The public entry; same result as scan_document.
ScanResult parse_document(std::span<const std::uint8_t> bytes);
ScanResult parse_document(std::string_view bytes);

// Offset 0 and the offset after every line feed of `bytes`. Only line feeds whose following
// offset fits 32 bits are entered (callers refuse texts of 4 GiB or more anyway).
std::vector<std::uint32_t> line_starts_of_text(std::span<const std::uint8_t> bytes);
std::vector<std::uint32_t> line_starts_of_text(std::string_view bytes);

struct LineColumn {
  std::uint32_t line = 1;    // from 1
  std::uint32_t column = 1;  // from 1, bytes
};
// Line and column of `offset` in a line-start table (first entry 0; an empty table counts as
// {0}). Columns beyond 32 bits saturate.
LineColumn line_column_of(std::span<const std::uint32_t> line_starts, std::uint64_t offset);

enum class DocumentFormat : std::uint8_t { json, jsonl, ndjson };
// "json", "jsonl" or "ndjson".
std::string_view format_name(DocumentFormat format);
// ".ndjson" ending gives ndjson, else ".jsonl" gives jsonl (ASCII case ignored); else json.
DocumentFormat format_from_name(std::string_view name);

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

namespace detail {
// The scanner indexes the input 64 bytes at a time with one of these kernels, then builds the
// table from that index; an input it rejects is scanned again byte by byte to place the error.
// scan_document uses the best kernel the CPU offers; every kernel gives identical results.
// Exposed for tests and benchmarks.
enum class ScanKernel : std::uint8_t { portable, sse42, avx2, avx512 };
bool scan_kernel_available(ScanKernel kernel);
ScanKernel best_scan_kernel();
std::string_view scan_kernel_name(ScanKernel kernel);  // "portable", "sse42", "avx2" or "avx512"
// `kernel` must be available.
ScanResult scan_document_with(std::span<const std::uint8_t> bytes, ScanKernel kernel,
                              DocumentIndex&& recycled = {}, ScanProgress* progress = nullptr);
// The block-index path alone: the tables of a document that scans, nothing for any other input
// (which scan_document_with then hands to the byte-by-byte scanner).
std::optional<DocumentIndex> scan_document_indexed(std::span<const std::uint8_t> bytes,
                                                   ScanKernel kernel, DocumentIndex&& recycled = {},
                                                   ScanProgress* progress = nullptr);
// The portable kernel, and word-at-a-time skipping where the byte-by-byte scan places an error.
ScanResult scan_document_portable(std::span<const std::uint8_t> bytes);
// The byte-by-byte scanner alone (vector skipping of string bodies, digits and indentation).
ScanResult scan_document_bytewise(std::span<const std::uint8_t> bytes);
}  // namespace detail

}  // namespace dravik
