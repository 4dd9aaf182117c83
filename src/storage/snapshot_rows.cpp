// The row writers: one snapshot onto the tables. write_snapshot_rows replaces whatever the
// tables held; write_changed_snapshot_rows leaves the same rows but touches only those that
// differ.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/parallel_runs.h"
#include "storage/row_texts.h"
#include "storage/snapshot_text.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "validation/id_table.h"

namespace qelvo::storage {
namespace {

constexpr std::array<std::string_view, 2> kSettingsNames = {"familyProfile", "security"};

// The index of the first member named `key`, if any.
std::optional<std::size_t> first_member(const json::Object& members, std::string_view key) {
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].first == key) return i;
  }
  return std::nullopt;
}

const json::Value* first_value(const json::Object& members, std::string_view key) {
  const auto index = first_member(members, key);
  return index ? &members[*index].second : nullptr;
}

// The members that are neither a collection nor a settings part, as one compact object. Only
// the first member of a name counts as that part, as if each part were taken out of a copy.
void write_extra_payload(const json::Object& members, std::string& out) {
  std::vector<bool> taken(members.size(), false);
  for (std::string_view name : kCollections) {
    if (auto index = first_member(members, name)) taken[*index] = true;
  }
  for (std::string_view name : kSettingsNames) {
    if (auto index = first_member(members, name)) taken[*index] = true;
  }
  out.clear();
  out += '{';
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (taken[i]) continue;
    if (out.size() > 1) out += ',';
    out += json::quote(members[i].first);
    out += ':';
    json::write_to(members[i].second, out);
  }
  out += '}';
}

std::expected<void, std::string> write_meta(sqlite3* db, const json::Object& members,
                                            std::int64_t revision, std::string& buffer) {
  write_extra_payload(members, buffer);
  auto update = sql::prepare(
      db, "UPDATE meta SET initialized=1,revision=?1,extra_payload=?2 WHERE singleton=1");
  if (!update) return std::unexpected(std::move(update.error()));
  if (auto b = update->bind_int64(1, revision); !b) return b;
  if (auto b = update->bind_text(2, buffer); !b) return b;
  return update->run();
}

std::expected<void, std::string> write_collection(sqlite3* db, std::string_view name,
                                                  const json::Value* value, std::string& buffer) {
  const std::string table = sql::quoted_name(name);
  if (auto cleared = sql::execute(db, ("DELETE FROM " + table).c_str()); !cleared) return cleared;
  auto insert =
      sql::prepare(db, "INSERT INTO " + table + " (id,position,payload) VALUES (?1,?2,?3)");
  if (!insert) return std::unexpected(std::move(insert.error()));
  if (value == nullptr || !value->is_array()) {
    return std::unexpected(std::string("Snapshot collection must be an array"));
  }
  const json::Array& items = value->items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const json::Value* id = items[i].find("id");
    auto bound = id != nullptr && id->is_string() ? insert->bind_text(1, id->as_string())
                                                  : insert->bind_null(1);
    if (!bound) return bound;
    if (auto b = insert->bind_int64(2, static_cast<std::int64_t>(i)); !b) return b;
    buffer.clear();
    json::write_to(items[i], buffer);
    if (auto b = insert->bind_text(3, buffer); !b) return b;
    if (auto ran = insert->run(); !ran) return ran;
  }
  return {};
}

// --- Writing only what changed ---

// One collection of the new snapshot: its items (as values, or as the texts of a save read from
// its text) and where each id stands.
struct NewCollection {
  std::string_view name;
  const json::Array* values = nullptr;
  const std::vector<TextItem>* texts = nullptr;
  validation::IdTable index_of;  // where each id stands

  std::size_t size() const { return texts ? texts->size() : values->size(); }
  // The item's written form: its own text, or written into `buffer`.
  std::string_view payload(std::size_t item, std::string& buffer) const {
    if (texts) return (*texts)[item].payload;
    buffer.clear();
    json::write_to((*values)[item], buffer);
    return buffer;
  }
};

