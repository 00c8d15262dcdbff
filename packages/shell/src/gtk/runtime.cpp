// The GTK runtime: the application, the window and web view, the app:// scheme, the page's
// requests and events, and the shell's own operations.
#include "runtime.h"

#include <libsoup/soup.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <span>

#include "json/value.h"
#include "json/writer.h"
#include "larkspan_version.h"
#include "shell/request.h"
#include "shell/serve.h"
#include "shell/trace.h"

namespace shell {
namespace {

constexpr std::string_view kAppOrigin = "app://main";
constexpr std::string_view kShellVersion = LARKSPAN_VERSION;
constexpr std::size_t kMaxKeptEvents = 256;
constexpr int kMaxPageRestarts = 3;

std::string json_string(std::string_view s) {
  std::string out;
  json::write_string(out, s);
  return out;
}

std::string origin_of(std::string_view url) {
  const auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const auto slash = url.find('/', scheme + 3);
  return std::string(url.substr(0, slash));
}

bool valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> string_property(JSCValue* object, const char* name) {
  const GObjectPtr<JSCValue> v(jsc_value_object_get_property(object, name));
  if (!v || !jsc_value_is_string(v.get())) return std::nullopt;
  // As bytes with their length: a NUL inside the string must not cut it short.
  const GBytesPtr bytes(jsc_value_to_string_as_bytes(v.get()));
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data != nullptr ? data : "", size);
}

// One pending answer to the page. An answer that was never given is given as an error when the
// last reference goes, so the page's promise always settles.
struct PendingReply {
  ScriptReplyPtr reply;
  GObjectPtr<JSCContext> js;
  bool done = false;
  std::string command;  // for the start-up trace only

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), js(ref_object(c)) {}
  ~PendingReply() {
    if (!done) {
      webkit_script_message_reply_return_error_message(reply.get(), "command produced no reply");
    }
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(bool ok, const std::string& text) {
    if (done) return;
    done = true;
    if (tracing()) trace("reply " + command);
    if (!ok) {
      webkit_script_message_reply_return_error_message(reply.get(), text.c_str());
      return;
    }
    // The page's bridge parses the text (see bridge_script.cpp).
    const GObjectPtr<JSCValue> value(jsc_value_new_string(js.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply.get(), value.get());
  }
};

// An answer given on the command thread, handed to the main thread's loop. Answers arrive there in
// the order they were given, since one thread gives them.
struct ReplyTask {
  std::unique_ptr<PendingReply> pending;
  std::optional<std::pair<bool, std::string>> answer;  // none: settled as "no reply"
};

gboolean run_reply_task(gpointer data) {
  auto* task = static_cast<ReplyTask*>(data);
  if (task->answer) task->pending->answer(task->answer->first, task->answer->second);
  return G_SOURCE_REMOVE;
}

void free_reply_task(gpointer data) {
  // The pending reply (and the WebKit objects it holds) is released here, on the main thread.
  delete static_cast<ReplyTask*>(data);
}

void to_main_thread(std::unique_ptr<ReplyTask> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_reply_task, task.release(), free_reply_task);
}

// Owns a pending reply while a command on the command thread holds its responder: the answer,
// or the lack of one when the responder goes unanswered, is passed to the main thread, where
// every WebKit object of the reply is used and released.
class ReplyRelay {
 public:
  explicit ReplyRelay(std::unique_ptr<PendingReply> pending) : pending_(std::move(pending)) {}
  ~ReplyRelay() {
    if (pending_) to_main_thread(std::make_unique<ReplyTask>(ReplyTask{std::move(pending_), {}}));
  }
  ReplyRelay(const ReplyRelay&) = delete;
  ReplyRelay& operator=(const ReplyRelay&) = delete;

  void answer(bool ok, std::string text) {
    if (!pending_) return;
    to_main_thread(std::make_unique<ReplyTask>(
        ReplyTask{std::move(pending_), std::make_pair(ok, std::move(text))}));
  }

