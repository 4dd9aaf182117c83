/*
 * Validates and orders version strings and checks RFC 3339 date-times, with no shared state.
 * is_version_text checks the grammar. is_newer_version requires both sides to pass it, then
 * compares the numbers core_parts pulls from before any suffix, part by part, with missing parts
 * treated as zero. is_rfc3339_date_time reads the fixed-position date and time through digits,
 * range-checks them with days_in_month and is_leap_year, then reads an optional fraction and a
 * mandatory offset.
 */
#include <cstdint>
#include <vector>

#include "update/update.h"

namespace qelvo::update {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// "+" and "_" are absent, so "1.2+build-5" passes while "1.2-_x" is refused.
bool is_suffix_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
}

// The numbers of the dotted core. Parts too long for 64 bits saturate, which keeps their order.
std::vector<std::uint64_t> core_parts(std::string_view version) {
  // find_first_of answers npos when there is no suffix, and substr(0, npos) keeps the whole text.
  // Callers must have passed is_version_text, because every other non-dot character below is taken
  // as a digit.
  version = version.substr(0, version.find_first_of("-+"));
  std::vector<std::uint64_t> parts;
  std::uint64_t part = 0;
  for (char c : version) {
    if (c == '.') {
      parts.push_back(part);
      part = 0;
    } else {
      const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
      // Once part would exceed UINT64_MAX it is pinned there, and the test stays true for each
      // later digit. So "99999999999999999999999" ranks above any smaller part.
      part = part > (UINT64_MAX - digit) / 10 ? UINT64_MAX : part * 10 + digit;
    }
  }
  // The last group has no trailing dot, so it is pushed here: "1.2" gives {1, 2}.
  parts.push_back(part);
  return parts;
}

// `count` digits at `at`, as a number.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  // Checked first so a short text is never read past its end. On failure, value may hold a partial
  // number.
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!is_digit(text[i])) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool is_leap_year(int year) {
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must already be in 1..12. The caller's range test checks it before this call is reached.
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool is_version_text(std::string_view text) {
  std::size_t i = 0;
  // Dotted groups of digits.
  while (true) {
    const std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    // An empty group refuses "", ".1", "1..2" and "1.", since the dot of "1." was consumed before
    // the empty group.
    if (i == start) return false;
    if (i < text.size() && text[i] == '.') {
      ++i;
      continue;
    }
    break;
  }
  if (i == text.size()) return true;
  // Anything other than a suffix sign after the core, such as a space or a letter, is refused.
  if (text[i] != '-' && text[i] != '+') return false;
  ++i;
  // A bare "-" or "+" with nothing after it is refused.
  if (i == text.size()) return false;
  for (; i < text.size(); ++i) {
    if (!is_suffix_char(text[i])) return false;
  }
  return true;
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
  // If either side is malformed the answer is false, so a bad current version never reports an
  // update.
  if (!is_version_text(candidate) || !is_version_text(current)) return false;
  const auto a = core_parts(candidate);
  const auto b = core_parts(current);
  // The first differing part decides. "1.10" against "1.9.9" is equal at 1, then 10 > 9 gives
  // true. All parts equal falls through to false.
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::uint64_t x = i < a.size() ? a[i] : 0;
    const std::uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

bool is_rfc3339_date_time(std::string_view text) {
  // full-date "T" partial-time time-offset
  int year, month, day, hour, minute, second;
  // The 19-character length check comes after the first digits call, because that call does its
  // own bounds check. Every fixed index up to 18 read afterwards relies on the length.
  if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' ||
      !digits(text, 5, 2, month) || text[7] != '-' || !digits(text, 8, 2, day)) {
    return false;
  }
  if (text[10] != 'T' && text[10] != 't') return false;
  if (!digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) ||
      text[16] != ':' || !digits(text, 17, 2, second)) {
    return false;
  }
  // Second 60 is accepted for any date and time, to allow a leap second.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 60) {
    return false;
  }
  std::size_t i = 19;
  // A fraction is a dot followed by at least one digit, so "30.Z" fails.
  if (i < text.size() && text[i] == '.') {
    const std::size_t start = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == start) return false;
  }
  // An offset is mandatory, so a local time with no zone is refused.
  if (i == text.size()) return false;
  if (text[i] == 'Z' || text[i] == 'z') return i + 1 == text.size();
  if (text[i] != '+' && text[i] != '-') return false;
  int offset_hour, offset_minute;
  // The offset must be exactly "+HH:MM" or "-HH:MM" ending the text. "+0300" is one character
  // short, and "+24:00" fails the hour limit.
  return i + 6 == text.size() && digits(text, i + 1, 2, offset_hour) && text[i + 3] == ':' &&
         digits(text, i + 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

}  // namespace qelvo::update
