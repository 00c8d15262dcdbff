// The command thread and the answer rules every program command shares.
#include "shell/command_queue.h"

#include <pthread.h>

#include <exception>

namespace shell {

CommandQueue::CommandQueue(std::string thread_name)
    : thread_([this, name = std::move(thread_name)] { work(name); }) {}

CommandQueue::~CommandQueue() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_one();
  thread_.join();
}

void CommandQueue::post(Job job) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void CommandQueue::work(const std::string& thread_name) {
  // Named from inside: the thread may run before its creator could name it.
  pthread_setname_np(pthread_self(), thread_name.substr(0, 15).c_str());
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and nothing left to run
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (...) {
      // A job answers its own failures (run_command does); nothing may end this thread.
    }
  }
}

void run_command(const CommandHandler& handler, Invocation& call) {
  const std::string name(call.name);
  bool handled = false;
  try {
    handled = handler && handler(call);
  } catch (const std::exception& e) {
    call.responder.reject("command " + name + " failed: " + e.what());
    return;
  } catch (...) {
    call.responder.reject("command " + name + " failed");
    return;
  }
  if (!handled) {
    call.responder.reject("Command " + name + " not found");
  } else if (!call.responder.answered()) {
    call.responder.reject("command " + name + " produced no reply");
  }
}

}  // namespace shell
