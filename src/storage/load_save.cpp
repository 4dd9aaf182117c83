// Loading and saving the snapshot, and the two commands around them.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/parallel_runs.h"
#include "storage/row_texts.h"
#include "storage/snapshot_text.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "validation/validation.h"

namespace qelvo::storage {
namespace {

std::expected<json::Value, std::string> parse_stored(std::string_view text) {
  return json::parse(text);
}

// The meta row: whether a snapshot was written, the revision, and the further keys' text.
struct MetaRow {
  bool initialized = false;
  std::int64_t revision = 0;
  std::string extra_payload;
};

std::expected<MetaRow, std::string> read_meta(sqlite3* db) {
  auto meta =
      sql::prepare(db, "SELECT initialized,revision,extra_payload FROM meta WHERE singleton=1");
  if (!meta) return std::unexpected(std::move(meta.error()));
  auto row = meta->step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(std::string(sql::kNoRows));
  return MetaRow{meta->column_int64(0) != 0, meta->column_int64(1),
                 std::string(meta->column_text(2))};
}

// Inside the load's read transaction: the whole snapshot, or null before the first write.
std::expected<RevisionedSnapshot, std::string> read_snapshot(sqlite3* db) {
  RevisionedSnapshot result;
  {
    auto meta = read_meta(db);
    if (!meta) return std::unexpected(std::move(meta.error()));
    result.revision = meta->revision;
    if (!meta->initialized) return result;
    auto extra = parse_stored(meta->extra_payload);
    if (!extra) return std::unexpected(std::move(extra.error()));
    if (!extra->is_object()) return std::unexpected(std::string("Snapshot must be an object"));
    result.data = std::move(*extra);
  }

  {
    auto setting = sql::prepare(db, "SELECT payload FROM settings WHERE name=?1");
    if (!setting) return std::unexpected(std::move(setting.error()));
    for (std::string_view name :
         {std::string_view("familyProfile"), std::string_view("security")}) {
      if (auto b = setting->bind_text(1, name); !b) return std::unexpected(std::move(b.error()));
      auto row = setting->step();
      if (!row) return std::unexpected(std::move(row.error()));
      if (!*row) return std::unexpected(std::string(sql::kNoRows));
      auto value = parse_stored(setting->column_text(0));
      setting->reset();
      if (!value) return std::unexpected(std::move(value.error()));
      result.data.set(std::string(name), std::move(*value));
    }
  }

  for (std::string_view name : kCollections) {
    auto rows =
        sql::prepare(db, "SELECT payload FROM " + sql::quoted_name(name) + " ORDER BY position");
    if (!rows) return std::unexpected(std::move(rows.error()));
    json::Array items;
    for (;;) {
      auto row = rows->step();
      if (!row) return std::unexpected(std::move(row.error()));
      if (!*row) break;
      auto item = parse_stored(rows->column_text(0));
      if (!item) return std::unexpected(std::move(item.error()));
      items.push_back(std::move(*item));
    }
    result.data.set(std::string(name), json::Value::array(std::move(items)));
  }
  return result;
}

// A write that failed leaves the write-ahead log at the size it had reached: the rollback voids
// its frames but the file keeps holding their space. An oversized save refused by a nearly full
// disk would so keep the disk's last free space for good. Folding the log back into the file and
// truncating it gives the space back. Like any write it may wait for a reader (the busy
// timeout); should it fail, nothing has changed.
void shrink_log(sqlite3* db) {
  sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

std::string conflict_text(std::int64_t expected, std::int64_t current) {
  return "REVISION_CONFLICT: expected " + std::to_string(expected) + ", current " +
         std::to_string(current) + "; reload before saving";
}

}  // namespace

json::Value to_json(RevisionedSnapshot&& snapshot) {
  json::Object members;
  members.emplace_back("data", std::move(snapshot.data));
  members.emplace_back("revision", json::Value::integer(snapshot.revision));
  return json::Value::object(std::move(members));
}

json::Value to_json(const RevisionedSnapshot& snapshot) {
  return to_json(RevisionedSnapshot{snapshot.data, snapshot.revision});
}

std::expected<RevisionedSnapshot, std::string> load_stored_snapshot(SnapshotDatabase& db) {
  if (auto imported = import_legacy_once(db); !imported) {
    return std::unexpected(std::move(imported.error()));
  }
  sqlite3* connection = db.connection();
  auto transaction = sql::Transaction::begin(connection, "BEGIN DEFERRED");
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  auto snapshot = read_snapshot(connection);
  if (!snapshot || snapshot->data.is_null()) return snapshot;
  if (auto valid = validation::validate_data(snapshot->data); !valid) {
    return std::unexpected("DATABASE_VALIDATION_FAILED: " + valid.error());
  }
  if (auto committed = transaction->commit(); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  return snapshot;
}

namespace {

// A save's store half, once its data passed the checks: `write_rows(connection, revision)`
// brings the rows to the data.
template <class WriteRows>
std::expected<std::int64_t, std::string> save_checked_data(SnapshotDatabase& db,
                                                           std::int64_t expected_revision,
                                                           const SaveTrace& trace,
                                                           const WriteRows& write_rows) {
  auto step = [&trace](std::string_view name) {
    if (trace) trace(name);
  };
  step("validated");
  if (auto imported = import_legacy_once(db); !imported) {
    return std::unexpected(std::move(imported.error()));
  }
  sqlite3* connection = db.connection();
  bool writing = false;
  auto saved = [&]() -> std::expected<std::int64_t, std::string> {
    auto transaction = sql::Transaction::begin(connection, "BEGIN IMMEDIATE");
    if (!transaction) return std::unexpected(std::move(transaction.error()));
    auto current = sql::read_int64(connection, "SELECT revision FROM meta WHERE singleton=1");
    if (!current) return std::unexpected(std::move(current.error()));
    if (expected_revision != *current) {
      return std::unexpected(conflict_text(expected_revision, *current));
    }
    if (expected_revision > kMaxRevision - 1) return std::unexpected("REVISION_EXHAUSTED");
    writing = true;
    if (auto written = write_rows(connection, expected_revision + 1); !written) {
      return std::unexpected(std::move(written.error()));
    }
    step("written");
    if (auto committed = transaction->commit(); !committed) {
      return std::unexpected(std::move(committed.error()));
    }
    step("committed");
    return expected_revision + 1;
  }();  // the transaction has ended, committed or rolled back
  if (!saved && writing) shrink_log(connection);
  return saved;
}

}  // namespace

std::expected<std::int64_t, std::string> save_snapshot_checked(SnapshotDatabase& db,
                                                               const json::Value& data,
                                                               std::int64_t expected_revision,
                                                               const SaveTrace& trace) {
  if (auto valid = validation::validate_data(data); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  return save_checked_data(db, expected_revision, trace, [&](sqlite3* connection, std::int64_t r) {
    return write_changed_snapshot_rows(connection, data, r);
  });
}

std::expected<std::int64_t, std::string> save_snapshot_checked(SnapshotDatabase& db,
                                                               const SaveText& save,
                                                               std::int64_t expected_revision,
                                                               const SaveTrace& trace) {
  static const json::Value kNoData;
  const json::Value* data = save.data();
  if (auto valid = validation::validate_data(data ? *data : kNoData, save.given_facts()); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  if (save.note_slot) save.note_slot->set(save.note);
  return save_checked_data(db, expected_revision, trace, [&](sqlite3* connection, std::int64_t r) {
    return write_changed_snapshot_rows(connection, save, r);
  });
}

namespace {

bool is_snapshot_part(std::string_view key) {
  if (key == "familyProfile" || key == "security") return true;
  for (std::string_view name : kCollections) {
    if (key == name) return true;
  }
  return false;
}

// The text of one stored value: the stored text itself when it is the value's written form (as
// every text this store wrote is), else the value written again.
void append_stored(const json::Parser& parser, std::string_view text, const json::Value& value,
                   std::string& out) {
  if (parser.canonical()) {
    out.append(text);
  } else {
    json::write_to(value, out);
  }
}

// A batch of a collection's rows, handed from the thread that reads the rows to the threads that
// parse them: where each row's text stands in the answer, what each row shows by itself (with
// its id copied, since the row's value goes), the rows whose stored text is not their value's
// written form, written again, or the first row that cannot be read.
struct RowBatch {
  std::size_t first = 0;                                   // the batch's first row
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // start and length in the answer
  std::vector<validation::SnapshotChecker::ElementFacts> facts;
  std::string ids;
  std::vector<std::pair<std::size_t, std::size_t>> id_spans;   // where each row's id is in `ids`
  std::vector<std::pair<std::size_t, std::string>> rewritten;  // by row, in row order
  std::optional<std::string> unreadable;
  bool parsed = false;  // under the queue's lock
};

constexpr std::size_t kBatchRows = 1024;
// Parsing the rows is most of a large household's load, which the start waits for: it takes
// more threads than the saves' work on rows.
constexpr std::size_t kMaxLoadThreads = 8;

// `answer`: where the answer's text begins just now.
void read_batch(std::string_view collection, const char* answer, json::Parser& parser,
                RowBatch& batch) {
  batch.facts.reserve(batch.spans.size());
  batch.id_spans.reserve(batch.spans.size());
  for (std::size_t i = 0; i < batch.spans.size(); ++i) {
    const std::size_t row = batch.first + i;
    auto item =
        parser.parse(std::string_view(answer + batch.spans[i].first, batch.spans[i].second));
    if (!item) {
      batch.unreadable = std::move(item.error());
      return;
    }
    auto& facts = batch.facts.emplace_back(
        validation::SnapshotChecker::element_facts(collection, row, *item));
    // The id's view is set again once `ids` has stopped growing.
    batch.id_spans.emplace_back(batch.ids.size(), facts.id.size());
    batch.ids.append(facts.id);
    if (!parser.canonical()) batch.rewritten.emplace_back(row, json::write(*item));
  }
}

// The batches read so far, and where the answer they stand in begins: the reading thread writes
// each row's text onto the answer and hands out the batch once it is full. The answer moves only
// while no batch is being parsed.
class BatchQueue {
 public:
  explicit BatchQueue(const char* answer) : answer_(answer) {}

  void push(std::unique_ptr<RowBatch> batch) {
    {
      std::lock_guard lock(mutex_);
      batches_.push_back(std::move(batch));
    }
    changed_.notify_all();
  }
  // The reading thread is done (or failed): the threads waiting for batches are let go.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }
  // Once no batch is being parsed: `move` may move the answer, and gives where it now begins.
  template <typename Move>
  void move_answer(Move&& move) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return parsing_ == 0; });
    answer_ = move();
  }
  // The next batch no thread has taken, and where the answer begins, once there is one; null
  // once the queue is closed and every batch was taken. The taker calls done() after it.
  std::pair<RowBatch*, const char*> take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return next_ < batches_.size() || closed_; });
    return take_next();
  }
  // For the thread that checks the batches in order, once the queue is closed: batch `b` once it
  // is parsed, else a batch no thread has taken yet to parse first (the taker calls done() after
  // it), else nothing once there is no batch `b`.
  struct InOrder {
    RowBatch* parsed = nullptr;
    RowBatch* to_parse = nullptr;
    const char* answer = nullptr;
  };
  InOrder in_order(std::size_t b) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return b >= batches_.size() || batches_[b]->parsed || next_ < batches_.size();
    });
    if (b >= batches_.size()) return {};
    if (batches_[b]->parsed) return {batches_[b].get()};
    auto [batch, answer] = take_next();
    return {nullptr, batch, answer};
  }
  void done(RowBatch& batch) {
    {
      std::lock_guard lock(mutex_);
      batch.parsed = true;
      --parsing_;
    }
    changed_.notify_all();
  }
  // Once every thread has ended.
  std::vector<std::unique_ptr<RowBatch>>& batches() { return batches_; }

 private:
  std::pair<RowBatch*, const char*> take_next() {
    if (next_ == batches_.size()) return {nullptr, nullptr};
    ++parsing_;
    return {batches_[next_++].get(), answer_};
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<RowBatch>> batches_;
  std::size_t next_ = 0;
  std::size_t parsing_ = 0;
  bool closed_ = false;
  const char* answer_;
};

