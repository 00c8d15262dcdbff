// The arguments of the dialog operations, decoded from the page's JSON, and their replies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace shell {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" matches every file
};

struct OpenDialogOptions {
  std::string title;
  bool multiple = false;
  bool directory = false;
  std::string default_path;
  std::vector<DialogFilter> filters;
};

struct SaveDialogOptions {
  std::string title;
  std::string default_path;
  std::vector<DialogFilter> filters;
};

enum class MessageKind { info, warning, error };

struct MessageDialogOptions {
  std::string message;
  std::string title;
  MessageKind kind = MessageKind::info;
};

// What a dialog accepts; anything longer is refused with an error that names the limit, before
// a window is built (laying out megabytes of text stalls the toolkit for minutes).
inline constexpr std::size_t kMaxOptionsBytes = 1'048'576;  // the whole options text
inline constexpr std::size_t kMaxTitleBytes = 1024;
inline constexpr std::size_t kMaxMessageBytes = 16'384;
inline constexpr std::size_t kMaxPathBytes = 4096;
inline constexpr std::size_t kMaxFilters = 32;
inline constexpr std::size_t kMaxFilterNameBytes = 256;
inline constexpr std::size_t kMaxExtensions = 64;
inline constexpr std::size_t kMaxExtensionBytes = 64;

// Every member is optional except the message text; a member of the wrong type is an error.
support::Result<OpenDialogOptions> parse_open_options(std::string_view json);
support::Result<SaveDialogOptions> parse_save_options(std::string_view json);
support::Result<MessageDialogOptions> parse_message_options(std::string_view json);

// The reply of the open dialog: null when nothing was chosen, a string for one path, an array
// when `multiple` was asked for.
std::string open_dialog_reply(const std::vector<std::string>& paths, bool multiple);
// The reply of the save dialog: null or the path.
std::string save_dialog_reply(const std::optional<std::string>& path);

// The glob patterns of one filter ("*.json", or "*" for every file).
std::vector<std::string> filter_patterns(const DialogFilter& filter);

}  // namespace shell
