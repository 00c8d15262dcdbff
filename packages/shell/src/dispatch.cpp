// The program's two command threads and the handshake at a page's end.
#include "shell/dispatch.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <future>
#include <utility>

#include "shell/arg_members.h"
#include "shell/trace.h"

namespace shell {

Dispatch::Dispatch(const AppHandle& app, std::string window, CommandHandler handler,
                   std::vector<CommandOrder> order, PageHook page_ended)
    : app_(app),
      window_(std::move(window)),
      handler_(std::move(handler)),
      order_(std::move(order)),
      page_ended_(std::move(page_ended)),
      commands_(std::make_unique<CommandQueue>("commands")),
      long_commands_(std::make_unique<CommandQueue>("long commands")) {}

Dispatch::~Dispatch() {
  // The long thread may wait for a page hook, or for a command of its document, that the
  // commands thread has yet to run.
  long_commands_.reset();
  commands_.reset();
}

const CommandOrder* Dispatch::order_of(std::string_view name) const {
  const auto it = std::ranges::find(order_, name, &CommandOrder::name);
  return it == order_.end() ? nullptr : &*it;
}

void Dispatch::post(std::string name, std::string args, Responder responder) {
  const CommandOrder* order = order_of(name);
  std::vector<std::string> documents;
  if (order != nullptr) {
    for (auto& id : arg_members(args, order->documents)) {
      if (id && std::ranges::find(documents, *id) == documents.end()) documents.push_back(*id);
    }
  }
  // The job owns everything it uses but the dispatch, which outlives both threads.
  auto held = std::make_shared<Responder>(std::move(responder));
  const std::lock_guard lock(mutex_);
  const bool behind_long = std::ranges::any_of(documents, [this](const std::string& id) {
    const auto it = pending_.find(id);
    return it != pending_.end() && it->second.on_long > 0;
  });
  if ((order != nullptr && order->long_command) || behind_long) {
    std::uint64_t after = 0;
    for (const auto& id : documents) {
      Pending& pending = pending_[id];
      after = std::max(after, pending.last_ordinary);
      ++pending.on_long;
    }
    long_commands_->post([this, name = std::move(name), args = std::move(args), held,
                          documents = std::move(documents), after] {
      {
        std::unique_lock wait(mutex_);
        ordinary_done_.wait(wait, [this, after] { return tickets_done_ >= after; });
      }
      run(name, args, *held, [this, &documents] { long_answered(documents); });
    });
    return;
  }
  const std::uint64_t ticket = documents.empty() ? 0 : ++tickets_;
  for (const auto& id : documents) pending_[id].last_ordinary = ticket;
  commands_->post([this, name = std::move(name), args = std::move(args), held,
                   documents = std::move(documents), ticket] {
    run(name, args, *held, [this, &documents, ticket] { ordinary_answered(documents, ticket); });
  });
}

void Dispatch::run(const std::string& name, const std::string& args, Responder& responder,
                   const std::function<void()>& answered) {
  // Counted once: when it answers, or when the run ends without an answer (run_command answers
  // every command, unless even that fails), so that no later command waits for it for ever.
  struct Count {
    const std::function<void()>& answered;
    bool done = false;
    void operator()() {
      if (!std::exchange(done, true)) answered();
    }
    ~Count() { (*this)(); }
  } count{answered};
  Responder relay([&](bool ok, std::string text) {
    count();
    ok ? responder.resolve(std::move(text)) : responder.reject(std::move(text));
  });
  Invocation call{name, args, app_, window_, relay};
  if (tracing()) trace("start " + name);
  run_command(handler_, call);
  if (tracing()) trace("end " + name);
}

void Dispatch::long_answered(const std::vector<std::string>& documents) {
  const std::lock_guard lock(mutex_);
  for (const auto& id : documents) {
    const auto it = pending_.find(id);
    if (--it->second.on_long == 0 && it->second.last_ordinary <= tickets_done_) pending_.erase(it);
  }
}

void Dispatch::ordinary_answered(const std::vector<std::string>& documents, std::uint64_t ticket) {
  if (documents.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    tickets_done_ = ticket;
    for (const auto& id : documents) {
      const auto it = pending_.find(id);
      if (it->second.on_long == 0 && it->second.last_ordinary == ticket) pending_.erase(it);
    }
  }
  ordinary_done_.notify_all();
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
