// Which thread runs each of the program's commands, and where a page's end falls among them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/command_queue.h"

namespace shell {

// The program's commands on two threads of their own, so that the window keeps painting while
// they work:
// - the long commands (CommandOrder::long_command) on the thread "long commands", one at a time
//   in order of arrival among themselves;
// - every other command on the thread "commands", in order of arrival, never queued behind a
//   long one still running,
// - except that the commands of one document (CommandOrder::documents) take effect in the order
//   they arrived: a command of a document that has a long command queued or running goes on
//   the long thread behind it, and a command that runs there first waits until the commands of
//   its documents that went to the thread "commands" before it have answered. A command counts
//   as done once it has answered, so the page's next command after an answer is never held.
// When a page ends (end_page), the page hook runs on the thread "commands" once both threads have
// finished every command posted before, and neither thread starts a command posted after until
// the hook has run. post, post_job and end_page never wait and may be called from any thread
// (the shell calls them from the main thread, in the order the page's requests came).
class Dispatch {
 public:
  // `app` and `window` are handed to every command and must outlive the dispatch. An empty
  // `page_ended` makes end_page do nothing.
  Dispatch(const AppHandle& app, std::string window, CommandHandler handler,
           std::vector<CommandOrder> order, PageHook page_ended);
  // Runs everything posted before on both threads (a store command the page sent just before
  // the window closed still writes its file), then joins them.
  ~Dispatch();
  Dispatch(const Dispatch&) = delete;
  Dispatch& operator=(const Dispatch&) = delete;

  // Queues the command; its responder is answered on the thread that runs it (run_command's
  // rules).
  void post(std::string name, std::string args, Responder responder);
  // Runs `job` on the thread "commands", in order with the commands posted there.
  void post_job(CommandQueue::Job job);
  // The page that sent the commands posted so far has ended.
  void end_page();

 private:
  // A document's commands that have not answered yet.
  struct Pending {
    std::size_t on_long = 0;          // queued or running on the long thread
    std::uint64_t last_ordinary = 0;  // the ticket of its latest one on the thread "commands"
  };

  const CommandOrder* order_of(std::string_view name) const;
  // Runs one command, calling `answered` just before its answer goes out.
  void run(const std::string& name, const std::string& args, Responder& responder,
           const std::function<void()>& answered);
  void long_answered(const std::vector<std::string>& documents);
  void ordinary_answered(const std::vector<std::string>& documents, std::uint64_t ticket);

  const AppHandle& app_;
  const std::string window_;
  const CommandHandler handler_;
  const std::vector<CommandOrder> order_;
  const PageHook page_ended_;

  // Guards what follows. Taken before a queue's own lock when posting (so that the tickets
  // follow the queue's order), never inside a command.
  std::mutex mutex_;
  std::condition_variable ordinary_done_;
  std::uint64_t tickets_ = 0;       // commands of documents posted to the thread "commands"
  std::uint64_t tickets_done_ = 0;  // of which answered, in order (the thread runs in order)
  std::map<std::string, Pending> pending_;  // by document id, only those with commands pending

  // Last, so that the threads end (and stop using the members) first; the long thread ends
  // first, as the commands thread's page hook may be what it waits for.
  std::unique_ptr<CommandQueue> commands_;
  std::unique_ptr<CommandQueue> long_commands_;
};

}  // namespace shell
