// Start-up: the shell built with the state, the command handler and the setup hook.
#include "lib/run.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "documents/watching.h"
#include "host/os_error.h"
#include "lib/config.h"
#include "lib/open_ahead.h"
#include "lib/page_end.h"
#include "lib/page_start.h"
#include "lib/program_command.h"
#include "lib/shell_app_handle.h"
#include "shell/app.h"
#include "shell/trace.h"
#include "state/app_state.h"
#include "state/identity.h"

#ifdef LARKSPAN_TEST_HOOKS
#include <thread>

#include "json/value.h"
#include "json/writer.h"
#endif

namespace larkspan {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(101);
}

struct ContextJob {
  std::optional<shell::Context> context;
};

void* build_context_thread(void* arg) {
  // Named from inside: the thread may be done before its creator could name it.
  pthread_setname_np(pthread_self(), "build-context");
  auto* job = static_cast<ContextJob*>(arg);
  std::string failure;
  try {
    auto built = lib::build_context();
    if (built) {
      job->context = std::move(built).value();
      return nullptr;
    }
    failure = built.error();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  std::fprintf(stderr, "failed to create the build-time context: %s\n", failure.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

// The context is built on a thread of its own with a large stack, and waited for.
shell::Context build_context_on_own_thread() {
  ContextJob job;
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  pthread_t thread{};
  if (rc == 0) {
    rc = pthread_attr_setstacksize(&attr, kContextStackBytes);
    if (rc == 0) rc = pthread_create(&thread, &attr, build_context_thread, &job);
    pthread_attr_destroy(&attr);
  }
  if (rc != 0) fail("unable to create thread with 8MiB stack: " + host::os_error_text(rc));
  rc = pthread_join(thread, nullptr);
  if (rc != 0) fail("failed to wait for the build-time context thread: " + host::os_error_text(rc));
  if (!job.context) fail("failed to create the build-time context");
  return std::move(*job.context);
}

// The one larkspan::AppHandle of the run; the watcher thread keeps a reference to it. It is
// never destroyed: exit must not tear it down while the watcher thread may still emit.
const lib::ShellAppHandle& app_handle(const shell::AppHandle& app) {
  static const lib::ShellAppHandle& handle = *new lib::ShellAppHandle(app);
  return handle;
}

#ifdef LARKSPAN_TEST_HOOKS
// Test builds only: whether file changes have settled, and an event emitted from a worker thread
// as the file watcher does.
bool test_hook(shell::Invocation& call) {
  if (call.name == "e2e_changes_settled") {
    // Answered after the events already sent, which go through the same main loop before it.
    call.responder.resolve(changes_settled(call.app.state<AppState>()) ? "true" : "false");
    return true;
  }
  if (call.name != "e2e_emit_from_thread") return false;
  auto doc = json::read(call.args_json);
  std::optional<json::Value> event, payload;
  if (doc && doc->root().is_object()) {
    event = doc->root().find("event");
    payload = doc->root().find("payload");
  }
  if (!event || !event->is_string()) {
    call.responder.reject("e2e_emit_from_thread needs an event name");
    return true;
  }
  std::string name(event->as_string());
  std::string text = payload ? json::to_compact(*payload) : "null";
  shell::AppHandle app = call.app;
  std::thread worker([app, name, text] { app.emit(name, text); });
  worker.join();
  call.responder.resolve("null");
  return true;
}
#endif

bool handle_command(shell::Invocation& call) {
#ifdef LARKSPAN_TEST_HOOKS
  if (test_hook(call)) return true;
  // What the page asks for, for tests that cannot ask the page (its process is gone).
  std::fprintf(stderr, "e2e: command %.*s\n", static_cast<int>(call.name.size()), call.name.data());
#endif
  return lib::run_program_command(call.app.state<AppState>(), app_handle(call.app), call);
}

// A page that ended leaves documents whose ids no later page knows: they are closed, and its
// pasted texts go to the next page, which opens them again as pasted tabs.
void page_ended(const shell::AppHandle& app) {
#ifdef LARKSPAN_TEST_HOOKS
  const std::size_t open = app.state<AppState>().documents.lock()->size();
#endif
  // What a later page did not take was read for the first one.
  app.state<AppState>().opens_ahead.release();
  const auto texts = lib::close_page_documents(app.state<AppState>());
#ifdef LARKSPAN_TEST_HOOKS
  std::fprintf(stderr, "e2e: page ended: closed %zu documents, kept %zu pasted texts\n",
               open - app.state<AppState>().documents.lock()->size(), texts.size());
#endif
  if (!texts.empty()) app_handle(app).emit("pasted-recovered", lib::recovered_payload(texts));
}

}  // namespace

void run() {
  // A write past the file-size limit fails with EFBIG and is reported; the signal would end the
  // whole program instead.
  std::signal(SIGXFSZ, SIG_IGN);
  shell::trace("program started");
  shell::Builder builder;
  builder.plugin(shell::dialog_plugin());
  builder.plugin(shell::clipboard_plugin());
  auto owned_state = std::make_unique<AppState>();
  AppState& state = *owned_state;
  builder.manage(std::move(owned_state));
  builder.setup(
      [](const shell::AppHandle& app) { setup_watcher(app.state<AppState>(), app_handle(app)); });
  builder.commands(handle_command);
  builder.command_order(lib::command_order());
  builder.page_ended(page_ended);
  builder.first_page_data([](const shell::AppHandle& app) {
    return lib::first_page_replies(app.state<AppState>(), app_handle(app));
  });

  shell::Context context = build_context_on_own_thread();
  shell::trace("context built");
  // While GTK and the web view start, which takes far longer than reading most files.
  lib::open_session_ahead(state, context.identifier);

  auto app = std::move(builder).build(std::move(context));
  if (!app) fail("error while running " + std::string(kProductName) + ": " + app.error());
  const int status = app->run();
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace larkspan