// A long collection's rows, read after the checks of the collections before it found no fault:
// this thread writes the rows' texts onto the answer and hands them out in batches, which the
// other threads parse as they come; once every row was read, it makes the checks that need the
// rows before, batch by batch in row order as they are parsed (parsing those no thread has
// taken yet). The few rows whose texts are not their written form are then written again in
// their places. As when read one by one, a row that cannot be read fails the load, and the
// first fault is validate_data's.
std::expected<void, std::string> read_in_batches(sql::Statement& rows, std::size_t collection,
                                                 std::size_t threads,
                                                 validation::SnapshotChecker& checker,
                                                 std::optional<std::string>& fault,
                                                 std::string& out, SnapshotTextNote& note) {
  const std::string_view name = kCollections[collection];
  const std::size_t items_start = out.size();
  BatchQueue queue(out.data());
  std::optional<std::string> failed_step;
  const auto read_rows = [&] {
    struct Closing {
      BatchQueue& queue;
      ~Closing() { queue.close(); }
    } closing{queue};
    auto batch = std::make_unique<RowBatch>();
    for (std::size_t row = 0;; ++row) {
      auto stepped = rows.step();
      if (!stepped) {
        failed_step = std::move(stepped.error());
        return;
      }
      if (!*stepped) break;
      if (batch->spans.size() == kBatchRows) {
        queue.push(std::exchange(batch, std::make_unique<RowBatch>()));
        batch->first = row;
      }
      const std::string_view text = rows.column_text(0);
      if (out.capacity() - out.size() < text.size() + 1) {
        queue.move_answer([&] {
          out.reserve(std::max(out.capacity() * 2, out.size() + text.size() + 1));
          return out.data();
        });
      }
      if (row > 0) out += ',';
      batch->spans.emplace_back(out.size(), text.size());
      out += text;
    }
    if (!batch->spans.empty()) queue.push(std::move(batch));
  };
  const auto parse = [&](RowBatch& batch, const char* answer, json::Parser& parser) {
    // Also when the parse throws: the reading thread may be waiting to move the answer.
    struct Done {
      BatchQueue& queue;
      RowBatch& batch;
      ~Done() { queue.done(batch); }
    } done{queue, batch};
    read_batch(name, answer, parser, batch);
  };
  std::optional<std::string> found;  // the checks' first fault
  bool unreadable = false;
  const auto check_in_order = [&](json::Parser& parser) {
    for (std::size_t b = 0;;) {
      const BatchQueue::InOrder next = queue.in_order(b);
      if (next.to_parse) {
        parse(*next.to_parse, next.answer, parser);
        continue;
      }
      if (!next.parsed) return;
      RowBatch& batch = *next.parsed;
      ++b;
      // A row that cannot be read fails the load whatever the checks find.
      unreadable = unreadable || batch.unreadable;
      for (std::size_t i = 0; i < batch.facts.size() && !found && !unreadable; ++i) {
        auto& facts = batch.facts[i];
        const auto [at, length] = batch.id_spans[i];
        facts.id = std::string_view(batch.ids).substr(at, length);
        if (auto checked = checker.element(facts); !checked) found = std::move(checked.error());
      }
    }
  };
  platform::run_in_parallel(threads, [&](std::size_t r) {
    json::Parser parser;
    if (r == 0) {
      read_rows();
      check_in_order(parser);
      return;
    }
    for (auto [batch, answer] = queue.take(); batch; std::tie(batch, answer) = queue.take()) {
      parse(*batch, answer, parser);
    }
  });
  if (failed_step) return std::unexpected(std::move(*failed_step));
  const std::vector<std::unique_ptr<RowBatch>>& batches = queue.batches();
  bool any_rewritten = false;
  for (const auto& batch : batches) {
    if (batch->unreadable) return std::unexpected(*batch->unreadable);
    any_rewritten = any_rewritten || !batch->rewritten.empty();
  }
  if (found) {
    fault = std::move(found);
    return {};
  }
  if (any_rewritten) {
    const std::string stored = out.substr(items_start);
    out.resize(items_start);
    for (const auto& batch : batches) {
      auto rewritten = batch->rewritten.begin();
      for (std::size_t i = 0; i < batch->spans.size(); ++i) {
        auto& [start, length] = batch->spans[i];
        if (batch->first + i > 0) out += ',';
        const std::size_t written = out.size();
        if (rewritten != batch->rewritten.end() && rewritten->first == batch->first + i) {
          out += rewritten->second;
          ++rewritten;
        } else {
          out.append(stored, start - items_start, length);
        }
        start = written;
        length = out.size() - written;
      }
    }
  }
  for (const auto& batch : batches) {
    for (std::size_t i = 0; i < batch->spans.size(); ++i) {
      const auto& facts = batch->facts[i];
      note.add(collection, batch->spans[i].first, batch->spans[i].second, facts.id,
               facts.currency_bit);
    }
  }
  return {};
}

