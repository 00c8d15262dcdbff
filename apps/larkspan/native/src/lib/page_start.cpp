// The first page's start commands answered ahead (see page_start.h).
#include "lib/page_start.h"

#include <cstddef>
#include <string_view>

#include "commands/document_commands.h"
#include "commands/handler.h"
#include "documents/opening.h"
#include "json/value.h"
#include "json/writer.h"
#include "shell/trace.h"

namespace larkspan::lib {
namespace {

// The page's document carries these: a stored value edited by hand into megabytes stays out.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;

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

  std::string finish() && { return std::move(out_) + "]}"; }

 private:
  static constexpr std::string_view kStart = "{\"replies\":[";
  std::string out_{kStart};
};

}  // namespace

std::string first_page_replies(AppState& state, const AppHandle& app) {
  Replies replies;
  shell::trace("page data: begin");
  for (const std::string_view cmd : {"settings_load", "recent_list"}) {
    if (auto reply = invoke_handler(state, app, cmd, "{}")) replies.add(cmd, "{}", *reply);
  }
  auto session = invoke_handler(state, app, "session_load", "{}");
  if (!session || !replies.add("session_load", "{}", *session) || !*session) {
    return std::move(replies).finish();
  }
  auto doc = json::read(session->value());
  const auto paths = doc && doc->root().is_object() ? doc->root().find("paths") : std::nullopt;
  if (paths && paths->is_array()) {
    // In the order the page opens them; the first one that is not ready, and all after it, are
    // left to the page, so its tabs come in the same order.
    for (std::size_t i = 0; i < paths->size(); ++i) {
      const json::Value path = paths->at(i);
      if (!path.is_string()) break;
      auto opened = open_read_ahead(state, path.as_string());
      if (!opened) break;
      std::string args = "{\"path\":";
      json::write_string(args, path.as_string());
      args += '}';
      replies.add("open_document", args, write_document_info(*opened));
      shell::trace("page data: opened " + std::string(path.as_string()));
    }
  }
  return std::move(replies).finish();
}

}  // namespace larkspan::lib
