// A document's bytes: an owned string or a private snapshot mapping of the file.
#include "state/document_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "host/os_error.h"

namespace larkspan {

// The anonymous region's start and length; a null address leaves nothing to unmap.
struct DocumentText::Mapping {
  void* address = nullptr;
  std::size_t length = 0;
};

void DocumentText::Unmap::operator()(Mapping* mapping) const {
  if (mapping->address != nullptr) munmap(mapping->address, mapping->length);
  delete mapping;
}

DocumentText DocumentText::owned(std::string text) {
  DocumentText result;
  result.owned_ = std::make_unique<std::string>(std::move(text));
  // bytes_ views the heap string, whose address stays put when the text moves because only the
  // unique_ptr moves.
  result.bytes_ = *result.owned_;
  return result;
}

DocumentText DocumentText::shared(std::shared_ptr<const void> owner, std::string_view bytes) {
  DocumentText result;
  result.shared_ = std::move(owner);
  result.bytes_ = bytes;
  return result;
}

support::Result<DocumentText> DocumentText::snapshot(int fd, std::uint64_t size) {
  DocumentText result;
  // A zero size gives an empty owned text with no mapping at all.
  if (size == 0) return result;
  if (size > SIZE_MAX)
    return support::error("cannot memory-map file: " + host::os_error_text(ENOMEM));
  const auto length = static_cast<std::size_t>(size);
  // Writable at first so pread can fill it; it is made read-only once filled.
  void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (address == MAP_FAILED) {
    return support::error("cannot memory-map file: " + host::os_error_text(errno));
  }
  result.mapping_.reset(new Mapping{address, length});
#ifdef MADV_HUGEPAGE
  madvise(address, length, MADV_HUGEPAGE);  // fewer page faults while filling; a hint only
#endif
  auto* out = static_cast<char*>(address);
  std::size_t filled = 0;
  while (filled < length) {
    // At most 1 GiB per pread; a 3 GiB file takes three or more calls, and a short read just
    // continues from where it stopped.
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    const std::size_t want = std::min(length - filled, kChunk);
    const ssize_t got = pread(fd, out + filled, want, static_cast<off_t>(filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return support::error("cannot read file: " + host::os_error_text(errno));
    }
    if (got == 0) break;  // the file is shorter now than its status said
    filled += static_cast<std::size_t>(got);
  }
  mprotect(address, length, PROT_READ);
  // bytes_ covers only what was read, while the mapping keeps the full length for munmap.
  result.bytes_ = std::string_view(out, filled);
  return result;
}

}  // namespace larkspan
