// The entry of the test build, qelvora-test-service: the program's own start-up, with the maker's
// web service reached through a proxy on this machine instead of the network (the desktop
// end-to-end tests run a stand-in of the service there), and updates signed by the tests' own key
// (QELVO_TEST_UPDATE_KEY). Built with the tests and never installed: the shipped entry (main.cpp)
// reads none of these switches, so the shipped program cannot be redirected by its environment.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/application.h"

namespace {

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

int main() {
  const std::string_view proxy = environment("QELVO_TEST_MAKER_PROXY");
  const std::string_view certificates = environment("QELVO_TEST_MAKER_CERTS");
  qelvo::StartOptions start;
  if (!proxy.empty() || !certificates.empty()) {
    if (proxy.empty() || certificates.empty()) {
      std::fputs(
          "QELVO_TEST_MAKER_PROXY and QELVO_TEST_MAKER_CERTS are set together or not at all\n",
          stderr);
      return 2;
    }
    start.maker_service =
        qelvo::StartOptions::MakerService{std::string(proxy), std::string(certificates)};
  }
  // The update key of the tests' own packages (Base64 of a minisign public key file).
  if (const std::string_view key = environment("QELVO_TEST_UPDATE_KEY"); !key.empty()) {
    start.update_public_key = std::string(key);
  }
  qelvo::run_application(start);
}
