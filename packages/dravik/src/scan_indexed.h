// The fast scanner: the node and line tables built from the block index (scan_index.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "dravik/parse.h"
#include "scan_index.h"

namespace dravik::detail {

// The tables of a document that scans, exactly as the byte-by-byte scanner builds them; nothing
// for any input it rejects (the caller scans that again to place the error). `bytes` must be
// shorter than 4 GiB. The tables are written into `recycled`'s storage, and `progress`, when
// given, follows the node count (see scan_document).
std::optional<DocumentIndex> scan_indexed(std::span<const std::uint8_t> bytes, IndexBlocks index,
                                          DocumentIndex&& recycled, ScanProgress* progress);

}  // namespace dravik::detail