// The collections of `data` (or of `save`, for those it took out) when every item has a string
// id, unique in its collection, and both settings parts are there; otherwise nothing, and only
// the full rewrite can say how the engine refuses the snapshot (validated snapshots always
// qualify).
std::optional<std::vector<NewCollection>> index_collections(const json::Object& members,
                                                            const SaveText* save = nullptr) {
  std::vector<NewCollection> collections;
  collections.reserve(kCollections.size());
  for (std::size_t c = 0; c < kCollections.size(); ++c) {
    NewCollection& collection = collections.emplace_back();
    collection.name = kCollections[c];
    if (save != nullptr && save->collections[c].taken) {
      collection.texts = &save->collections[c].items;
    } else {
      const json::Value* value = first_value(members, collection.name);
      if (value == nullptr || !value->is_array()) return std::nullopt;
      collection.values = &value->items();
    }
    const std::size_t size = collection.size();
    if (size >= UINT32_MAX) return std::nullopt;
    collection.index_of.clear(size);
    for (std::size_t i = 0; i < size; ++i) {
      std::string_view id;
      if (collection.texts) {
        id = (*collection.texts)[i].id;
      } else {
        const json::Value* value = (*collection.values)[i].find("id");
        if (value == nullptr || !value->is_string()) return std::nullopt;
        id = value->as_string();
      }
      if (!collection.index_of.insert(id)) return std::nullopt;
    }
  }
  for (std::string_view name : kSettingsNames) {
    if (first_value(members, name) == nullptr) return std::nullopt;
  }
  return collections;
}

// Where the stored row of a new item is, if there is one.
struct StoredRow {
  std::int64_t rowid = -1;  // -1: the item is new
  std::int64_t position = 0;
  bool same_payload = false;
};

class CollectionWriter {
 public:
  CollectionWriter(sqlite3* db, const NewCollection& collection, std::string& buffer)
      : db_(db),
        collection_(collection),
        buffer_(buffer),
        table_(sql::quoted_name(collection.name)) {}

  std::expected<void, std::string> write() {
    if (auto read = read_stored(); !read) return read;
    if (auto removed = remove_stale(); !removed) return removed;
    if (auto moved = move_rows(); !moved) return moved;
    if (auto changed = rewrite_payloads(); !changed) return changed;
    return insert_new();
  }

 private:
  std::size_t count() const { return collection_.size(); }

  std::string_view payload_of(std::size_t item) { return collection_.payload(item, buffer_); }

  // Finds the stored row of every new item, and the rows whose item is gone. Most rows moved by
  // as many places as the row before them (none, or one after an item added at the front), so
  // that guess is tried before the table. Writing each item to compare it with its stored
  // payload is most of the work: for a long collection the payloads are kept as they are read
  // and compared afterwards, on several threads.
  std::expected<void, std::string> read_stored() {
    const std::size_t count = this->count();
    stored_.assign(count, StoredRow{});
    auto rows = sql::prepare(db_, "SELECT rowid,id,position,payload FROM " + table_);
    if (!rows) return std::unexpected(std::move(rows.error()));
    const std::size_t threads = platform::parallel_runs(kMaxRowThreads);
    const bool later = threads >= 2 && count >= kRowsForThreads;
    RowTexts payloads;
    std::vector<std::size_t> payload_items;  // the item of each kept payload
    if (later) {
      payloads.reserve(count);
      payload_items.reserve(count);
    }
    std::int64_t shift = 0;
    for (;;) {
      auto row = rows->step();
      if (!row) return std::unexpected(std::move(row.error()));
      if (!*row) break;
      ++stored_count_;
      const std::int64_t rowid = rows->column_int64(0);
      const std::int64_t position = rows->column_int64(2);
      const std::string_view id = rows->column_text(1);
      highest_position_ = std::max(highest_position_, position);
      std::optional<std::size_t> item;
      const std::int64_t guess = position + shift;
      if (guess >= 0 && guess < static_cast<std::int64_t>(count) &&
          collection_.index_of.id(static_cast<std::size_t>(guess)) == id) {
        item = static_cast<std::size_t>(guess);
      } else if ((item = collection_.index_of.find(id))) {
        shift = static_cast<std::int64_t>(*item) - position;
      } else {
        stale_.push_back(rowid);
        continue;
      }
      if (later) {
        stored_[*item] = {rowid, position, false};
        payloads.add(rows->column_text(3));
        payload_items.push_back(*item);
      } else {
        stored_[*item] = {rowid, position, payload_of(*item) == rows->column_text(3)};
      }
    }
    if (later) compare_payloads(payloads, payload_items, threads);
    return {};
  }

