// The window shell: one GTK window with a web view that shows the application's embedded page
// and hands the page's commands to the application.
//
//   shell::Builder builder;                       // draws the per-launch key
//   builder.plugin(shell::dialog_plugin())
//          .plugin(shell::clipboard_plugin())
//          .manage(std::make_unique<State>())
//          .setup([](const shell::AppHandle& app) { ... })
//          .commands([](shell::Invocation& call) { ...; return handled; })
//          .page_ended([](const shell::AppHandle& app) { ... })
//          .first_page_data([](const shell::AppHandle& app) { return json; });
//   auto app = std::move(builder).build(std::move(context));
//   return app->run();                            // the event loop's exit status
//
// Nothing here includes GTK; the implementation lives in the library `shell`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "shell/capability.h"
#include "shell/serve.h"
#include "support/result.h"

namespace shell {

struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";  // path of the embedded page to load
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool file_drop = true;  // dropped files reach the page as events instead of being opened
};

struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel
};

// Everything built ahead of the event loop.
struct Context {
  std::string product_name;
  std::string program_name;  // the executable's name; also what automation clients see
  std::string version;
  std::string identifier;
  WindowConfig window;
  std::string content_security_policy;
  std::vector<Capability> capabilities;
  FileTable files;
  std::optional<Icon> icon;
  // When set, the page is loaded from this development server (e.g. "http://127.0.0.1:1420")
  // instead of the embedded files.
  std::optional<std::string> dev_url;
};

class Runtime;  // the running shell (GTK side)

// A cheap, copyable handle on the running application. emit() may be called from any thread.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}

  // Sends `event` with the JSON text `payload_json` to the page's listeners. Never waits; the
  // event is delivered on the main thread, and kept until the page listens for it.
  void emit(std::string_view event, std::string_view payload_json) const;

  // Puts `text` on the system clipboard (as text in UTF-8). May be called from any thread; the
  // clipboard is taken on the main thread, at once when called there.
  void write_clipboard(std::string text) const;

  const std::string& identifier() const;

  // The managed value of type T; the shell's fatal error when none was registered.
  template <typename T>
  T& state() const {
    return *static_cast<T*>(state_of(std::type_index(typeid(T)), typeid(T).name()));
  }

 private:
  void* state_of(std::type_index type, const char* name) const;
  std::shared_ptr<Runtime> runtime_;
};

// Answers one command exactly once: a JSON text, or an error text.
class Responder {
 public:
  using Sink = std::function<void(bool ok, std::string text)>;
  explicit Responder(Sink sink) : sink_(std::move(sink)) {}
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void resolve(std::string json);
  void reject(std::string error);
  bool answered() const { return !sink_; }

 private:
  Sink sink_;
};

// One program command, handed to the command handler on the command thread: one thread of the
// shell's own that runs the program's commands one at a time, in order of arrival, while the main
// thread keeps the window painting (the long commands, Builder::command_order, on a second one).
// The responder may be answered there; the shell hands the answer to the page on the main thread.
struct Invocation {
  std::string_view name;
  std::string_view args_json;
  const AppHandle& app;
  std::string_view window;  // label of the calling window
  Responder& responder;
};

// Returns false when `name` is not the program's; the shell then answers
// "Command {name} not found". Must answer the responder when it returns true.
using CommandHandler = std::function<bool(Invocation&)>;
using SetupHook = std::function<void(const AppHandle&)>;

// Where the shell runs one of the program's commands and what it must keep in order with
// (Builder::command_order).
struct CommandOrder {
  std::string name;
  // May take long (opening a file): runs on the second command thread, so that the other
  // documents' commands do not queue behind it.
  bool long_command = false;
  // The members of the argument object whose values are the ids of the documents the command
  // works on: the commands of one document take effect in the order the page sent them.
  std::vector<std::string> documents;
};
// Runs on the command thread when a page of the window has ended (the page reloaded, or the
// shell reloaded it after its web process ended): after every command that page sent and before
// any command of the page that follows it.
using PageHook = std::function<void(const AppHandle&)>;
// Runs on the command thread, once, when the run's first page is asked for (after the setup
// hook, before any command): a JSON text that the page finds in its own document (the data
// block of serve.h's with_page_data), or an empty text for none.
using PageDataHook = std::function<std::string(const AppHandle&)>;

// A plug-in: a family of shell operations with an optional page-side script.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
};

// The dialog plug-in "dialog": open, save, message, ask and confirm dialogs.
std::unique_ptr<Plugin> dialog_plugin();

// The clipboard plug-in "clipboard": "read_text" answers the system clipboard's text as a JSON
// string, whatever text target its owner offers, or null when it holds no text. A large text
// comes over in pieces of at most 1 MiB: "take_text" reads and holds it, answering
// {"take", "pieces", "bytes"} (or null), and "text_piece" {"take", "index"} answers each piece
// as a string (cut between characters); the last piece releases the text, and a later take
// refuses the pieces of an earlier one.
std::unique_ptr<Plugin> clipboard_plugin();

class App {
 public:
  explicit App(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}
  // Runs the event loop on the calling (main) thread until the window is destroyed; returns
  // the loop's exit status.
  int run();
  AppHandle handle() const { return AppHandle(runtime_); }

 private:
  std::shared_ptr<Runtime> runtime_;
};

class Builder {
 public:
  // Draws the per-launch key; a failure of the system's random source is fatal (status 101).
  Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;
  ~Builder();

  Builder& plugin(std::unique_ptr<Plugin> plugin);

  // Registers the managed value of type T; a second value of the same type is fatal.
  template <typename T>
  Builder& manage(std::unique_ptr<T> value) {
    T* raw = value.release();
    return manage_erased(std::type_index(typeid(T)), typeid(T).name(),
                         std::shared_ptr<void>(raw, [](void* p) { delete static_cast<T*>(p); }));
  }

  Builder& setup(SetupHook hook);
  Builder& commands(CommandHandler handler);
  // How each program command is ordered; a command not listed is an ordinary one that names no
  // document. The long commands run on a second command thread, one at a time in order of
  // arrival among themselves, so that the other commands do not queue behind them; a command of
  // a document keeps its place among that document's commands, whichever thread runs it (see
  // dispatch.h). Replies come when the commands are done.
  Builder& command_order(std::vector<CommandOrder> commands);
  Builder& page_ended(PageHook hook);
  // What the run's first page reads at its start instead of asking for it (the window's stalls
  // at start delay every answer): pages after it (a reload) get nothing and ask as usual.
  Builder& first_page_data(PageDataHook hook);

  // Creates the application (GTK is initialised here); fails with a description.
  support::Result<App> build(Context context) &&;

  struct Parts;

 private:
  Builder& manage_erased(std::type_index type, const char* name, std::shared_ptr<void> value);
  std::unique_ptr<Parts> parts_;
};

// Reports a fatal error of the shell on stderr and ends the process with status 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace shell
