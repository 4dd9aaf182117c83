/*
 * Exercises PoisonableLock. Guards make threads take turns on the value, and an exception leaving
 * a guard's scope poisons the lock for every later lock() and run(). Exceptions caught inside the
 * scope, or already unwinding when the guard was taken, leave it unpoisoned. run() turns an
 * escaping exception, and any later call on the poisoned lock, into an error text instead of
 * throwing.
 */
#include "platform/poisonable_lock.h"

#include <gtest/gtest.h>

#include <expected>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace qelvo::platform {
namespace {

TEST(PoisonableLockTest, HoldersTakeTurnsOnTheValue) {
  PoisonableLock<long> counter("Counter lock is poisoned", 0L);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        auto guard = counter.lock();
        ASSERT_TRUE(guard);
        **guard += 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto guard = counter.lock();
  ASSERT_TRUE(guard);
  // Four threads times 20000 increments each: any update lost outside the lock would leave the
  // count below 80000.
  EXPECT_EQ(**guard, 80000);
  EXPECT_FALSE(counter.is_poisoned());
}

TEST(PoisonableLockTest, AHolderEndingAbnormallyPoisonsItForEveryLaterAttempt) {
  PoisonableLock<std::monostate> lock("Backup lock is poisoned");
  std::thread holder([&] {
    try {
      auto guard = lock.lock();
      ASSERT_TRUE(guard);
      // The exception leaves the guard's scope, so its destructor sees one more uncaught exception
      // than when the guard was taken and poisons the lock; catching it outside that scope does
      // not undo this.
      throw std::runtime_error("stopped half-way");
    } catch (const std::runtime_error&) {
    }
  });
  holder.join();
  EXPECT_TRUE(lock.is_poisoned());
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string error;
    std::thread other([&] {
      auto guard = lock.lock();
      // Each attempt comes from a fresh thread, and lock() answers the lock's text at once instead
      // of waiting or reaching the value.
      error = guard ? "taken" : guard.error();
    });
    other.join();
    EXPECT_EQ(error, "Backup lock is poisoned");
  }
}

TEST(PoisonableLockTest, OnlyAnExceptionLeavingTheHoldersScopePoisons) {
  PoisonableLock<int> lock("Lock is poisoned", 1);
  // An exception thrown and caught while the guard is held does not end the holder.
  {
    auto guard = lock.lock();
    ASSERT_TRUE(guard);
    // The guard recorded zero exceptions in flight, and the count is back to zero when it is
    // destroyed, so the destructor does not poison.
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_FALSE(lock.is_poisoned());

  // A holder working inside a destructor during another exception's unwinding, and finishing
  // normally, does not poison either.
  struct UsesLockWhileUnwinding {
    PoisonableLock<int>& lock;
    ~UsesLockWhileUnwinding() {
      // This guard is taken while "unrelated" is unwinding, so its recorded count already includes
      // that exception; on release the count is equal rather than greater, and the write of 2
      // stands.
      auto guard = lock.lock();
      if (guard) **guard = 2;
    }
  };
  try {
    UsesLockWhileUnwinding user{lock};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.is_poisoned());
  auto guard = lock.lock();
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, 2);
}

TEST(PoisonableLockTest, RunAnswersTheBodysResultOrTurnsAnEscapingExceptionIntoPoisonAndText) {
  using Answer = std::expected<int, std::string>;
  PoisonableLock<int> lock("Database lock is poisoned", 41);
  EXPECT_EQ(lock.run([](int& v) -> Answer { return ++v; }), Answer(42));
  EXPECT_EQ(lock.run([](int&) -> Answer { return std::unexpected("refused"); }),
            Answer(std::unexpected("refused")));
  EXPECT_FALSE(lock.is_poisoned()) << "a failure answered as a text is no abnormal end";

  int ran = 0;
  EXPECT_EQ(lock.run([&](int&) -> Answer {
    ++ran;
    // The guard inside run() is destroyed while this exception unwinds, poisoning the lock before
    // run()'s catch turns the exception into text.
    throw std::runtime_error("stopped half-way");
  }),
            Answer(std::unexpected("The task ended abnormally: stopped half-way")));
  EXPECT_TRUE(lock.is_poisoned());
  EXPECT_EQ(lock.run([&](int&) -> Answer {
    ++ran;
    return 0;
  }),
            Answer(std::unexpected("Database lock is poisoned")));
  EXPECT_EQ(ran, 1) << "nothing runs on a poisoned lock";

  PoisonableLock<int> other("Backup lock is poisoned", 0);
  // throw 7 is no std::exception, so the catch-all supplies the fixed text; the lock is poisoned
  // all the same.
  EXPECT_EQ(other.run([](int&) -> Answer { throw 7; }),
            Answer(std::unexpected("The task ended abnormally: unknown exception")));
  EXPECT_EQ(other.run([](int&) -> Answer { return 1; }),
            Answer(std::unexpected("Backup lock is poisoned")));
}

}  // namespace
}  // namespace qelvo::platform