 private:
  std::unique_ptr<PendingReply> pending_;
};

void finish_not_found(WebKitURISchemeRequest* request, const char* message) {
  const GErrorPtr err(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
  webkit_uri_scheme_request_finish_error(request, err.get());
}

void finish_served(WebKitURISchemeRequest* request, const ServedFile& served) {
  const gsize size = served.body.size();
  const GBytesPtr bytes(g_bytes_new(served.body.data(), size));
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), served.content_type.c_str());
  SoupHeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  soup_message_headers_append(headers.get(), "Content-Type", served.content_type.c_str());
  soup_message_headers_append(headers.get(), "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers.get(), "Cache-Control", "no-store");
  if (served.content_security_policy) {
    soup_message_headers_append(headers.get(), "Content-Security-Policy",
                                served.content_security_policy->c_str());
  }
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The first page's document, held while the command thread makes its data.
struct PageDataTask {
  GObjectPtr<WebKitURISchemeRequest> request;
  ServedFile served;
  std::string data;
};

// Whether the process's own command line holds `flag` (the program itself reads no arguments).
bool launched_with(std::string_view flag) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0')) {
    if (arg == flag) return true;
  }
  return false;
}

struct EmitTask {
  std::weak_ptr<Runtime> runtime;
  std::string event;
  std::string payload;
};

}  // namespace

// Static trampolines for the GTK and WebKit signals.
struct RuntimeSignals {
  static void activate(GtkApplication*, gpointer self) { static_cast<Runtime*>(self)->activate(); }

  static gboolean message(WebKitUserContentManager*, JSCValue* message,
                          WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<Runtime*>(self)->handle_message(message, reply);
    return TRUE;
  }

  static void scheme(WebKitURISchemeRequest* request, gpointer self) {
    auto* rt = static_cast<Runtime*>(self);
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    if (!is_on_origin(uri, kAppOrigin)) return finish_not_found(request, "unknown host");
    const std::string path = request_path(uri.substr(kAppOrigin.size()));
    if (tracing()) trace("serve " + path);
    auto served = serve(rt->context_.files, path, rt->context_.content_security_policy);
    if (!served) return finish_not_found(request, "not found");
    if (rt->takes_page_data(*served)) return rt->serve_with_page_data(request, std::move(*served));
    finish_served(request, *served);
  }