// The answer of a load, {"data":...,"revision":N}, read row by row inside the load's read
// transaction: each row is parsed, checked and written to the answer (its stored text, mostly)
// and let go, instead of holding the whole snapshot as values and writing them out again. The
// texts are those of load_stored_snapshot and to_json: a row that cannot be read fails the load
// before any fault of the checks, as there; the first fault is validate_data's. Answers nothing
// for a stored snapshot whose further keys repeat a part's name, which only the assembled
// snapshot shows correctly. The note names where each item stands in the answer.
struct AnswerText {
  std::string text;
  std::shared_ptr<const SnapshotTextNote> note;  // none for a household not yet saved
};

std::optional<std::expected<AnswerText, std::string>> read_answer_text(sqlite3* db) {
  using Failed = std::unexpected<std::string>;
  json::Parser parser;
  auto note = std::make_shared<SnapshotTextNote>();
  std::string out = "{\"data\":";
  std::int64_t revision = 0;
  {
    auto meta = read_meta(db);
    if (!meta) return Failed(std::move(meta.error()));
    revision = meta->revision;
    if (!meta->initialized) {
      return AnswerText{json::write(to_json(RevisionedSnapshot{json::Value(), revision})), {}};
    }
    // The stored texts fit in the database's pages: room for them all at once, so that the
    // answer is never copied as it grows (the pages of the room left unused are never touched).
    auto pages = sql::read_int64(db, "PRAGMA page_count");
    auto page_size = sql::read_int64(db, "PRAGMA page_size");
    if (pages && page_size && *pages > 0 && *page_size > 0) {
      out.reserve(static_cast<std::size_t>(*pages) * static_cast<std::size_t>(*page_size) +
                  meta->extra_payload.size() + 64);
    }
    auto extra = parser.parse(meta->extra_payload);
    if (!extra) return Failed(std::move(extra.error()));
    if (!extra->is_object()) return Failed(std::string("Snapshot must be an object"));
    out += '{';
    for (const json::Member& member : extra->members()) {
      if (is_snapshot_part(member.first)) return std::nullopt;
      if (out.size() > 9) out += ',';
      out += json::quote(member.first);
      out += ':';
      json::write_to(member.second, out);
    }
  }

  validation::SnapshotChecker checker(true);
  std::optional<std::string> fault;
  const std::size_t threads = platform::parallel_runs(kMaxLoadThreads);
  auto check = [&fault](std::expected<void, std::string> checked) {
    if (!fault && !checked) fault = std::move(checked.error());
  };
  auto lead = [&out](std::string_view key) {
    if (out.back() != '{') out += ',';
    out += json::quote(key);
    out += ':';
  };
  {
    auto setting = sql::prepare(db, "SELECT payload FROM settings WHERE name=?1");
    if (!setting) return Failed(std::move(setting.error()));
    for (std::string_view name :
         {std::string_view("familyProfile"), std::string_view("security")}) {
      if (auto b = setting->bind_text(1, name); !b) return Failed(std::move(b.error()));
      auto row = setting->step();
      if (!row) return Failed(std::move(row.error()));
      if (!*row) return Failed(std::string(sql::kNoRows));
      const std::string_view text = setting->column_text(0);
      auto value = parser.parse(text);
      if (!value) return Failed(std::move(value.error()));
      check(checker.settings(name, &*value));
      lead(name);
      append_stored(parser, text, *value, out);
      setting->reset();
    }
  }

  for (std::size_t c = 0; c < kCollections.size(); ++c) {
    const std::string_view name = kCollections[c];
    auto rows =
        sql::prepare(db, "SELECT payload FROM " + sql::quoted_name(name) + " ORDER BY position");
    if (!rows) return Failed(std::move(rows.error()));
    std::size_t count = 0;
    if (!fault) {
      auto counted = sql::read_int64(db, "SELECT count(*) FROM " + sql::quoted_name(name));
      if (!counted) return Failed(std::move(counted.error()));
      count = static_cast<std::size_t>(*counted);
      check(checker.begin_collection(name, count));
    }
    lead(name);
    out += '[';
    if (!fault && threads >= 2 && count >= kRowsForThreads) {
      auto read = read_in_batches(*rows, c, threads, checker, fault, out, *note);
      if (!read) return Failed(std::move(read.error()));
      out += ']';
      if (!fault) check(checker.end_collection());
      continue;
    }
    for (std::size_t index = 0;; ++index) {
      auto row = rows->step();
      if (!row) return Failed(std::move(row.error()));
      if (!*row) break;
      const std::string_view text = rows->column_text(0);
      auto item = parser.parse(text);
      if (!item) return Failed(std::move(item.error()));
      // After a fault the rows are still read, since a row that cannot be read fails first.
      if (fault) continue;
      const auto facts = validation::SnapshotChecker::element_facts(name, index, *item);
      check(checker.element(facts));
      if (index > 0) out += ',';
      const std::size_t start = out.size();
      append_stored(parser, text, *item, out);
      note->add(c, start, out.size() - start, facts.id, facts.currency_bit);
    }
    out += ']';
    if (!fault) check(checker.end_collection());
  }
  if (fault) return Failed("DATABASE_VALIDATION_FAILED: " + *fault);
  out += "},\"revision\":";
  out += std::to_string(revision);
  out += '}';
  return AnswerText{std::move(out), std::move(note)};
}