  // Whether each kept payload is its item's written text, in runs of them on `threads` threads.
  void compare_payloads(const RowTexts& payloads, const std::vector<std::size_t>& payload_items,
                        std::size_t threads) {
    const std::size_t total = payloads.size();
    const std::size_t runs = std::min(threads, total);
    platform::run_in_parallel(runs, [&](std::size_t r) {
      std::string buffer;
      for (std::size_t k = total * r / runs; k < total * (r + 1) / runs; ++k) {
        const std::size_t item = payload_items[k];
        stored_[item].same_payload = collection_.payload(item, buffer) == payloads[k];
      }
    });
  }

  std::expected<void, std::string> remove_stale() {
    if (stale_.empty()) return {};
    if (stale_.size() == stored_count_) return sql::execute(db_, ("DELETE FROM " + table_).c_str());
    auto remove = sql::prepare(db_, "DELETE FROM " + table_ + " WHERE rowid=?1");
    if (!remove) return std::unexpected(std::move(remove.error()));
    for (std::int64_t rowid : stale_) {
      if (auto b = remove->bind_int64(1, rowid); !b) return b;
      if (auto ran = remove->run(); !ran) return ran;
    }
    return {};
  }

  // Gives every kept row its new position, with its new payload when that changed too. A
  // position is unique at every moment, so a row moves only onto a free position: along each
  // chain of rows that take each other's places the last one moves first, and a ring of them
  // is opened by parking one row on a position above all others. One statement a row: the
  // engine checks the unique position row by row, so a run of rows can be moved by range only in
  // two statements (parked above all positions, then set down), which rewrites every row twice
  // and measured 1.6 times as slow for an item added at the front of 50,000.
  std::expected<void, std::string> move_rows() {
    std::unordered_map<std::int64_t, std::size_t> mover_at;  // old position -> item
    for (std::size_t item = 0; item < stored_.size(); ++item) {
      const StoredRow& row = stored_[item];
      if (row.rowid >= 0 && row.position != static_cast<std::int64_t>(item)) {
        mover_at.emplace(row.position, item);
      }
    }
    if (mover_at.empty()) return {};
    auto move = sql::prepare(db_, "UPDATE " + table_ + " SET position=?1 WHERE rowid=?2");
    if (!move) return std::unexpected(std::move(move.error()));
    auto move_and_rewrite =
        sql::prepare(db_, "UPDATE " + table_ + " SET position=?1,payload=?2 WHERE rowid=?3");
    if (!move_and_rewrite) return std::unexpected(std::move(move_and_rewrite.error()));

    auto place = [&](std::size_t item, std::int64_t position) -> std::expected<void, std::string> {
      StoredRow& row = stored_[item];
      const bool final = position == static_cast<std::int64_t>(item);
      sql::Statement& statement = final && !row.same_payload ? *move_and_rewrite : *move;
      if (auto b = statement.bind_int64(1, position); !b) return b;
      if (&statement == &*move_and_rewrite) {
        if (auto b = statement.bind_text(2, payload_of(item)); !b) return b;
        if (auto b = statement.bind_int64(3, row.rowid); !b) return b;
      } else if (auto b = statement.bind_int64(2, row.rowid); !b) {
        return b;
      }
      if (auto ran = statement.run(); !ran) return ran;
      if (final) row.same_payload = true;  // nothing left to rewrite
      row.position = position;
      return {};
    };

    const std::int64_t parking =
        std::max(highest_position_, static_cast<std::int64_t>(count())) + 1;
    std::vector<std::size_t> chain;
    for (std::size_t start = 0; start < stored_.size(); ++start) {
      const StoredRow& first = stored_[start];
      if (first.rowid < 0 || first.position == static_cast<std::int64_t>(start)) continue;
      // Follow the rows standing on each next target until a free position or back to the start.
      chain.assign(1, start);
      bool ring = false;
      for (;;) {
        const auto holder = mover_at.find(static_cast<std::int64_t>(chain.back()));
        if (holder == mover_at.end()) break;
        if (holder->second == start) {
          ring = true;
          break;
        }
        chain.push_back(holder->second);
      }
      for (std::size_t item : chain) mover_at.erase(stored_[item].position);
      if (ring) {
        if (auto parked = place(start, parking); !parked) return parked;
      }
      for (std::size_t k = chain.size(); k-- > (ring ? 1 : 0);) {
        if (auto placed = place(chain[k], static_cast<std::int64_t>(chain[k])); !placed) {
          return placed;
        }
      }
      if (ring) {
        if (auto placed = place(start, static_cast<std::int64_t>(start)); !placed) return placed;
      }
    }
    return {};
  }

