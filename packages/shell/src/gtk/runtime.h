// The running shell: the GTK application, its one window and web view, and the page's channel.
// Everything here runs on the main thread unless a comment says otherwise; the program's commands
// run on the threads of the dispatch (dispatch_), and their answers come back through the main
// loop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "builder_parts.h"
#include "owned.h"
#include "shell/app.h"
#include "shell/capability.h"
#include "shell/dispatch.h"
#include "shell/serve.h"

namespace shell {

class Runtime;

// A plug-in with native operations (the public Plugin is only its name).
class NativePlugin : public Plugin {
 public:
  // Script run in the page after the bridge, before the page's own scripts.
  virtual std::string page_script() const { return {}; }
  // Handles `operation` (e.g. "open" of the family "dialog"), already allowed by the capability.
  // Returns false when the plug-in has no such operation.
  virtual bool handle(Runtime& runtime, std::string_view operation, std::string_view args_json,
                      Responder& responder) = 0;
};

// Event names the shell itself sends to the page.
inline constexpr std::string_view kCloseRequested = "shell://close-requested";
inline constexpr std::string_view kDragEnter = "shell://drag-enter";
inline constexpr std::string_view kDragOver = "shell://drag-over";
inline constexpr std::string_view kDragLeave = "shell://drag-leave";
inline constexpr std::string_view kDragDrop = "shell://drag-drop";

// The script message handler's name, seen by the page as window.webkit.messageHandlers.shell.
inline constexpr std::string_view kMessageHandler = "shell";

class Runtime : public std::enable_shared_from_this<Runtime> {
 public:
  Runtime(Builder::Parts parts, Context context, AccessControl access);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  int run();

  const Context& context() const { return context_; }
  GtkWindow* window() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  WebKitWebView* view() const { return view_; }
  bool automation() const { return automation_; }
  void* state_of(std::type_index type, const char* name) const;

  // Thread-safe: queues the event for the main thread.
  void emit_from_any_thread(std::string event, std::string payload);
  // Sends the event to the page's listeners; with `keep`, an event nobody listens for yet is kept
  // until a listener for it registers (bounded).
  void deliver(std::string_view event, std::string_view payload_json, bool keep);
  bool has_listeners(std::string_view event) const;

  void request_close();
  // Runs one of the web view's editing commands (WEBKIT_EDITING_COMMAND_UNDO, ...) on the page.
  void edit(const char* command);
  void destroy_window();

  // The page's requests.
  void handle_message(JSCValue* message, WebKitScriptMessageReply* reply);

 private:
  void activate();
  void create_window();
  WebKitWebView* create_view();
  void on_page_committed();
  // Whether `served` is the run's first page, to be answered with the first page's data.
  bool takes_page_data(const ServedFile& served) const;
  // Answers `request` with `served` and the data once the command thread has made it.
  void serve_with_page_data(WebKitURISchemeRequest* request, ServedFile served);
  void dispatch_operation(std::string_view name, std::string_view args, Responder& responder);
  void run_operation(std::string_view op, std::string_view args, Responder& responder);
  bool run_builtin(std::string_view family, std::string_view op, std::string_view args,
                   Responder& responder);
  void listen(std::string_view args, Responder& responder, bool add);
  void send_to_page(std::string_view event, std::string_view payload_json);

  friend struct RuntimeSignals;
  friend struct RuntimeBuiltins;

  Builder::Parts parts_;
  Context context_;
  AccessControl access_;
  std::string origin_;  // "app://main", or the development server's origin
  bool automation_ = false;
  bool activated_ = false;
  int page_restarts_ = 0;
  bool page_committed_ = false;   // a page of the window has started before
  bool set_up_ = false;           // the setup hook has run
  bool page_data_taken_ = false;  // the first page's data has been asked for

  GObjectPtr<GtkApplication> app_;
  GObjectPtr<WebKitWebContext> web_context_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<AppHandle> handle_;

  std::map<std::string, std::set<double>, std::less<>> listeners_;
  std::deque<std::pair<std::string, std::string>> kept_events_;

  // The command threads; last, so that they end (and stop using the members) first.
  std::unique_ptr<Dispatch> dispatch_;
};

// Connects the file drag-and-drop handling to the web view.
void connect_file_drops(Runtime& runtime, WebKitWebView* view);

}  // namespace shell
