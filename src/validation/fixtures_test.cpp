// The snapshots the interface produces (committed as shared fixtures, each proven equal to the
// interface's own output by an interface test) must pass the host's check, so that the two halves
// can never disagree silently about what a valid snapshot is.
#include <gtest/gtest.h>

#include "testing/fixtures.h"
#include "validation/validation.h"

namespace qelvo::validation {
namespace {

TEST(InterfaceFixtures, HostAcceptsWhatTheInterfaceMakes) {
  for (std::string_view name : {"default-snapshot.json", "demo-snapshot.json"}) {
    const json::Value data = testing::fixture(name);
    const auto result = validate_data(data);
    EXPECT_TRUE(result.has_value()) << name << ": " << result.error();
  }
}

}  // namespace
}  // namespace qelvo::validation