std::expected<AnswerText, std::string> load_answer_text(SnapshotDatabase& db) {
  if (auto imported = import_legacy_once(db); !imported) {
    return std::unexpected(std::move(imported.error()));
  }
  sqlite3* connection = db.connection();
  {
    auto transaction = sql::Transaction::begin(connection, "BEGIN DEFERRED");
    if (!transaction) return std::unexpected(std::move(transaction.error()));
    auto answer = read_answer_text(connection);
    if (answer) {
      if (!*answer) return std::move(*answer);
      if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(std::move(committed.error()));
      }
      return std::move(*answer);
    }
  }
  auto loaded = load_stored_snapshot(db);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return AnswerText{json::write(to_json(std::move(*loaded))), {}};
}

}  // namespace

std::expected<std::string, std::string> load_snapshot_answer(SnapshotDatabase& db) {
  auto answer = load_answer_text(db);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return std::move(answer->text);
}

std::shared_ptr<DatabaseLock> make_database_lock(SnapshotDatabase db) {
  return std::make_shared<DatabaseLock>(std::string(kDatabaseLockPoisoned), std::move(db));
}

namespace {

// Changes whenever another connection has committed to the file.
std::expected<std::int64_t, std::string> data_version(sqlite3* db) {
  return sql::read_int64(db, "PRAGMA data_version");
}

// Runs `step` again while it fails because another connection holds the file locked (each run
// has waited the busy timeout already), for as long as `busy_for` from the first run; then
// answers the last run's result. Each busy run is traced as "busy".
template <class Step>
auto while_busy(std::chrono::milliseconds busy_for, const SaveTrace& trace, const Step& step) {
  const auto until = std::chrono::steady_clock::now() + busy_for;
  for (;;) {
    auto result = step();
    if (result || !is_busy_failure(result.error()) || std::chrono::steady_clock::now() >= until) {
      return result;
    }
    if (trace) trace("busy");
  }
}

}  // namespace

