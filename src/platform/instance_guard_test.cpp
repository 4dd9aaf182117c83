/*
 * Each test runs the guard in a fresh temporary folder. One process both leads and hands over,
 * since two flock descriptors of the same file conflict even within one process. The folder rules
 * are checked with runtime paths, a widened mode and a planted link.
 */
#include "platform/instance_guard.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "testing/test_folder.h"

namespace qelvo::platform {
namespace {

namespace fs = std::filesystem;
constexpr const char* kId = "com.trevanholm.qelvora";

class InstanceGuardTest : public ::testing::Test {
 protected:
  // Records a failed acquire as a test failure; the caller then checks which alternative it got.
  std::variant<InstanceGuard, HandedOver> acquire() {
    auto acquired = acquire_instance_guard(folder_, kId);
    EXPECT_TRUE(acquired) << acquired.error();
    return std::move(*acquired);
  }

  testing::TestFolder temp_;
  // Declared after temp_, so the folder exists when its path is copied here.
  const std::string folder_ = temp_.path();
};

TEST_F(InstanceGuardTest, TheFirstStartLeadsALaterOneHandsOverAndIsHeard) {
  auto first = acquire();
  ASSERT_TRUE(std::holds_alternative<InstanceGuard>(first));
  InstanceGuard& primary = std::get<InstanceGuard>(first);
  // The listener is non-blocking, so an empty queue makes accept fail at once.
  EXPECT_FALSE(primary.accept_handover());  // nobody has called yet

  std::ifstream lock(primary.lock_path());
  std::string pid;
  // The lock file holds the id written when the lock was taken.
  lock >> pid;
  EXPECT_EQ(pid, std::to_string(getpid()));

  // A second open of the lock file cannot take the flock, so this start connects and hands over.
  auto second = acquire();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(second));
  EXPECT_TRUE(primary.accept_handover());
  // Its one connection was accepted above, so the queue is empty again.
  EXPECT_FALSE(primary.accept_handover());
}

TEST_F(InstanceGuardTest, ReleasingLetsTheNextStartLead) {
  auto first = acquire();
  ASSERT_TRUE(std::holds_alternative<InstanceGuard>(first));
  const std::string socket = std::get<InstanceGuard>(first).socket_path();
  std::get<InstanceGuard>(first).release();
  EXPECT_FALSE(fs::exists(socket));
  std::get<InstanceGuard>(first).release();  // twice is harmless

  // Closing the lock descriptor let go of the flock, so this start leads.
  auto next = acquire();
  EXPECT_TRUE(std::holds_alternative<InstanceGuard>(next));
}

TEST_F(InstanceGuardTest, ASocketLeftByAnInstanceThatDiedIsReplaced) {
  // A socket file nobody listens on, as a crashed instance leaves it; its lock died with it.
  const std::string path = folder_ + "/" + kId + ".sock";
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // The file stays after close with no listener; acquire must unlink it, or bind would fail.
  close(stale);

  auto first = acquire();
  ASSERT_TRUE(std::holds_alternative<InstanceGuard>(first));
  auto second = acquire();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(second));
  EXPECT_TRUE(std::get<InstanceGuard>(first).accept_handover());
}

TEST_F(InstanceGuardTest, ASocketPathTooLongForTheSystemIsAnError) {
  // The socket path is checked before any file is opened, so the missing folder does not matter.
  const std::string deep = folder_ + "/" + std::string(120, 'x');
  auto acquired = acquire_instance_guard(deep, kId);
  ASSERT_FALSE(acquired);
  EXPECT_EQ(acquired.error(),
            "the instance socket path is too long: " + deep + "/" + kId + ".sock");
}

TEST_F(InstanceGuardTest, TheFolderIsTheRuntimeFolderOrAPrivateOneUnderTmp) {
  // An absolute runtime folder is returned as given, without being created or inspected.
  auto runtime_dir = instance_folder(std::string("/run/user/1000"), folder_);
  ASSERT_TRUE(runtime_dir);
  EXPECT_EQ(*runtime_dir, "/run/user/1000");

  const std::string own = folder_ + "/qelvo-" + std::to_string(getuid());
  for (auto runtime : {std::optional<std::string>(), std::optional<std::string>(""),
                       std::optional<std::string>("relative/run")}) {
    auto chosen = instance_folder(runtime, folder_);
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(*chosen, own);
  }
  struct stat info {};
  ASSERT_EQ(stat(own.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A folder that others may enter, or a link planted in its place, is not used.
  ASSERT_EQ(chmod(own.c_str(), 0755), 0);
  auto open_folder = instance_folder(std::nullopt, folder_);
  ASSERT_FALSE(open_folder);
  EXPECT_EQ(open_folder.error(),
            "the instance folder " + own + " is not a private folder of this user");
  fs::remove(own);
  fs::create_directory(folder_ + "/elsewhere");
  fs::create_directory_symlink(folder_ + "/elsewhere", own);
  // mkdir reports EEXIST for the link, and lstat then sees a link rather than a folder.
  EXPECT_FALSE(instance_folder(std::nullopt, folder_));
}

}  // namespace
}  // namespace qelvo::platform
