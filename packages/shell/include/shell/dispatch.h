// Which thread runs each of the program's commands, and where a page's end falls among them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/command_queue.h"

namespace shell {

// The program's commands on two threads of their own, so that the window keeps painting while
// they work:
// - the long commands (Builder::long_commands) on the thread "long commands", one at a time in
//   order of arrival among themselves;
// - every other command on the thread "commands", in order of arrival, never queued behind a
//   long one still running.
// When a page ends (end_page), the page hook runs on the thread "commands" once both threads have
// finished every command posted before, and neither thread starts a command posted after until
// the hook has run. post, post_job and end_page never wait and may be called from any thread
// (the shell calls them from the main thread, in the order the page's requests came).
class Dispatch {
 public:
  // `app` and `window` are handed to every command and must outlive the dispatch. An empty
  // `page_ended` makes end_page do nothing.
  Dispatch(const AppHandle& app, std::string window, CommandHandler handler,
           std::vector<std::string> long_commands, PageHook page_ended);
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
  bool is_long(std::string_view name) const;

  const AppHandle& app_;
  const std::string window_;
  const CommandHandler handler_;
  const std::vector<std::string> long_names_;
  const PageHook page_ended_;
  // Last, so that the threads end (and stop using the members) first; the long thread ends
  // first, as the commands thread's page hook may be what it waits for.
  std::unique_ptr<CommandQueue> commands_;
  std::unique_ptr<CommandQueue> long_commands_;
};

}  // namespace shell
