// The program's commands run on a thread of their own, one at a time in order of arrival, so
// that the window keeps painting and answering while one of them works.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "shell/app.h"

namespace shell {

// A single worker thread that runs the jobs posted to it in the order they were posted.
class CommandQueue {
 public:
  using Job = std::function<void()>;

  // Starts the thread, named `thread_name` (at most 15 bytes are kept).
  explicit CommandQueue(std::string thread_name);
  // Runs every job posted before, then joins the thread: a store command the page sent just
  // before the window closed still writes its file.
  ~CommandQueue();
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // Never waits for the job; may be called from any thread.
  void post(Job job);

 private:
  void work(const std::string& thread_name);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

// Runs one program command through `handler` and makes sure `call.responder` is answered:
// "Command {name} not found" when the handler declines the name, "command {name} produced no
// reply" when it answers nothing, "command {name} failed: {what}" when it throws.
void run_command(const CommandHandler& handler, Invocation& call);

}  // namespace shell