  static gboolean finish_page_data(gpointer data) {
    auto* task = static_cast<PageDataTask*>(data);
    ServedFile& served = task->served;
    if (!task->data.empty()) served.body = with_page_data(served.body, task->data);
    if (tracing()) trace("serve " + served.path + " with the page data");
    finish_served(task->request.get(), served);
    return G_SOURCE_REMOVE;
  }
  static void free_page_data(gpointer data) { delete static_cast<PageDataTask*>(data); }

  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer self) {
    auto* rt = static_cast<Runtime*>(self);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only the application's own pages load, and never in a new window.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
        is_on_origin(uri, rt->origin_)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (tracing()) {
      static constexpr const char* kSteps[] = {"page load started", "page load redirected",
                                               "page load committed", "page load finished"};
      trace(kSteps[event]);
    }
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<Runtime*>(self)->on_page_committed();
  }

  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    auto* rt = static_cast<Runtime*>(self);
    // The page decides; without a listener (a page that failed to load) the window just closes.
    if (!rt->has_listeners(kCloseRequested)) return FALSE;
    rt->deliver(kCloseRequested, "null", false);
    return TRUE;
  }

  static void view_close(WebKitWebView*, gpointer self) {
    static_cast<Runtime*>(self)->destroy_window();
  }

  static void window_destroyed(GtkWidget*, gpointer self) {
    auto* rt = static_cast<Runtime*>(self);
    rt->window_ = nullptr;
    rt->view_ = nullptr;
  }

  static gboolean web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                         gpointer self) {
    // The page's process is gone (crash or memory limit); the native side carries on. A page
    // that keeps failing is not reloaded for ever.
    auto* rt = static_cast<Runtime*>(self);
    if (++rt->page_restarts_ > kMaxPageRestarts) {
      std::fprintf(stderr, "shell: the web process ended again; the page stays closed\n");
      return TRUE;
    }
    std::fprintf(stderr, "shell: the web process ended; reloading the page\n");
    webkit_web_view_reload(view);
    return TRUE;
  }

  // Adopts the reference to the page's dialog that script_dialog handed to the signal.
  static void dialog_closed(GtkDialog* dialog, gint, gpointer script_dialog) {
    {
      const ScriptDialogPtr sd(static_cast<WebKitScriptDialog*>(script_dialog));
      webkit_script_dialog_close(sd.get());
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
  }

  static gboolean script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    auto* rt = static_cast<Runtime*>(self);
    // Under automation the driver answers the page's dialogs itself.
    if (rt->automation_ ||
        webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT) {
      return FALSE;
    }
    GtkWidget* box = gtk_message_dialog_new(
        rt->window(),
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(box), rt->context_.product_name.c_str());
    g_signal_connect(box, "response", G_CALLBACK(dialog_closed), webkit_script_dialog_ref(dialog));
    gtk_widget_show(box);
    return TRUE;
  }

  // The keys of the standard application menu's commands that the web view does not bind
  // itself (it binds cut, copy, paste and select all, but not undo and redo).
  struct MenuKey {
    const char* action;
    const char* keys[2];
    void (*run)(Runtime& rt);
  };
  static constexpr MenuKey kMenuKeys[] = {
      // The same close request as the window's close button.
      {"quit", {"<Primary>q", nullptr}, [](Runtime& rt) { rt.request_close(); }},
      {"undo", {"<Primary>z", nullptr}, [](Runtime& rt) { rt.edit(WEBKIT_EDITING_COMMAND_UNDO); }},
      {"redo",
       {"<Primary><Shift>z", nullptr},
       [](Runtime& rt) { rt.edit(WEBKIT_EDITING_COMMAND_REDO); }},
  };

  static void menu_key(GSimpleAction* action, GVariant*, gpointer self) {
    const std::string_view name = g_action_get_name(G_ACTION(action));
    for (const MenuKey& key : kMenuKeys) {
      if (key.action == name) key.run(*static_cast<Runtime*>(self));
    }
  }

  static WebKitWebView* automation_view(WebKitAutomationSession*, gpointer self) {
    return static_cast<Runtime*>(self)->view_;
  }

  static void automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                 gpointer self) {
    auto* rt = static_cast<Runtime*>(self);
    const AppInfoPtr info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), g_get_prgname());
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(rt->context_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info.get(), major, minor, micro);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_view), rt);
  }

  static gboolean emit_task(gpointer data) {
    auto* task = static_cast<EmitTask*>(data);
    if (auto rt = task->runtime.lock()) rt->deliver(task->event, task->payload, true);
    return G_SOURCE_REMOVE;
  }
  static void free_emit_task(gpointer data) { delete static_cast<EmitTask*>(data); }
};

// The shell's own operations ("app.*", "event.*", "window.*", "webview.*"), looked up by
// run_builtin. Window operations get the window, which is there whenever they run.
struct RuntimeBuiltins {
  using Run = void (*)(Runtime& rt, GtkWindow* w, std::string_view args, Responder& responder);
  struct Op {
    std::string_view family;
    std::string_view name;
    bool needs_window;  // refused with "the window is gone" once it is
    Run run;
  };

  static const Op* find(std::string_view family, std::string_view name) {
    for (const Op& op : table()) {
      if (op.family == family && op.name == name) return &op;
    }
    return nullptr;
  }

 private:
  static std::string flag(bool b) { return b ? "true" : "false"; }

  static void window_list(Runtime& rt, GtkWindow*, std::string_view, Responder& responder) {
    // Appended in steps: joining temporaries with + trips a false -Wrestrict in GCC 12.
    std::string list = "[";
    json::write_string(list, rt.context_.window.label);
    list += ']';
    responder.resolve(std::move(list));
  }

  static void window_size(Runtime&, GtkWindow* w, std::string_view, Responder& responder) {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    responder.resolve("{\"width\":" + std::to_string(width * scale) +
                      ",\"height\":" + std::to_string(height * scale) + "}");
  }

