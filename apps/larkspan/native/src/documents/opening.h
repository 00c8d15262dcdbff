// Opening documents: a file read from disk and decoded into UTF-8, a pasted text, a text that
// replaces a document's own, and a file read again. Each answers the document's DocumentInfo or
// the exact error text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "documents/document_store.h"
#include "state/app_state.h"
#include "support/result.h"

namespace larkspan {

// Opens the file at `path` (resolved to its canonical path, which names the document) as a new
// document and hands its folder to the watcher. Refuses a path holding a NUL, anything but a
// non-empty regular file, and files of 4 GiB or more. A file that state.opens_ahead read for
// `path` is taken from there while it is still the file at that path.
support::Result<DocumentInfo> open_file(AppState& state, std::string_view path);

// open_file of a file that state.opens_ahead has read for `path` and that is still the file at
// that path; none, without reading anything, when there is no such file ready.
std::optional<support::Result<DocumentInfo>> open_read_ahead(AppState& state,
                                                             std::string_view path);

// Everything of open_file but the insert and the watch step: the file read, decoded and
// indexed, with the stamp of what was read. Fails with open_file's texts.
support::Result<PreparedOpen> prepare_file(std::string_view path,
                                           PagesAheadUse pages = PagesAheadUse::for_large_texts);

// A new document of `text` named `name` ("pasted.json" when the name is blank). Refuses a blank
// text and one of 4 GiB or more.
support::Result<DocumentInfo> open_pasted_text(AppState& state, std::string_view name,
                                               DocumentText text);

// The parse of an edit or a reload: parse_text when empty. It runs without any lock; tests
// pass one that waits or throws.
using ParseStep = std::function<ParsedText(std::string_view text, dravik::DocumentFormat format)>;

// Replaces document `id`'s text with `text` (UTF-8 from now on) and parses it again; the tree
// starts with the root alone expanded. `documents` is taken only to find the document and, after
// the parse, to put the new contents in: a document closed meanwhile answers "unknown document
// id", and an edit that an edit or reload begun later has overtaken puts nothing in and answers
// what the document holds.
support::Result<DocumentInfo> replace_text(AppState& state, std::uint32_t id, DocumentText text,
                                           const ParseStep& parse = {});

// Reads document `id`'s file again by its own name; the expanded ids below the new node count
// stay expanded. A refused reload keeps the old contents. Locks as replace_text does.
support::Result<DocumentInfo> reload_file(AppState& state, std::uint32_t id,
                                          const ParseStep& parse = {});

}  // namespace larkspan
