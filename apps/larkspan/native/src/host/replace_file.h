// Writing a file whole, and exactly what a save that fails or is cut short leaves behind.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "support/result.h"

namespace larkspan::host {

// Makes the file at `path` hold exactly `contents`. A symbolic link is followed and its target
// replaced; an existing file must be writable and keeps its permission bits (and, where allowed,
// its owner); a new file gets 0666 before the umask.
//
// As a rule the bytes go to a temporary file in the same folder, which is flushed to disk and
// then renamed over the target: the target holds its old or its new contents, never a part, also
// when the program is killed mid-save.
//
// Two kinds of existing regular file are overwritten in place instead, so that they stay the
// same file: one with more than one hard link (every name takes the new contents), and one whose
// folder refuses new files (access denied). Before the first old byte changes, the new length is
// checked against the process's file-size limit and room for it is reserved without changing the
// file (fallocate, keeping its length), so that a full disk, a used-up quota or the limit fail
// with the file whole. Where the file system cannot reserve, the part past the old end is
// written first and cut off again if that fails, so that those failures still come first on a
// file system that overwrites in place; on one that needs new room to overwrite (copy on write),
// or over holes in the old file, they may come later.
//
// A linked file is overwritten from a flushed whole copy beside it, which takes its ".recovery"
// name only once whole. Cut short (killed, or a write failed), the target and its other names
// hold part of the new contents and the copy all of them; the copy stays until a later save of
// the same file completes. In a folder that refuses new files no copy can be kept: cut short
// there, the file holds part old, part new bytes, and the new contents are nowhere on disk.
//
// Errors are the system's texts ("Permission denied (os error 13)"), or
// "file name contained an unexpected NUL byte" (checked before any system call), or
// "failed to write whole buffer" when a write accepts no bytes. Once saving over an existing
// regular file has begun, the text goes on to say what became of it: "; the file is unchanged",
// "; the file is damaged: it holds part of the new contents, which are whole in {copy}" (the
// copy's absolute path), or "; the file is damaged: it holds part of the new contents, and no
// whole copy of them could be kept, as its folder refuses new files". A save refused before
// anything is written (a folder, a file that may not be written), of a new file, or into
// something that is not a regular file (a device, a pipe: opened with truncation and written in
// place) carries no such note.
//
// Before writing, temporary files that earlier saves into the same folder left behind (the
// program ended mid-save) are removed: only names that this function makes, of this user,
// unlocked and over a minute old. A temporary file is locked for as long as its writer has it
// open.
support::Status replace_file(const std::filesystem::path& path, std::string_view contents);

// The same with the contents made while they are written: `produce` hands the pieces in order
// to the writer it is given, and answers the first failure that writer answered (or its own).
// Where the folder refuses new files it is called more than once (to learn the length, then for
// each pass over the file) and must hand the same pieces each time; a failure of its first call
// always leaves the target unchanged.
using PieceWriter = std::function<support::Status(std::string_view)>;
using Producer = std::function<support::Status(const PieceWriter&)>;
support::Status replace_file(const std::filesystem::path& path, const Producer& produce);

// Whether `name` is a file name that replace_file gives its temporary files and recovery copies:
// "." + target name + ".larkspan-" + pid "-" counter "-" stamp + ".tmp" or ".recovery".
bool is_temporary_name(std::string_view name);

}  // namespace larkspan::host