  std::expected<void, std::string> rewrite_payloads() {
    std::optional<sql::Statement> rewrite;
    for (std::size_t item = 0; item < stored_.size(); ++item) {
      const StoredRow& row = stored_[item];
      if (row.rowid < 0 || row.same_payload) continue;
      if (!rewrite) {
        auto prepared = sql::prepare(db_, "UPDATE " + table_ + " SET payload=?1 WHERE rowid=?2");
        if (!prepared) return std::unexpected(std::move(prepared.error()));
        rewrite = std::move(*prepared);
      }
      if (auto b = rewrite->bind_text(1, payload_of(item)); !b) return b;
      if (auto b = rewrite->bind_int64(2, row.rowid); !b) return b;
      if (auto ran = rewrite->run(); !ran) return ran;
    }
    return {};
  }

  // New rows go in in array order, like every other row: rows near each other in the array then
  // lie near each other in the file, which is what later moves of whole runs of them touch.
  std::expected<void, std::string> insert_new() {
    std::optional<sql::Statement> insert;
    for (std::size_t item = 0; item < stored_.size(); ++item) {
      if (stored_[item].rowid >= 0) continue;
      if (!insert) {
        auto prepared =
            sql::prepare(db_, "INSERT INTO " + table_ + " (id,position,payload) VALUES (?1,?2,?3)");
        if (!prepared) return std::unexpected(std::move(prepared.error()));
        insert = std::move(*prepared);
      }
      if (auto b = insert->bind_text(1, collection_.index_of.id(item)); !b) return b;
      if (auto b = insert->bind_int64(2, static_cast<std::int64_t>(item)); !b) return b;
      if (auto b = insert->bind_text(3, payload_of(item)); !b) return b;
      if (auto ran = insert->run(); !ran) return ran;
    }
    return {};
  }

  sqlite3* db_;
  const NewCollection& collection_;
  std::string& buffer_;
  const std::string table_;
  std::vector<StoredRow> stored_;    // by new item
  std::vector<std::int64_t> stale_;  // rowids of rows whose item is gone
  std::size_t stored_count_ = 0;
  std::int64_t highest_position_ = -1;
};

