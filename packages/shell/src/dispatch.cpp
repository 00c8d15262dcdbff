// The program's two command threads and the handshake at a page's end.
#include "shell/dispatch.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <future>

#include "shell/trace.h"

namespace shell {

Dispatch::Dispatch(const AppHandle& app, std::string window, CommandHandler handler,
                   std::vector<std::string> long_commands, PageHook page_ended)
    : app_(app),
      window_(std::move(window)),
      handler_(std::move(handler)),
      long_names_(std::move(long_commands)),
      page_ended_(std::move(page_ended)),
      commands_(std::make_unique<CommandQueue>("commands")),
      long_commands_(std::make_unique<CommandQueue>("long commands")) {}

Dispatch::~Dispatch() {
  // The long thread may wait for a page hook that the commands thread has yet to run.
  long_commands_.reset();
  commands_.reset();
}

bool Dispatch::is_long(std::string_view name) const {
  return std::ranges::find(long_names_, name) != long_names_.end();
}

void Dispatch::post(std::string name, std::string args, Responder responder) {
  // The job owns everything it uses but the dispatch, which outlives both threads.
  auto held = std::make_shared<Responder>(std::move(responder));
  CommandQueue& queue = is_long(name) ? *long_commands_ : *commands_;
  queue.post([this, name = std::move(name), args = std::move(args), held] {
    Invocation call{name, args, app_, window_, *held};
    if (tracing()) trace("start " + name);
    run_command(handler_, call);
    if (tracing()) trace("end " + name);
  });
}

void Dispatch::post_job(CommandQueue::Job job) {
  commands_->post(std::move(job));
}

void Dispatch::end_page() {
  if (!page_ended_) return;
  // The long thread reports that the ended page's long commands are done, then waits in a job of
  // its own until the hook has run; the commands thread, past that page's other commands, waits
  // for the report, runs the hook and lets the long thread go on. A hook job that never runs
  // breaks its promise, which releases the long thread too.
  auto drained = std::make_shared<std::promise<void>>();
  auto ended = std::make_shared<std::promise<void>>();
  long_commands_->post([drained, hook_done = ended->get_future().share()] {
    drained->set_value();
    hook_done.wait();
  });
  commands_->post([this, done = drained->get_future().share(), ended] {
    done.wait();
    try {
      page_ended_(app_);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "shell: page end hook failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "shell: page end hook failed\n");
    }
    ended->set_value();
  });
}

}  // namespace shell
