// A fresh folder per test, and small helpers to look at what the file helpers left in it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace qelvo::testing {

// A uniquely named folder under the system temporary directory, removed with everything in it when
// this object is destroyed. Copying is disabled, so exactly one owner removes it.
class TestFolder {
 public:
  TestFolder() {
    // mkdtemp replaces the trailing XXXXXX in this buffer in place, so `pattern` holds the created
    // name afterwards.
    std::string pattern = std::filesystem::temp_directory_path() / "qelvo-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TestFolder() {
    std::error_code ignored;
    // The error is discarded so that the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::string& path() const { return path_; }
  // Joins the folder path and `name` with "/" and answers a plain string, not a filesystem path.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void write_file(const std::string& path, const std::string& content) {
  // Creates or truncates the file. A failed write is not reported.
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline mode_t mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Keeps the permission, setuid, setgid and sticky bits, and drops the file type.
  return st.st_mode & 07777;
}

// Names in `folder` that begin with `prefix`.
inline std::set<std::string> names_starting(const std::string& folder, const std::string& prefix) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name.starts_with(prefix)) names.insert(name);
  }
  return names;
}

inline std::set<std::string> temp_files_in(const std::string& folder) {
  return names_starting(folder, ".qelvo-owned-");
}

// Sets the umask for one test and restores it after.
class ScopedUmask {
 public:
  // umask answers the previous mask, which is kept so the destructor can restore it.
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

}  // namespace qelvo::testing