std::expected<void, std::string> write_changed_settings(sqlite3* db, const json::Object& members,
                                                        std::string& buffer) {
  std::array<std::optional<std::string>, kSettingsNames.size()> stored;
  {
    auto rows = sql::prepare(db, "SELECT name,payload FROM settings");
    if (!rows) return std::unexpected(std::move(rows.error()));
    for (;;) {
      auto row = rows->step();
      if (!row) return std::unexpected(std::move(row.error()));
      if (!*row) break;
      for (std::size_t i = 0; i < kSettingsNames.size(); ++i) {
        if (rows->column_text(0) == kSettingsNames[i])
          stored[i] = std::string(rows->column_text(1));
      }
    }
  }
  for (std::size_t i = 0; i < kSettingsNames.size(); ++i) {
    buffer.clear();
    json::write_to(*first_value(members, kSettingsNames[i]), buffer);
    if (stored[i] == buffer) continue;
    auto statement =
        sql::prepare(db, stored[i] ? "UPDATE settings SET payload=?2 WHERE name=?1"
                                   : "INSERT INTO settings (name,payload) VALUES (?1,?2)");
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto b = statement->bind_text(1, kSettingsNames[i]); !b) return b;
    if (auto b = statement->bind_text(2, buffer); !b) return b;
    if (auto ran = statement->run(); !ran) return ran;
  }
  return {};
}

}  // namespace

std::expected<void, std::string> write_snapshot_rows(sqlite3* connection, const json::Value& data,
                                                     std::int64_t revision) {
  if (!data.is_object()) return std::unexpected(std::string("Snapshot must be an object"));
  const json::Object& members = data.members();
  std::string buffer;

  for (std::string_view name : kCollections) {
    if (auto written = write_collection(connection, name, first_value(members, name), buffer);
        !written) {
      return written;
    }
  }

  if (auto cleared = sql::execute(connection, "DELETE FROM settings"); !cleared) return cleared;
  auto insert = sql::prepare(connection, "INSERT INTO settings (name,payload) VALUES (?1,?2)");
  if (!insert) return std::unexpected(std::move(insert.error()));
  for (std::string_view name : kSettingsNames) {
    const json::Value* value = first_value(members, name);
    buffer.clear();
    // A missing part is written as null, which the table refuses.
    json::write_to(value ? *value : json::Value(), buffer);
    if (auto b = insert->bind_text(1, name); !b) return b;
    if (auto b = insert->bind_text(2, buffer); !b) return b;
    if (auto ran = insert->run(); !ran) return ran;
  }

  return write_meta(connection, members, revision, buffer);
}

namespace {

std::expected<void, std::string> write_changed_rows(sqlite3* connection,
                                                    const json::Object& members,
                                                    const std::vector<NewCollection>& collections,
                                                    std::int64_t revision) {
  std::string buffer;
  for (const NewCollection& collection : collections) {
    if (auto written = CollectionWriter(connection, collection, buffer).write(); !written) {
      return written;
    }
  }
  if (auto written = write_changed_settings(connection, members, buffer); !written) return written;
  return write_meta(connection, members, revision, buffer);
}

}  // namespace

std::expected<void, std::string> write_changed_snapshot_rows(sqlite3* connection,
                                                             const json::Value& data,
                                                             std::int64_t revision) {
  if (!data.is_object()) return write_snapshot_rows(connection, data, revision);
  auto collections = index_collections(data.members());
  if (!collections) return write_snapshot_rows(connection, data, revision);
  return write_changed_rows(connection, data.members(), *collections, revision);
}

std::expected<void, std::string> write_changed_snapshot_rows(sqlite3* connection,
                                                             const SaveText& save,
                                                             std::int64_t revision) {
  const json::Value* data = save.data();
  if (data != nullptr && data->is_object()) {
    if (auto collections = index_collections(data->members(), &save)) {
      return write_changed_rows(connection, data->members(), *collections, revision);
    }
  }
  return write_snapshot_rows(connection, save.whole_data(), revision);
}

}  // namespace qelvo::storage
