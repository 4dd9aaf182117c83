// A valid household snapshot of any size, the same for the same arguments, for the storage tests
// and the store benchmark. Each transaction is about 390 bytes of compact JSON, as recorded by
// the interface (Arabic texts, ISO times, a linked obligation on some).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "json/json.h"

namespace qelvo::testing {

// A bijective scrambling of 64-bit numbers (the splitmix64 finaliser).
inline std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

inline std::string household_text(std::size_t transactions, std::uint64_t variant = 0) {
  std::string text =
      R"~({"familyProfile":{"name":"عائلة الأمين","primaryUser":"سامر","memberCount":4,)~"
      R"~("baseCurrency":"SYP","monthStartDay":1,"notes":"","isConfigured":true},)~"
      R"~("security":{"isPinEnabled":false,"pinCode":"","autoLockMinutes":5,)~"
      R"~("useBiometrics":false,"hideAmountsOnHome":false},)~"
      R"~("familyMembers":[{"id":"mem-1","name":"سامر","relation":"الأب","isActive":true}],)~"
      R"~("wallets":[{"id":"wal-syp","name":"صندوق البيت (ليرة سورية)","currency":"SYP",)~"
      R"~("balance":250000,"icon":"Banknote","isDefault":true},)~"
      R"~({"id":"wal-usd","name":"محفظة الطوارئ","currency":"USD","balance":-12.5,)~"
      R"~("icon":"DollarSign"},{"id":"wal-try","name":"ليرة تركية","currency":"TRY",)~"
      R"~("balance":1000,"icon":"Wallet"}],)~"
      R"~("exchangeRates":[{"id":"rate-syp","code":"SYP","rateToSYP":1,)~"
      R"~("updatedAt":"2026-08-01T00:00:00.000Z","source":"العملة الأساسية","isManual":false},)~"
      R"~({"id":"rate-usd","code":"USD","rateToSYP":130,"updatedAt":"2026-08-01T00:00:00.000Z",)~"
      R"~("source":"إدخال يدوي","isManual":true},{"id":"rate-try","code":"TRY","rateToSYP":2.8,)~"
      R"~("updatedAt":"2026-08-01T00:00:00.000Z","source":"إدخال يدوي","isManual":true}],)~"
      R"~("categories":[{"id":"cat-home","name":"الاحتياجات المنزلية","icon":"ShoppingBag",)~"
      R"~("color":"#3b82f6","type":"expense","isDefault":true,"subcategories":["خبز"]},)~"
      R"~({"id":"cat-inc-salary","name":"راتب شهري","icon":"Briefcase","color":"#10b981",)~"
      R"~("type":"income","subcategories":[]}],"transactions":[)~";
  static const char* const kCurrencies[] = {"SYP", "USD", "TRY"};
  static const char* const kRates[] = {"1", "130", "2.8"};
  char item[640];
  for (std::size_t i = 0; i < transactions; ++i) {
    const std::uint64_t n = i + variant * 1'000'003;
    const int c = static_cast<int>(n % 3);
    const bool income = n % 7 == 0;
    // Ids look like the interface's (a prefix and a random UUID), so they arrive in no order;
    // all 64 bits of h appear in them, so they are unique.
    const std::uint64_t h = mix(n), h2 = mix(n ^ 0x5851F42D4C957F2Dull);
    const int written = std::snprintf(
        item, sizeof item,
        R"~(%s{"id":"tx-%08llx-%04llx-4%03llx-%04llx-%012llx","type":"%s","amount":%llu.%02llu,"originalCurrency":"%s",)~"
        R"~("exchangeRate":%s,"amountInBase":%llu,"categoryId":"%s","subcategory":"خبز",)~"
        R"~("memberId":"mem-1","walletId":"wal-%s","date":"2026-%02llu-%02lluT09:30:00.000Z",)~"
        R"~("payeeOrSource":"الفرن","notes":"دفعة رقم %llu من المصروف الشهري",)~"
        R"~("isEssential":%s,"isPaid":true})~",
        i == 0 ? "" : ",", static_cast<unsigned long long>(h >> 32),
        static_cast<unsigned long long>((h >> 16) & 0xFFFF),
        static_cast<unsigned long long>((h >> 4) & 0xFFF),
        static_cast<unsigned long long>(0x8000 | (h & 0xF) << 8 | (h2 & 0xFF)),
        static_cast<unsigned long long>((h2 >> 16) & 0xFFFFFFFFFFFFull),
        income ? "income" : "expense", static_cast<unsigned long long>(n % 90'000 + 100),
        static_cast<unsigned long long>(n % 100), kCurrencies[c], kRates[c],
        static_cast<unsigned long long>(n % 9'000'000 + 1000),
        income ? "cat-inc-salary" : "cat-home",
        c == 0   ? "syp"
        : c == 1 ? "usd"
                 : "try",
        static_cast<unsigned long long>(n % 12 + 1), static_cast<unsigned long long>(n % 28 + 1),
        static_cast<unsigned long long>(n), n % 2 == 0 ? "true" : "false");
    text.append(item, static_cast<std::size_t>(written));
  }
  text +=
      R"~(],"recurringExpenses":[],"annualExpenses":[],"budgets":[{"id":"bud-overall",)~"
      R"~("type":"overall","monthlyLimit":1500000,"currency":"SYP","alertThresholdPercent":80}],)~"
      R"~("debtsPayable":[],"receivables":[],"associations":[],"reminders":[])~"
      R"~(})~";
  return text;
}

// The parsed household; an invalid text here is a fault of this file, so it aborts.
inline json::Value make_household(std::size_t transactions, std::uint64_t variant = 0) {
  auto parsed = json::parse(household_text(transactions, variant));
  if (!parsed) {
    std::fprintf(stderr, "make_household: %s\n", parsed.error().c_str());
    std::abort();
  }
  return std::move(*parsed);
}

}  // namespace qelvo::testing
