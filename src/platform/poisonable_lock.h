// A mutual-exclusion lock that owns the value it guards and remembers, for the life of the
// process, that a holder ended abnormally.
//
// - `lock()` waits for the lock and answers a guard through which the value is reached, or, once
//   the lock is poisoned, the lock's own text (for example "Database lock is poisoned") without
//   waiting for anything or touching the value.
// - A guard that is destroyed while an exception thrown after it was taken is leaving its scope
//   poisons the lock: the holder's work stopped half-way, so the value may be in any state and
//   nobody may use it again. A guard released normally never poisons.
// - `run(body)` is the usual way in: it runs `body` on the value under the lock and answers what
//   `body` answers (a std::expected whose error is a text), the lock's text when poisoned, or,
//   when an exception leaves `body`, "The task ended abnormally: " and the exception's text
//   (the lock is then poisoned). No exception passes through it.
// - The lock itself is neither copied nor moved; share it through a std::shared_ptr.
#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qelvo::platform {

inline constexpr std::string_view kTaskEndedAbnormally = "The task ended abnormally: ";

template <class T>
class PoisonableLock {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (owner_ == nullptr) return;
      if (std::uncaught_exceptions() > exceptions_) {
        owner_->poisoned_.store(true, std::memory_order_release);
      }
      owner_->mutex_.unlock();
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class PoisonableLock;
    explicit Guard(PoisonableLock* owner)
        : owner_(owner), exceptions_(std::uncaught_exceptions()) {}

    PoisonableLock* owner_;
    int exceptions_;  // exceptions already in flight when the lock was taken
  };

  template <class... Args>
  explicit PoisonableLock(std::string poisoned_text, Args&&... args)
      : poisoned_text_(std::move(poisoned_text)), value_(std::forward<Args>(args)...) {}
  PoisonableLock(const PoisonableLock&) = delete;
  PoisonableLock& operator=(const PoisonableLock&) = delete;

  std::expected<Guard, std::string> lock() {
    if (is_poisoned()) return std::unexpected(poisoned_text_);
    mutex_.lock();
    // The holder we waited for may have poisoned it.
    if (is_poisoned()) {
      mutex_.unlock();
      return std::unexpected(poisoned_text_);
    }
    return Guard(this);
  }

  template <class Body>
  std::invoke_result_t<Body&, T&> run(Body&& body) {
    try {
      auto guard = lock();
      if (!guard) return std::unexpected(std::move(guard.error()));
      return body(**guard);
    } catch (const std::exception& e) {
      return std::unexpected(std::string(kTaskEndedAbnormally) + e.what());
    } catch (...) {
      return std::unexpected(std::string(kTaskEndedAbnormally) + "unknown exception");
    }
  }

  bool is_poisoned() const { return poisoned_.load(std::memory_order_acquire); }
  const std::string& poisoned_text() const { return poisoned_text_; }

 private:
  const std::string poisoned_text_;
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

}  // namespace qelvo::platform
