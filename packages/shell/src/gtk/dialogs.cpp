// The dialog plug-in: native open and save choosers and modal message, ask and confirm boxes.
// Every dialog runs asynchronously; its answer goes to the page when it closes.
#include <algorithm>
#include <memory>
#include <vector>

#include "runtime.h"
#include "shell/dialog_options.h"

namespace shell {
namespace {

struct ChooserCall {
  Responder responder;
  bool multiple = false;
  bool save = false;
  // The chooser itself, released with the call when it has answered.
  GObjectPtr<GtkFileChooserNative> dialog{};
};

void free_filenames(GSList* files) {
  g_slist_free_full(files, g_free);
}
using FilenameList = Owned<GSList, free_filenames>;

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const auto& f : filters) {
    const auto patterns = filter_patterns(f);
    if (patterns.empty()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser takes it
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& p : patterns) gtk_file_filter_add_pattern(filter, p.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChooserCall> call(static_cast<ChooserCall*>(data));
  std::vector<std::string> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    const FilenameList files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
    for (GSList* f = files.get(); f; f = f->next) {
      const GCharsPtr utf8(g_filename_display_name(static_cast<const char*>(f->data)));
      paths.emplace_back(utf8.get());
    }
  }
  if (call->save) {
    call->responder.resolve(save_dialog_reply(
        paths.empty() ? std::nullopt : std::optional<std::string>(paths.front())));
  } else {
    call->responder.resolve(open_dialog_reply(paths, call->multiple));
  }
  // The chooser still works on its answer after this signal (it files the name with the recent
  // files), so it is released once that is done.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) {
        delete static_cast<ChooserCall*>(data);
        return G_SOURCE_REMOVE;
      },
      call.release(), nullptr);
}

std::vector<GtkWindow*> toplevels() {
  GList* list = gtk_window_list_toplevels();  // the windows are not referenced, the list is ours
  std::vector<GtkWindow*> windows;
  for (GList* w = list; w; w = w->next) windows.push_back(static_cast<GtkWindow*>(w->data));
  g_list_free(list);
  return windows;
}

// Keyboard activation of a GTK button (Enter, or the chooser activating its default button once
// its checks of the typed name have finished) shows the button pressed for 250 ms before it
// clicks, and the chooser goes through that twice before it answers. A key release ends the
// pressed state at once, so one is handed to the button right after it started it.
void click_at_once(GtkWidget* button, gpointer) {
  GdkWindow* window = gtk_widget_get_window(button);
  if (!window) return;
  const Owned<GdkEvent, gdk_event_free> release(gdk_event_new(GDK_KEY_RELEASE));
  GdkEventKey& key = release.get()->key;
  key.window = GDK_WINDOW(g_object_ref(window));  // the event's own, given back with it
  key.send_event = TRUE;
  key.time = GDK_CURRENT_TIME;
  key.keyval = GDK_KEY_Return;
  gtk_widget_event(button, release.get());
}

// Without a portal the native chooser runs a GtkFileChooserDialog of its own, made with it; its
// accept button answers without the pressed pause.
void answer_enter_at_once(const std::vector<GtkWindow*>& before) {
  for (GtkWindow* window : toplevels()) {
    if (!GTK_IS_FILE_CHOOSER_DIALOG(window)) continue;
    if (std::find(before.begin(), before.end(), window) != before.end()) continue;
    GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(window), GTK_RESPONSE_ACCEPT);
    if (GTK_IS_BUTTON(accept)) {
      g_signal_connect(accept, "activate", G_CALLBACK(click_at_once), nullptr);
    }
  }
}