  static void emit(Runtime& rt, GtkWindow*, std::string_view args, Responder& responder) {
    auto doc = json::read(args);
    std::optional<json::Value> event, payload;
    if (doc && doc->root().is_object()) {
      event = doc->root().find("event");
      payload = doc->root().find("payload");
    }
    if (!event || !event->is_string() || !valid_event_name(event->as_string())) {
      responder.reject("invalid event: expected an event name");
      return;
    }
    const std::string text = payload ? json::to_compact(*payload) : "null";
    rt.deliver(event->as_string(), text, false);
    responder.resolve("null");
  }

  // A yes-or-no property of the window, answered as a JSON boolean.
  template <gboolean (*Get)(GtkWindow*)>
  static void window_flag(Runtime&, GtkWindow* w, std::string_view, Responder& responder) {
    responder.resolve(flag(Get(w)));
  }
  static gboolean visible(GtkWindow* w) { return gtk_widget_get_visible(GTK_WIDGET(w)); }

  static void answer_true(Runtime&, GtkWindow*, std::string_view, Responder& responder) {
    responder.resolve("true");
  }
  static void answer_false(Runtime&, GtkWindow*, std::string_view, Responder& responder) {
    responder.resolve("false");
  }

  static std::span<const Op> table() {
    static constexpr Op kOps[] = {
        {"app", "name", false,
         [](Runtime& rt, GtkWindow*, std::string_view, Responder& r) {
           r.resolve(json_string(rt.context_.product_name));
         }},
        {"app", "version", false,
         [](Runtime& rt, GtkWindow*, std::string_view, Responder& r) {
           r.resolve(json_string(rt.context_.version));
         }},
        {"app", "identifier", false,
         [](Runtime& rt, GtkWindow*, std::string_view, Responder& r) {
           r.resolve(json_string(rt.context_.identifier));
         }},
        {"app", "shell_version", false,
         [](Runtime&, GtkWindow*, std::string_view, Responder& r) {
           r.resolve(json_string(kShellVersion));
         }},
        {"app", "bundle_type", false,
         [](Runtime&, GtkWindow*, std::string_view, Responder& r) { r.resolve("null"); }},
        {"app", "supports_multiple_windows", false, answer_false},

        {"event", "listen", false,
         [](Runtime& rt, GtkWindow*, std::string_view args, Responder& r) {
           rt.listen(args, r, true);
         }},
        {"event", "unlisten", false,
         [](Runtime& rt, GtkWindow*, std::string_view args, Responder& r) {
           rt.listen(args, r, false);
         }},
        {"event", "emit", false, emit},
        {"event", "emit_to", false, emit},

        {"window", "list", false, window_list},
        {"webview", "list", false, window_list},
        {"window", "close", true,
         [](Runtime& rt, GtkWindow*, std::string_view, Responder& r) {
           rt.request_close();
           r.resolve("null");
         }},
        {"window", "destroy", true,
         [](Runtime& rt, GtkWindow*, std::string_view, Responder& r) {
           r.resolve("null");
           rt.destroy_window();
         }},
        {"window", "title", true,
         [](Runtime&, GtkWindow* w, std::string_view, Responder& r) {
           r.resolve(json_string(gtk_window_get_title(w)));
         }},
        {"window", "inner_size", true, window_size},
        {"window", "outer_size", true, window_size},
        {"window", "scale_factor", true,
         [](Runtime&, GtkWindow* w, std::string_view, Responder& r) {
           r.resolve(std::to_string(gtk_widget_get_scale_factor(GTK_WIDGET(w))));
         }},
        {"window", "is_maximized", true, window_flag<gtk_window_is_maximized>},
        {"window", "is_focused", true, window_flag<gtk_window_is_active>},
        {"window", "is_resizable", true, window_flag<gtk_window_get_resizable>},
        {"window", "is_decorated", true, window_flag<gtk_window_get_decorated>},
        {"window", "is_visible", true, window_flag<visible>},
        // One window that GTK manages: these never change.
        {"window", "is_closable", true, answer_true},
        {"window", "is_maximizable", true, answer_true},
        {"window", "is_minimizable", true, answer_true},
        {"window", "is_enabled", true, answer_true},
        {"window", "is_fullscreen", true, answer_false},
        {"window", "is_minimized", true, answer_false},
        {"window", "is_always_on_top", true, answer_false},
        {"window", "toggle_maximize", true,
         [](Runtime&, GtkWindow* w, std::string_view, Responder& r) {
           if (gtk_window_is_maximized(w)) {
             gtk_window_unmaximize(w);
           } else {
             gtk_window_maximize(w);
           }
           r.resolve("null");
         }},
    };
    return kOps;
  }
};

