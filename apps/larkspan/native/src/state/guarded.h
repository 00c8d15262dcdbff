// Guarded<T>: a value behind a mutex that remembers a failed holder.
//
//   Guarded<std::map<int, int>> table;
//   {
//     auto held = table.lock();          // always obtains the lock
//     if (held.poisoned()) return ...;   // an earlier holder failed: decide what that means here
//     held->emplace(1, 2);               // access through -> or *
//   }                                    // released here
//
// When an exception leaves the scope of a holder (the holder is destroyed during stack
// unwinding), the lock is marked poisoned as it is released. The mark stays for the rest of the
// run; nothing clears it. Later takers still get the lock and the value and see poisoned() true.
// poison() sets the mark by hand (a holder that found the value broken, and tests).
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace larkspan {

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  class Held {
   public:
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held(Held&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
    ~Held() {
      if (owner_ == nullptr) return;
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_.store(true);
      owner_->mutex_.unlock();
    }

    // True when some holder failed while holding this lock, now or earlier.
    bool poisoned() const { return owner_->poisoned_.load(); }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    // Marks the lock poisoned; the mark stays after release.
    void poison() const { owner_->poisoned_.store(true); }

   private:
    friend class Guarded;
    explicit Held(Guarded* owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {
      owner_->mutex_.lock();
    }
    Guarded* owner_;
    int exceptions_;
  };

  // Blocks until the lock is free and holds it until the result is destroyed.
  Held lock() { return Held(this); }

  bool poisoned() const { return poisoned_.load(); }
  void poison() { poisoned_.store(true); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace larkspan
