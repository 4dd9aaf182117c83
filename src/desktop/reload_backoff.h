// How soon the page is loaded again after its web process ended. The household is safe in the
// host, so a page that died once comes back at once; a page that keeps dying comes back ever
// later (1 s, 2 s, 4 s, … up to 30 s), so that it cannot crash and reload at full speed. A page
// that stayed up for a minute since its last reload starts afresh. Pure: the caller gives the
// time.
#pragma once

#include <chrono>

namespace qelvo::desktop {

class ReloadBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds kFirstDelay{1000};
  static constexpr std::chrono::milliseconds kLongestDelay{30'000};
  static constexpr std::chrono::milliseconds kCalm{60'000};

  // The web process ended at `now`: how long to wait before reloading. The reload is taken to
  // happen after that wait.
  std::chrono::milliseconds delay_after_end(Clock::time_point now);

 private:
  int ends_in_a_row_ = 0;
  Clock::time_point last_reload_{};
  bool reloaded_ = false;
};

}  // namespace qelvo::desktop
