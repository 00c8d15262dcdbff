// The system clipboard, written natively (large texts reach it without passing through the page)
// and read through the plug-in "clipboard" (GTK takes every text target an owner may offer, where
// the web view's own read takes only some of them). A text of megabytes is read in pieces:
// handing it over in one reply holds the window's main thread and the page's for seconds (its
// escaping, conversion and copies between the processes), while a piece of a megabyte costs a
// few milliseconds each way and lets everything else the window does run in between.
#include <gtk/gtk.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/value.h"
#include "json/writer.h"
#include "runtime.h"
#include "shell/app.h"
#include "shell/text_pieces.h"

namespace shell {
namespace {

// The text the clipboard offers while the application owns it; GTK frees it (clear) when another
// owner takes the clipboard over, and hands it out (get) on every paste without a copy of ours.
struct ClipboardText {
  std::string text;
};

void offer_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  const std::string& text = static_cast<ClipboardText*>(data)->text;
  gtk_selection_data_set_text(selection, text.data(), static_cast<gint>(text.size()));
}

void drop_text(GtkClipboard*, gpointer data) {
  delete static_cast<ClipboardText*>(data);
}

gboolean take_clipboard(gpointer data) {
  auto* owned = static_cast<ClipboardText*>(data);
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), offer_text,
                                   drop_text, owned)) {
    delete owned;  // not taken: GTK calls neither function
  }
  gtk_target_table_free(targets, count);
  gtk_target_list_unref(list);
  return G_SOURCE_REMOVE;
}

constexpr std::size_t kPieceBytes = 1 << 20;

// The text that "take_text" took, until its last piece is handed out or the next take.
struct HeldText {
  std::uint64_t take = 0;  // which take it is: a reader of an earlier one is refused
  std::string text;
  std::vector<std::string_view> pieces;
};

struct TextRequest {
  Responder responder;
  // Set for "take_text": where the text is held, under which take.
  std::shared_ptr<HeldText> held;
  std::uint64_t take = 0;
};

// GTK calls this once, on the main thread, when the owner has answered (or has not, in time):
// the text in UTF-8, or none when the clipboard holds no text.
void text_received(GtkClipboard*, const gchar* text, gpointer data) {
  const std::unique_ptr<TextRequest> request(static_cast<TextRequest*>(data));
  if (text == nullptr) return request->responder.resolve("null");
  if (request->held) {
    HeldText& held = *request->held;
    held.take = request->take;
    held.text = text;
    held.pieces = text_pieces(held.text, kPieceBytes);
    std::string reply = "{\"take\":";
    json::write_u64(reply, held.take);
    reply += ",\"pieces\":";
    json::write_u64(reply, held.pieces.size());
    reply += ",\"bytes\":";
    json::write_u64(reply, held.text.size());
    reply += '}';
    return request->responder.resolve(std::move(reply));
  }
  std::string reply;
  json::write_string(reply, text);
  request->responder.resolve(std::move(reply));
}

// The whole number member `name` of an arguments object.
std::optional<std::uint64_t> whole_member(const json::Value& args, std::string_view name) {
  const auto member = args.find(name);
  if (!member || !member->is_number()) return std::nullopt;
  const std::string_view digits = member->number_text();
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

// The `take` and `index` of a piece's arguments.
std::optional<std::pair<std::uint64_t, std::uint64_t>> piece_of(std::string_view args) {
  auto doc = json::read(args);
  if (!doc || !doc->root().is_object()) return std::nullopt;
  const auto take = whole_member(doc->root(), "take");
  const auto index = whole_member(doc->root(), "index");
  if (!take || !index) return std::nullopt;
  return std::make_pair(*take, *index);
}

// "read_text": the whole text, or null. "take_text": reads the text and holds it, answering
// {take, pieces, bytes} (null without a text); "text_piece" {take, index}: one piece as a
// string, in any order, the last one releasing the text. A take replaces the text of the one
// before, whose pieces are then refused.
class ClipboardPlugin final : public NativePlugin {
 public:
  std::string_view name() const override { return "clipboard"; }

  bool handle(Runtime&, std::string_view op, std::string_view args, Responder& responder) override {
    if (op == "text_piece") {
      const auto piece = piece_of(args);
      if (!piece) {
        responder.reject("invalid arguments: expected the `take` and `index` of a piece");
      } else if (piece->first != held_->take) {
        responder.reject("the clipboard's text was taken again");
      } else if (piece->second >= held_->pieces.size()) {
        responder.reject("no such piece of the clipboard's text");
      } else {
        std::string reply;
        json::write_string(reply, held_->pieces[piece->second]);
        if (piece->second + 1 == held_->pieces.size()) *held_ = HeldText{};
        responder.resolve(std::move(reply));
      }
      return true;
    }
    if (op != "read_text" && op != "take_text") return false;
    std::shared_ptr<HeldText> held;
    std::uint64_t take = 0;
    if (op == "take_text") {
      // A new take replaces what an earlier one held.
      *held_ = HeldText{};
      held = held_;
      take = ++takes_;
    }
    // Asks the owner and returns at once: the answer comes through the main loop, which keeps
    // running meanwhile, however long the owner takes to hand over a large text.
    gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text_received,
                               new TextRequest{std::move(responder), std::move(held), take});
    return true;
  }

 private:
  std::shared_ptr<HeldText> held_ = std::make_shared<HeldText>();
  std::uint64_t takes_ = 0;
};

}  // namespace

void AppHandle::write_clipboard(std::string text) const {
  // Runs at once on the main thread, else is queued for it: GTK is not thread-safe.
  g_main_context_invoke(nullptr, take_clipboard, new ClipboardText{std::move(text)});
}

std::unique_ptr<Plugin> clipboard_plugin() {
  return std::make_unique<ClipboardPlugin>();
}

}  // namespace shell
