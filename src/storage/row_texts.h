// Row texts held for work on several threads: a long collection's payloads are read first, then
// looked at in runs, one thread each.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::storage {

// A collection at least this long is worked on by several threads (at most kMaxRowThreads),
// each taking a run of its rows: reading or writing the rows' values is most of the work.
constexpr std::size_t kRowsForThreads = 4096;
constexpr std::size_t kMaxRowThreads = 4;

// The payload texts of a collection's rows, kept in blocks that never move once written.
class RowTexts {
 public:
  void add(std::string_view text) {
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < text.size()) {
      blocks_.emplace_back().reserve(std::max(text.size(), kBlockBytes));
    }
    std::string& block = blocks_.back();
    const std::size_t at = block.size();
    block.append(text);
    rows_.push_back(std::string_view(block).substr(at, text.size()));
    bytes_ += text.size();
  }
  void reserve(std::size_t rows) { rows_.reserve(rows); }
  std::size_t size() const { return rows_.size(); }
  std::size_t bytes() const { return bytes_; }
  std::string_view operator[](std::size_t row) const { return rows_[row]; }

 private:
  static constexpr std::size_t kBlockBytes = 1 << 20;
  std::vector<std::string> blocks_;
  std::vector<std::string_view> rows_;
  std::size_t bytes_ = 0;
};

}  // namespace qelvo::storage