bool is_busy_failure(std::string_view text) {
  return text == sqlite3_errstr(SQLITE_BUSY);
}

void forget_load_ahead(SnapshotDatabase& db) {
  db.answer_ahead_.reset();
}

void read_load_ahead(DatabaseLock& store) {
  (void)store.run([](SnapshotDatabase& db) -> std::expected<void, std::string> {
    db.answer_ahead_.reset();
    auto answer = load_answer_text(db);
    if (!answer) return {};
    auto version = data_version(db.connection());
    if (!version) return {};
    db.answer_ahead_ =
        SnapshotDatabase::AnswerAhead{std::move(answer->text), *version, std::move(answer->note)};
    return {};
  });
}

std::expected<std::string, std::string> load_snapshot_text(DatabaseLock& store) {
  return load_snapshot_text(store, nullptr);
}

std::expected<std::string, std::string> load_snapshot_text(
    DatabaseLock& store, const std::shared_ptr<TextNoteSlot>& slot) {
  return store.run([&slot](SnapshotDatabase& db) -> std::expected<std::string, std::string> {
    auto answered = [&slot](std::string text, std::shared_ptr<const TextNote> note) {
      if (slot && note) slot->set(std::move(note));
      return text;
    };
    if (auto ahead = std::exchange(db.answer_ahead_, std::nullopt)) {
      auto version = data_version(db.connection());
      if (version && *version == ahead->data_version) {
        return answered(std::move(ahead->text), std::move(ahead->note));
      }
    }
    // Every load begins with a short write (the legacy import's check): another program's
    // lock is waited for as a save waits for it.
    auto answer = while_busy(kBusyRetryFor, {}, [&db] { return load_answer_text(db); });
    if (!answer) return std::unexpected(std::move(answer.error()));
    return answered(std::move(answer->text), std::move(answer->note));
  });
}

