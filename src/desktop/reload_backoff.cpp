/*
 * Computes the wait before reloading a page whose web process ended, doubling it for each end that
 * comes within kCalm of the reload before it.
 */
#include "desktop/reload_backoff.h"

#include <algorithm>

namespace qelvo::desktop {

std::chrono::milliseconds ReloadBackoff::delay_after_end(Clock::time_point now) {
  const bool calm = !reloaded_ || now - last_reload_ >= kCalm;
  ends_in_a_row_ = calm ? 0 : ends_in_a_row_ + 1;
  std::chrono::milliseconds delay{0};
  if (ends_in_a_row_ > 0) {
    delay = kFirstDelay;
    for (int i = 1; i < ends_in_a_row_ && delay < kLongestDelay; ++i) delay *= 2;
    delay = std::min(delay, kLongestDelay);
  }
  // Stores the moment of the reload, after the wait, so kCalm counts from when the page came back.
  last_reload_ = now + delay;
  reloaded_ = true;
  return delay;
}

}  // namespace qelvo::desktop
