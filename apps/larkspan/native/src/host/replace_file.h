// Writing a file whole, so that a failed write never leaves it half-written.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "support/result.h"

namespace larkspan::host {

// Makes the file at `path` hold exactly `contents`. The bytes go to a temporary file in the same
// folder, which is flushed to disk and then renamed over the target, so the target holds either
// its old or its new contents, never a part. A symbolic link is followed and its target replaced;
// an existing file must be writable and keeps its permission bits (and, where allowed, its owner);
// a new file gets 0666 before the umask. Only where the folder refuses a new file (access denied)
// is the target written in place. Something that is not a regular file (a device, a pipe) is
// written in place.
//
// A file with more than one hard link keeps them all: the temporary file, flushed to disk, is
// copied over the target in place, which is then flushed, and only then is the copy removed. If
// that is cut short (a crash, a failed write), the target may hold part of the new contents but
// the copy, a ".recovery" file beside it, holds them whole; it stays until a later save of the
// same file completes.
//
// Errors are the system's texts ("Permission denied (os error 13)"), or
// "file name contained an unexpected NUL byte" (checked before any system call), or
// "failed to write whole buffer" when a write accepts no bytes.
//
// Before writing, temporary files that earlier saves into the same folder left behind (the
// program ended mid-save) are removed: only names that this function makes, of this user,
// unlocked and over a minute old. A temporary file is locked for as long as its writer has it
// open.
support::Status replace_file(const std::filesystem::path& path, std::string_view contents);

// The same with the contents made while they are written: `produce` hands the pieces in order
// to the writer it is given, and answers the first failure that writer answered (or its own).
// A failure leaves the target as it was, as above.
using PieceWriter = std::function<support::Status(std::string_view)>;
using Producer = std::function<support::Status(const PieceWriter&)>;
support::Status replace_file(const std::filesystem::path& path, const Producer& produce);

// Whether `name` is a file name that replace_file gives its temporary files and recovery copies:
// "." + target name + ".larkspan-" + pid "-" counter "-" stamp + ".tmp" or ".recovery".
bool is_temporary_name(std::string_view name);

}  // namespace larkspan::host
