#include "desktop/reload_backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace qelvo::desktop {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ReloadBackoff, APageThatKeepsDyingComesBackEverLater) {
  ReloadBackoff backoff;
  ReloadBackoff::Clock::time_point now{};
  std::vector<long> delays;
  // Each end comes right after the reload before it.
  for (int i = 0; i < 9; ++i) {
    const milliseconds delay = backoff.delay_after_end(now);
    delays.push_back(static_cast<long>(delay.count()));
    now += delay + milliseconds(200);
  }
  EXPECT_EQ(delays, (std::vector<long>{0, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
}

TEST(ReloadBackoff, AMinuteUpSinceTheLastReloadStartsAfresh) {
  struct Case {
    milliseconds up;  // from the reload to the next end
    long delay;
  };
  const Case cases[] = {
      {seconds(59), 2000},  // still in a row: the third end
      {seconds(60), 0},     // calm: at once again
  };
  for (const auto& c : cases) {
    ReloadBackoff backoff;
    ReloadBackoff::Clock::time_point now{};
    ASSERT_EQ(backoff.delay_after_end(now).count(), 0);
    now += milliseconds(100);
    ASSERT_EQ(backoff.delay_after_end(now).count(), 1000);
    now += milliseconds(1000) + c.up;  // the reload came after the wait
    EXPECT_EQ(backoff.delay_after_end(now).count(), c.delay) << c.up.count();
  }
}

}  // namespace
}  // namespace qelvo::desktop