Runtime::Runtime(Builder::Parts parts, Context context, AccessControl access)
    : parts_(std::move(parts)), context_(std::move(context)), access_(std::move(access)) {
  origin_ = context_.dev_url ? origin_of(*context_.dev_url) : std::string(kAppOrigin);
  // Only WebKitWebDriver starts the program this way; the shell then lets it drive the view.
  const char* inspector = std::getenv("WEBKIT_INSPECTOR_SERVER");
  automation_ = inspector && *inspector && launched_with("--automation");
}

Runtime::~Runtime() = default;

void* Runtime::state_of(std::type_index type, const char* name) const {
  auto it = parts_.states.find(type);
  if (it == parts_.states.end()) {
    fatal(std::string("state not managed for type '") + name + "'");
  }
  return it->second.value.get();
}

int Runtime::run() {
  handle_ = std::make_unique<AppHandle>(shared_from_this());
  dispatch_ = std::make_unique<Dispatch>(*handle_, context_.window.label, parts_.commands,
                                         parts_.command_order, parts_.page_ended);
  app_.reset(
      gtk_application_new(context_.identifier.empty() ? nullptr : context_.identifier.c_str(),
                          G_APPLICATION_NON_UNIQUE));
  g_signal_connect(app_.get(), "activate", G_CALLBACK(RuntimeSignals::activate), this);
  // The page starts loading now, while the application registers and before the window exists:
  // the web view's processes take far longer to start than both.
  view_ = create_view();
  // Held here until the window holds it (create_window).
  g_object_ref_sink(view_);
  const std::string url =
      context_.dev_url ? *context_.dev_url : std::string(kAppOrigin) + "/" + context_.window.page;
  webkit_web_view_load_uri(view_, url.c_str());
  trace("page load asked for");
  // Nothing of the command line is the application's: GTK sees only the program name.
  char* argv[] = {const_cast<char*>(g_get_prgname() ? g_get_prgname() : "shell"), nullptr};
  trace("event loop starting");
  if (tracing()) {
    // The main loop's stalls: the page's requests and the web view's drawing wait them out.
    g_timeout_add(
        2,
        +[](gpointer) -> gboolean {
          static gint64 last = 0;
          const gint64 now = g_get_monotonic_time();
          if (last != 0 && now - last >= 20'000) {
            trace("main loop stalled " + std::to_string((now - last) / 1000) + " ms");
          }
          last = now;
          return G_SOURCE_CONTINUE;
        },
        nullptr);
  }
  const int status = g_application_run(G_APPLICATION(app_.get()), 1, argv);
  // The commands the page sent before the window went still run (a store written just before
  // quitting is kept); nothing of the program runs once this returns.
  dispatch_.reset();
  return status;
}

void Runtime::activate() {
  if (activated_) return;
  activated_ = true;
  trace("application activated");
  // GTK shows no application menu: its commands are keys of the application instead.
  for (const auto& key : RuntimeSignals::kMenuKeys) {
    const GObjectPtr<GSimpleAction> action(g_simple_action_new(key.action, nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(RuntimeSignals::menu_key), this);
    g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(action.get()));
    const std::string detailed = std::string("app.") + key.action;
    gtk_application_set_accels_for_action(app_.get(), detailed.c_str(), key.keys);
  }
  create_window();
  trace("window shown");
  if (parts_.setup) {
    try {
      parts_.setup(*handle_);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "shell: setup hook failed: %s\n", e.what());
    }
    trace("setup hook done");
  }
  set_up_ = true;
}

