// The first page's start commands answered ahead (see page_start.h).
#include "lib/page_start.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/document_commands.h"
#include "commands/handler.h"
#include "documents/document_store.h"
#include "documents/opening.h"
#include "dravik/parse.h"
#include "json/value.h"
#include "json/writer.h"
#include "larkspan_row_block.h"
#include "lib/page_settings.h"
#include "shell/trace.h"

namespace larkspan::lib {
namespace {

// The page's document carries these: a stored value edited by hand into megabytes stays out,
// for the page to ask for.
constexpr std::size_t kMaxReplyBytes = 256 * 1024;
// The tree view's first request: its row cache's first block, of the size the page reads from the
// same file (larkspan_row_block.h is generated from it).
constexpr std::uint32_t kFirstTreeRows = LARKSPAN_ROW_BLOCK;

class Replies {
 public:
  // False when the reply is too long to be given ahead.
  bool add(std::string_view cmd, std::string_view args_json, const Reply& reply) {
    const std::string_view text = reply ? std::string_view(reply.value()) : reply.error();
    if (text.size() > kMaxReplyBytes) return false;
    out_ += out_.size() == kStart.size() ? "{\"cmd\":" : ",{\"cmd\":";
    json::write_string(out_, cmd);
    out_ += ",\"args\":";
    out_ += args_json;
    if (reply) {
      out_ += ",\"value\":";
      out_ += reply.value();
    } else {
      out_ += ",\"error\":";
      json::write_string(out_, reply.error());
    }
    out_ += '}';
    return true;
  }

  // Runs `cmd` with `args_json` as the page would and adds its reply.
  void run(AppState& state, const AppHandle& app, std::string_view cmd,
           std::string_view args_json) {
    if (auto reply = invoke_handler(state, app, cmd, args_json)) add(cmd, args_json, *reply);
  }

  std::string finish() && { return std::move(out_) + "]}"; }

 private:
  static constexpr std::string_view kStart = "{\"replies\":[";
  std::string out_{kStart};
};

// The document of the page's first tree view among the session's documents `opened` (all of the
// session's files, opened here): the tab of the stored active path, else the last one, as the
// restore leaves it; none unless that tab opens in the tree view under the page's `settings`, or
// when two tabs would share a path (the page then keeps one of them).
std::optional<std::uint32_t> first_tree_document(const std::vector<DocumentInfo>& opened,
                                                 std::optional<std::string_view> active,
                                                 const PageSettings& settings) {
  if (opened.empty()) return std::nullopt;
  for (std::size_t i = 0; i < opened.size(); ++i) {
    for (std::size_t j = i + 1; j < opened.size(); ++j) {
      if (opened[i].metadata.path == opened[j].metadata.path) return std::nullopt;
    }
  }
  const DocumentInfo* shown = &opened.back();
  for (const DocumentInfo& info : opened) {
    if (active && info.metadata.path == *active) shown = &info;
  }
  const std::string view =
      settings.first_view(dravik::format_name(shown->metadata.format), !shown->parse_error);
  if (view != "tree") return std::nullopt;
  return shown->id;
}

std::string tree_args(std::uint32_t id, std::string_view rest) {
  std::string args = "{\"id\":";
  args += std::to_string(id);
  args += ',';
  args += rest;
  args += '}';
  return args;
}

}  // namespace

std::string first_page_replies(AppState& state, const AppHandle& app) {
  Replies replies;
  shell::trace("page data: begin");
  const auto settings = invoke_handler(state, app, "settings_load", "{}");
  if (settings) replies.add("settings_load", "{}", *settings);
  replies.run(state, app, "recent_list", "{}");
  auto session = invoke_handler(state, app, "session_load", "{}");
  if (!session || !replies.add("session_load", "{}", *session) || !*session) {
    return std::move(replies).finish();
  }
  auto doc = json::read(session->value());
  if (!doc || !doc->root().is_object()) return std::move(replies).finish();
  const auto paths = doc->root().find("paths");
  if (!paths || !paths->is_array()) return std::move(replies).finish();
  // In the order the page opens them; the first one that is not ready, and all after it, are
  // left to the page, so its tabs come in the same order.
  std::vector<DocumentInfo> opened;
  for (std::size_t i = 0; i < paths->size(); ++i) {
    const json::Value path = paths->at(i);
    if (!path.is_string()) break;
    auto info = open_read_ahead(state, path.as_string());
    if (!info) break;
    std::string args = "{\"path\":";
    json::write_string(args, path.as_string());
    args += '}';
    replies.add("open_document", args, write_document_info(*info));
    shell::trace("page data: opened " + std::string(path.as_string()));
    if (*info) opened.push_back(std::move(*info).value());
  }
  if (opened.size() != paths->size()) return std::move(replies).finish();

  // The first rows of the tree the page shows first, expanded as its view asks.
  // A failed load leaves the page its defaults, as no stored settings do.
  const PageSettings page_settings(
      settings && *settings ? std::optional<std::string_view>(settings->value()) : std::nullopt);
  const auto active = doc->root().find("active");
  const auto id = first_tree_document(
      opened, active && active->is_string() ? std::optional(active->as_string()) : std::nullopt,
      page_settings);
  const std::optional<std::uint32_t> depth = page_settings.tree_depth();
  if (id && depth) {
    replies.run(state, app, "expand_to_depth",
                tree_args(*id, "\"depth\":" + std::to_string(*depth)));
    replies.run(state, app, "get_tree_window",
                tree_args(*id, "\"offset\":0,\"limit\":" + std::to_string(kFirstTreeRows)));
  }
  return std::move(replies).finish();
}

}  // namespace larkspan::lib
