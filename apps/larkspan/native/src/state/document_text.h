// DocumentText: the bytes of one open document, in one of two forms.
//
// - Owned: a heap buffer (pasted, edited or decoded text), always UTF-8; either the text's own
//   or bytes inside a buffer that another owner shares (a pasted text where the command's
//   argument reader decoded it), kept alive with it.
// - Mapped: a private, read-only snapshot of a file's bytes in a mapping of its own. The file is
//   read into anonymous memory rather than mapped shared: a file that another program truncates
//   or rewrites while it is open can then neither fault the process (SIGBUS on pages past the new
//   end) nor change bytes under the node table. The snapshot is released by unmapping.
//
// Either way the bytes never move for the life of the object (moves keep the same buffer), so
// views into them (node spans, json::Document strings) stay valid while the text is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "support/result.h"

namespace larkspan {

class DocumentText {
 public:
  DocumentText() = default;  // empty, owned
  // A moved-from text is empty, never a view of bytes it no longer holds.
  DocumentText(DocumentText&& other) noexcept
      : owned_(std::move(other.owned_)),
        shared_(std::move(other.shared_)),
        mapping_(std::move(other.mapping_)),
        bytes_(std::exchange(other.bytes_, {})) {}
  DocumentText& operator=(DocumentText&& other) noexcept {
    owned_ = std::move(other.owned_);
    shared_ = std::move(other.shared_);
    mapping_ = std::move(other.mapping_);
    bytes_ = std::exchange(other.bytes_, {});
    return *this;
  }

  static DocumentText owned(std::string text);
  // `bytes`, which lie in memory that `owner` keeps and never changes, held with `owner`.
  static DocumentText shared(std::shared_ptr<const void> owner, std::string_view bytes);
  // Reads `size` bytes of the open file `fd` from offset 0 into a new read-only mapping. A file
  // that ends early (truncated meanwhile) gives the bytes that were there. Fails with
  // "cannot memory-map file: {}" or "cannot read file: {}" (system error texts).
  static support::Result<DocumentText> snapshot(int fd, std::uint64_t size);

  std::string_view bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  bool mapped() const { return mapping_ != nullptr; }

 private:
  struct Mapping;
  struct Unmap {
    void operator()(Mapping* mapping) const;
  };
  std::unique_ptr<std::string> owned_;
  std::shared_ptr<const void> shared_;
  std::unique_ptr<Mapping, Unmap> mapping_;
  std::string_view bytes_;
};

}  // namespace larkspan
