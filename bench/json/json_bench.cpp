// The host's JSON reader on the save's argument text (a household of 1,000, 10,000 and 50,000
// transactions, as the page sends it), against simdjson (Debian's libsimdjson) building the same
// values: its On-Demand reader walks the text and the values are made with the public factories
// of json.h, number texts taken as written. And simdjson's own parse alone (the tape, no values),
// the floor of any reader built on it. Prints the medians and the ratios to today's reader. And
// today's reader right after the heap gave its free pages back (what that costs the next save).
//
// simdjson's refusals are not this program's texts: a reader built on it would go back to
// today's reader for every text it refuses, to give that text. This measures the accepted path.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../median_reporter.h"
#include "json/json.h"
#include "platform/process.h"
#include "testing/test_household.h"

namespace {

using namespace qelvo;

constexpr int kSizes[] = {1000, 10000, 50000};

const std::string& save_text(int transactions) {
  static std::map<int, std::string> cache;
  auto [it, added] = cache.try_emplace(transactions);
  if (added) {
    it->second = R"({"data":)" +
                 json::write(testing::make_household(static_cast<std::size_t>(transactions))) +
                 R"(,"expectedRevision":41})";
  }
  return it->second;
}

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_json: %s\n", what.c_str());
  std::exit(1);
}

// One value of simdjson's On-Demand walk as a json::Value; false on a refusal.
bool build(simdjson::ondemand::value value, json::Value& out);

bool build_object(simdjson::ondemand::object object, json::Value& out) {
  json::Object members;
  for (auto field : object) {
    std::string_view key;
    if (field.unescaped_key().get(key)) return false;
    json::Value inner;
    if (!build(field.value(), inner)) return false;
    members.emplace_back(std::string(key), std::move(inner));
  }
  out = json::Value::object(std::move(members));
  return true;
}

bool build(simdjson::ondemand::value value, json::Value& out) {
  simdjson::ondemand::json_type type;
  if (value.type().get(type)) return false;
  switch (type) {
    case simdjson::ondemand::json_type::object: {
      simdjson::ondemand::object object;
      if (value.get_object().get(object)) return false;
      return build_object(object, out);
    }
    case simdjson::ondemand::json_type::array: {
      simdjson::ondemand::array array;
      if (value.get_array().get(array)) return false;
      json::Array items;
      for (auto item : array) {
        simdjson::ondemand::value element;
        if (item.get(element)) return false;
        json::Value inner;
        if (!build(element, inner)) return false;
        items.push_back(std::move(inner));
      }
      out = json::Value::array(std::move(items));
      return true;
    }
    case simdjson::ondemand::json_type::string: {
      std::string_view text;
      if (value.get_string().get(text)) return false;
      out = json::Value::string(std::string(text));
      return true;
    }
    case simdjson::ondemand::json_type::number: {
      std::string_view raw = value.raw_json_token();
      while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\t' ||
                              raw.back() == '\r')) {
        raw.remove_suffix(1);
      }
      auto number = json::Value::number(std::string(raw));
      if (!number) return false;
      out = std::move(*number);
      return true;
    }
    case simdjson::ondemand::json_type::boolean: {
      bool b = false;
      if (value.get_bool().get(b)) return false;
      out = json::Value::boolean(b);
      return true;
    }
    case simdjson::ondemand::json_type::null:
      out = json::Value();
      return true;
  }
  return false;
}

void BM_Today(benchmark::State& state) {
  const std::string& text = save_text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto parsed = json::parse(text);
    if (!parsed) die(parsed.error());
    benchmark::DoNotOptimize(parsed);
  }
}

// The same after the heap has handed the pages of the last parse's values back to the system
// (as the host does once saves pause): the parse then faults them in again.
void BM_TodayAfterGiveBack(benchmark::State& state) {
  const std::string& text = save_text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    platform::release_free_memory();
    state.ResumeTiming();
    auto parsed = json::parse(text);
    if (!parsed) die(parsed.error());
    benchmark::DoNotOptimize(parsed);
    state.PauseTiming();
    parsed = {};
    state.ResumeTiming();
  }
}

void BM_SimdjsonValues(benchmark::State& state) {
  const std::string& text = save_text(static_cast<int>(state.range(0)));
  simdjson::ondemand::parser parser;
  const simdjson::padded_string padded(text);
  // The same values as today's reader: checked once, outside the timing.
  {
    auto document = parser.iterate(padded);
    simdjson::ondemand::object object;
    json::Value built;
    if (document.get_object().get(object) || !build_object(object, built)) die("refused");
    if (!(built == *json::parse(text))) die("simdjson's values differ");
  }
  for (auto _ : state) {
    // The text arrives as a std::string; simdjson needs a padded copy.
    const simdjson::padded_string copy(text);
    auto document = parser.iterate(copy);
    simdjson::ondemand::object object;
    json::Value built;
    if (document.get_object().get(object) || !build_object(object, built)) die("refused");
    benchmark::DoNotOptimize(built);
  }
}

void BM_SimdjsonTapeOnly(benchmark::State& state) {
  const std::string& text = save_text(static_cast<int>(state.range(0)));
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element element;
    if (parser.parse(text).get(element)) die("refused");
    benchmark::DoNotOptimize(element);
  }
}

// The medians against their baselines.
void print_ratios(const bench::MedianReporter& reporter) {
  std::printf("\n%-13s %10s %12s %16s %10s %16s %10s\n", "transactions", "today ms", "given back",
              "simdjson values", "/today", "simdjson tape", "/today");
  for (int size : kSizes) {
    const std::string n = std::to_string(size);
    const double today = reporter.median("BM_Today/" + n),
                 given_back = reporter.median("BM_TodayAfterGiveBack/" + n),
                 values = reporter.median("BM_SimdjsonValues/" + n),
                 tape = reporter.median("BM_SimdjsonTapeOnly/" + n);
    std::printf("%-13d %10.1f %12.1f %16.1f %10.2f %16.1f %10.2f\n", size, today, given_back,
                values, values / today, tape, tape / today);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return qelvo::bench::run_with_medians(argc, argv,
                                        {{"BM_Today", BM_Today},
                                         {"BM_TodayAfterGiveBack", BM_TodayAfterGiveBack},
                                         {"BM_SimdjsonValues", BM_SimdjsonValues},
                                         {"BM_SimdjsonTapeOnly", BM_SimdjsonTapeOnly}},
                                        kSizes, print_ratios);
}