std::expected<json::Value, std::string> load_snapshot(DatabaseLock& store) {
  return store.run([](SnapshotDatabase& db) -> std::expected<json::Value, std::string> {
    auto loaded = load_stored_snapshot(db);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    return to_json(std::move(*loaded));
  });
}

void checkpoint_snapshot_log(DatabaseLock& store) {
  (void)store.run([](SnapshotDatabase& db) -> std::expected<void, std::string> {
    sqlite3_wal_checkpoint_v2(db.connection(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                              nullptr);
    return {};
  });
}

namespace {

template <class Data>
std::expected<json::Value, std::string> save_under_lock(DatabaseLock& store, const Data& data,
                                                        std::int64_t expected_revision,
                                                        const SaveTrace& trace,
                                                        std::chrono::milliseconds busy_for) {
  return store.run([&](SnapshotDatabase& db) -> std::expected<json::Value, std::string> {
    forget_load_ahead(db);  // no longer what a load answers
    auto saved = while_busy(
        busy_for, trace, [&] { return save_snapshot_checked(db, data, expected_revision, trace); });
    if (!saved) return std::unexpected(std::move(saved.error()));
    return json::Value::integer(*saved);
  });
}

}  // namespace

std::expected<json::Value, std::string> save_snapshot(DatabaseLock& store, const json::Value& data,
                                                      std::int64_t expected_revision,
                                                      const SaveTrace& trace,
                                                      std::chrono::milliseconds busy_for) {
  return save_under_lock(store, data, expected_revision, trace, busy_for);
}

std::expected<json::Value, std::string> save_snapshot(DatabaseLock& store, const SaveText& save,
                                                      std::int64_t expected_revision,
                                                      const SaveTrace& trace,
                                                      std::chrono::milliseconds busy_for) {
  return save_under_lock(store, save, expected_revision, trace, busy_for);
}

}  // namespace qelvo::storage