bool Runtime::takes_page_data(const ServedFile& served) const {
  // Only the run's first page: a later one may come while the page before it still sends
  // commands, and what they change would be missing from data made ahead of them.
  return parts_.first_page_data && set_up_ && !page_committed_ && !page_data_taken_ &&
         served.path == "/" + context_.window.page;
}

void Runtime::serve_with_page_data(WebKitURISchemeRequest* request, ServedFile served) {
  page_data_taken_ = true;
  auto* task = new PageDataTask{ref_object(request), std::move(served), {}};
  dispatch_->post_job([this, task] {
    try {
      task->data = parts_.first_page_data(*handle_);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "shell: page data hook failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "shell: page data hook failed\n");
    }
    // The page is answered either way: without data it asks for what it needs.
    g_idle_add_full(G_PRIORITY_DEFAULT, RuntimeSignals::finish_page_data, task,
                    RuntimeSignals::free_page_data);
  });
}

WebKitWebView* Runtime::create_view() {
  trace("web view: creating the web context");
  web_context_.reset(webkit_web_context_new());
  WebKitWebContext* web = web_context_.get();
  webkit_web_context_set_sandbox_enabled(web, TRUE);
  webkit_web_context_register_uri_scheme(web, "app", RuntimeSignals::scheme, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  if (automation_) {
    webkit_web_context_set_automation_allowed(web, TRUE);
    g_signal_connect(web, "automation-started", G_CALLBACK(RuntimeSignals::automation_started),
                     this);
  }

  const GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  std::string extra;
  for (const auto& p : parts_.plugins) {
    if (auto* native = dynamic_cast<NativePlugin*>(p.get())) extra += native->page_script();
  }
  const std::string script = bridge_script(parts_.key, kMessageHandler, extra);
  const UserScriptPtr user_script(
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content.get(), user_script.get());
  const std::string handler(kMessageHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(),
                                                                         handler.c_str(), nullptr);
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(RuntimeSignals::message), this);

  const GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  // Lets the page use the clipboard (navigator.clipboard: the views copy through it), which
  // WebKit otherwise refuses. Only the application's own pages ever load in this view
  // (decide_policy refuses every other address), so no other page gets it.
  webkit_settings_set_javascript_can_access_clipboard(settings.get(), TRUE);
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#endif

  // A widget, created with a floating reference (run() sinks it).
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content.get(), "settings",
      settings.get(), "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));

  g_signal_connect(view, "decide-policy", G_CALLBACK(RuntimeSignals::decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(RuntimeSignals::load_changed), this);
  g_signal_connect(view, "close", G_CALLBACK(RuntimeSignals::view_close), this);
  g_signal_connect(view, "script-dialog", G_CALLBACK(RuntimeSignals::script_dialog), this);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(RuntimeSignals::web_process_terminated), this);
  if (context_.window.file_drop) connect_file_drops(*this, view);
  trace("web view created");
  return view;
}