void show_chooser(Runtime& rt, GtkFileChooserAction action, const std::string& title,
                  std::unique_ptr<ChooserCall> call,
                  const std::function<void(GtkFileChooser*)>& configure) {
  const std::vector<GtkWindow*> before = toplevels();
  call->dialog.reset(
      gtk_file_chooser_native_new(title.c_str(), rt.window(), action, nullptr, nullptr));
  answer_enter_at_once(before);
  GtkFileChooserNative* dialog = call->dialog.get();
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  configure(GTK_FILE_CHOOSER(dialog));
  g_signal_connect(dialog, "response", G_CALLBACK(chooser_response), call.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

struct BoxCall {
  Responder responder;
  bool boolean_answer = false;
};

void box_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<BoxCall> call(static_cast<BoxCall*>(data));
  if (call->boolean_answer) {
    const bool yes = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
    call->responder.resolve(yes ? "true" : "false");
  } else {
    call->responder.resolve("null");
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

class DialogPlugin final : public NativePlugin {
 public:
  std::string_view name() const override { return "dialog"; }

  bool handle(Runtime& rt, std::string_view op, std::string_view args,
              Responder& responder) override {
    if (op == "open") return open(rt, args, responder), true;
    if (op == "save") return save(rt, args, responder), true;
    if (op == "message" || op == "ask" || op == "confirm") {
      return message(rt, op, args, responder), true;
    }
    return false;
  }

 private:
  static void open(Runtime& rt, std::string_view args, Responder& responder) {
    auto options = parse_open_options(args);
    if (!options) return responder.reject(options.error());
    auto call = std::make_unique<ChooserCall>(ChooserCall{std::move(responder), options->multiple});
    const auto action =
        options->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    show_chooser(rt, action, options->title.empty() ? "Open" : options->title, std::move(call),
                 [&](GtkFileChooser* chooser) {
                   gtk_file_chooser_set_select_multiple(chooser, options->multiple);
                   add_filters(chooser, options->filters);
                   if (!options->default_path.empty()) {
                     gtk_file_chooser_set_current_folder(chooser, options->default_path.c_str());
                   }
                 });
  }

  static void save(Runtime& rt, std::string_view args, Responder& responder) {
    auto options = parse_save_options(args);
    if (!options) return responder.reject(options.error());
    auto call = std::make_unique<ChooserCall>(ChooserCall{std::move(responder), false, true});
    show_chooser(rt, GTK_FILE_CHOOSER_ACTION_SAVE, options->title.empty() ? "Save" : options->title,
                 std::move(call), [&](GtkFileChooser* chooser) {
                   gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                   add_filters(chooser, options->filters);
                   const std::string& path = options->default_path;
                   if (path.empty()) return;
                   const GCharsPtr base(g_path_get_basename(path.c_str()));
                   if (path.find('/') != std::string::npos) {
                     const GCharsPtr dir(g_path_get_dirname(path.c_str()));
                     gtk_file_chooser_set_current_folder(chooser, dir.get());
                   }
                   gtk_file_chooser_set_current_name(chooser, base.get());
                 });
  }

  static void message(Runtime& rt, std::string_view op, std::string_view args,
                      Responder& responder) {
    auto options = parse_message_options(args);
    if (!options) return responder.reject(options.error());
    const GtkMessageType type = options->kind == MessageKind::error     ? GTK_MESSAGE_ERROR
                                : options->kind == MessageKind::warning ? GTK_MESSAGE_WARNING
                                : op == "message"                       ? GTK_MESSAGE_INFO
                                                                        : GTK_MESSAGE_QUESTION;
    const GtkButtonsType buttons = op == "ask"       ? GTK_BUTTONS_YES_NO
                                   : op == "confirm" ? GTK_BUTTONS_OK_CANCEL
                                                     : GTK_BUTTONS_OK;
    GtkWidget* box = gtk_message_dialog_new(
        rt.window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        type, buttons, "%s", options->message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), options->title.empty() ? rt.context().product_name.c_str()
                                                                 : options->title.c_str());
    auto* call = new BoxCall{std::move(responder), op != "message"};
    g_signal_connect(box, "response", G_CALLBACK(box_response), call);
    gtk_widget_show(box);
  }
};

}  // namespace

std::unique_ptr<Plugin> dialog_plugin() {
  return std::make_unique<DialogPlugin>();
}

}  // namespace shell