void Runtime::create_window() {
  const WindowConfig& cfg = context_.window;
  window_ = gtk_application_window_new(app_.get());
  gtk_window_set_title(GTK_WINDOW(window_), cfg.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), cfg.width, cfg.height);
  gtk_window_set_resizable(GTK_WINDOW(window_), cfg.resizable ? TRUE : FALSE);
  if (cfg.min_width > 0 || cfg.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = cfg.min_width;
    geometry.min_height = cfg.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (context_.icon && context_.icon->width > 0 && context_.icon->height > 0 &&
      context_.icon->rgba.size() ==
          static_cast<std::size_t>(context_.icon->width) * context_.icon->height * 4) {
    const GBytesPtr pixels(g_bytes_new(context_.icon->rgba.data(), context_.icon->rgba.size()));
    const GObjectPtr<GdkPixbuf> icon(
        gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, context_.icon->width,
                                  context_.icon->height, context_.icon->width * 4));
    gtk_window_set_icon(GTK_WINDOW(window_), icon.get());
  }
  g_signal_connect(window_, "delete-event", G_CALLBACK(RuntimeSignals::delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(RuntimeSignals::window_destroyed), this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // The window holds the view now; the reference taken at its creation is given back.
  g_object_unref(view_);
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void Runtime::on_page_committed() {
  // A new document: its listeners start afresh.
  listeners_.clear();
  // The page before it has ended; the program hears of it in order with that page's commands,
  // before the new page's first command can arrive.
  if (page_committed_) dispatch_->end_page();
  page_committed_ = true;
}

bool Runtime::has_listeners(std::string_view event) const {
  auto it = listeners_.find(event);
  return it != listeners_.end() && !it->second.empty();
}

void Runtime::emit_from_any_thread(std::string event, std::string payload) {
  auto* task = new EmitTask{weak_from_this(), std::move(event), std::move(payload)};
  g_idle_add_full(G_PRIORITY_DEFAULT, RuntimeSignals::emit_task, task,
                  RuntimeSignals::free_emit_task);
}

void Runtime::deliver(std::string_view event, std::string_view payload_json, bool keep) {
  if (has_listeners(event)) {
    send_to_page(event, payload_json);
    return;
  }
  if (!keep) return;
  if (kept_events_.size() >= kMaxKeptEvents) kept_events_.pop_front();
  kept_events_.emplace_back(std::string(event), std::string(payload_json));
}

void Runtime::send_to_page(std::string_view event, std::string_view payload_json) {
  if (!view_) return;
  std::string payload(payload_json);
  if (!g_utf8_validate(payload.data(), static_cast<gssize>(payload.size()), nullptr)) {
    const GCharsPtr valid(g_utf8_make_valid(payload.data(), static_cast<gssize>(payload.size())));
    payload = valid.get();
  }
  const std::string name(event);
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "e", g_variant_new_string(name.c_str()));
  g_variant_builder_add(&args, "{sv}", "p", g_variant_new_string(payload.c_str()));
  static constexpr char kBody[] = "const b = window.__SHELL_BRIDGE__; if (b) b.dispatch(e, p);";
  const GVariantPtr params = adopt_variant(g_variant_builder_end(&args));
  webkit_web_view_call_async_javascript_function(view_, kBody, -1, params.get(), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

void Runtime::request_close() {
  if (!window_) return;
  if (has_listeners(kCloseRequested)) {
    deliver(kCloseRequested, "null", false);
  } else {
    destroy_window();
  }
}

void Runtime::edit(const char* command) {
  if (view_) webkit_web_view_execute_editing_command(view_, command);
}

void Runtime::destroy_window() {
  if (window_) gtk_widget_destroy(window_);
}

void Runtime::handle_message(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_unique<PendingReply>(reply, jsc_value_get_context(message));
  RawRequest raw;
  if (message && jsc_value_is_object(message)) {
    raw.key = string_property(message, "key");
    raw.command = string_property(message, "cmd");
    raw.args_json = string_property(message, "args");
  }
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  auto request = validate_request(parts_.key, uri ? uri : "", origin_, std::move(raw));
  if (!request) {
    pending->answer(false, request.error());
    return;
  }
  if (tracing()) {
    trace("arrive " + request->command);
    pending->command = request->command;
  }
  if (!request->command.starts_with(kOperationPrefix)) {
    auto relay = std::make_shared<ReplyRelay>(std::move(pending));
    dispatch_->post(
        std::move(request->command), std::move(request->args_json),
        Responder([relay](bool ok, std::string text) { relay->answer(ok, std::move(text)); }));
    return;
  }
  // The shell's own operations build windows and dialogs: they run here, on the main thread.
  std::shared_ptr<PendingReply> shared(std::move(pending));
  Responder responder([shared](bool ok, std::string text) { shared->answer(ok, text); });
  try {
    dispatch_operation(request->command, request->args_json, responder);
  } catch (const std::exception& e) {
    responder.reject("command " + request->command + " failed: " + e.what());
  } catch (...) {
    responder.reject("command " + request->command + " failed");
  }
}

void Runtime::dispatch_operation(std::string_view name, std::string_view args,
                                 Responder& responder) {
  const std::string_view op = name.substr(kOperationPrefix.size());
  // Every page request has passed the origin check, so the page is a local one.
  if (auto allowed = access_.check(context_.window.label, true, op); !allowed) {
    responder.reject(allowed.error());
    return;
  }
  run_operation(op, args, responder);
}

void Runtime::run_operation(std::string_view op, std::string_view args, Responder& responder) {
  const auto dot = op.find('.');
  const std::string_view family = op.substr(0, dot);
  const std::string_view name = dot == std::string_view::npos ? "" : op.substr(dot + 1);
  for (const auto& p : parts_.plugins) {
    auto* native = dynamic_cast<NativePlugin*>(p.get());
    if (native && native->name() == family && native->handle(*this, name, args, responder)) return;
  }
  if (run_builtin(family, name, args, responder)) return;
  responder.reject("shell operation `" + std::string(op) + "` is not supported");
}

void Runtime::listen(std::string_view args, Responder& responder, bool add) {
  auto doc = json::read(args);
  std::optional<json::Value> event, id;
  if (doc && doc->root().is_object()) {
    event = doc->root().find("event");
    id = doc->root().find("id");
  }
  if (!event || !event->is_string() || !valid_event_name(event->as_string()) || !id ||
      !id->is_number()) {
    responder.reject("invalid event listener: expected an event name and a listener id");
    return;
  }
  const std::string name(event->as_string());
  const double listener = std::strtod(std::string(id->number_text()).c_str(), nullptr);
  if (!add) {
    auto it = listeners_.find(name);
    if (it != listeners_.end()) it->second.erase(listener);
    responder.resolve("null");
    return;
  }
  listeners_[name].insert(listener);
  responder.resolve("null");
  // Hand over what arrived before anyone listened.
  std::deque<std::pair<std::string, std::string>> rest;
  for (auto& [e, payload] : kept_events_) {
    if (e == name) {
      send_to_page(e, payload);
    } else {
      rest.emplace_back(std::move(e), std::move(payload));
    }
  }
  kept_events_ = std::move(rest);
}

bool Runtime::run_builtin(std::string_view family, std::string_view op, std::string_view args,
                          Responder& responder) {
  const RuntimeBuiltins::Op* found = RuntimeBuiltins::find(family, op);
  if (found && !found->needs_window) return found->run(*this, nullptr, args, responder), true;
  // Any other operation on the window or its view needs the window, known or not.
  if (family != "window" && family != "webview") return false;
  GtkWindow* w = window();
  if (!w) return responder.reject("the window is gone"), true;
  if (!found) return false;
  found->run(*this, w, args, responder);
  return true;
}

// Public handles over the runtime.

void AppHandle::emit(std::string_view event, std::string_view payload_json) const {
  if (runtime_) runtime_->emit_from_any_thread(std::string(event), std::string(payload_json));
}

const std::string& AppHandle::identifier() const {
  return runtime_->context().identifier;
}

void* AppHandle::state_of(std::type_index type, const char* name) const {
  return runtime_->state_of(type, name);
}

int App::run() {
  return runtime_->run();
}

support::Result<App> Builder::build(Context context) && {
  g_set_prgname(context.program_name.empty() ? context.product_name.c_str()
                                             : context.program_name.c_str());
  trace("gtk init starting");
  if (!gtk_init_check(nullptr, nullptr)) {
    return support::error("cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  trace("gtk init done");
  auto access = AccessControl::build(context.capabilities);
  if (!access) return support::error(access.error());
  if (!context.dev_url && !serve(context.files, "/" + context.window.page, "")) {
    return support::error("the embedded files hold no page " + context.window.page);
  }
  auto runtime =
      std::make_shared<Runtime>(std::move(*parts_), std::move(context), std::move(*access));
  return App(std::move(runtime));
}

}  // namespace shell
