// The row writer: one snapshot onto the tables, replacing whatever they held.
#include <array>
#include <string>
#include <vector>

#include "storage/sql.h"
#include "storage/storage.h"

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

}  // namespace

std::expected<void, std::string> write_snapshot_rows(sqlite3* connection, const json::Value& data,
                                                     std::int64_t revision) {
  if (!data.is_object()) return std::unexpected(std::string("Snapshot must be an object"));
  const json::Object& members = data.members();
  // The members that are neither a collection nor a settings part stay for extra_payload. Only
  // the first member of a name counts as that part, as if each part were taken out of a copy.
  std::vector<bool> taken(members.size(), false);
  std::string buffer;

  for (std::string_view name : kCollections) {
    const auto index = first_member(members, name);
    const json::Value* value = index ? &members[*index].second : nullptr;
    if (auto written = write_collection(connection, name, value, buffer); !written) return written;
    if (index) taken[*index] = true;
  }

  if (auto cleared = sql::execute(connection, "DELETE FROM settings"); !cleared) return cleared;
  auto insert = sql::prepare(connection, "INSERT INTO settings (name,payload) VALUES (?1,?2)");
  if (!insert) return std::unexpected(std::move(insert.error()));
  for (std::string_view name : kSettingsNames) {
    const auto index = first_member(members, name);
    buffer.clear();
    // A missing part is written as null, which the table refuses.
    json::write_to(index ? members[*index].second : json::Value(), buffer);
    if (auto b = insert->bind_text(1, name); !b) return b;
    if (auto b = insert->bind_text(2, buffer); !b) return b;
    if (auto ran = insert->run(); !ran) return ran;
    if (index) taken[*index] = true;
  }

  buffer.clear();
  buffer += '{';
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (taken[i]) continue;
    if (buffer.size() > 1) buffer += ',';
    buffer += json::quote(members[i].first);
    buffer += ':';
    json::write_to(members[i].second, buffer);
  }
  buffer += '}';
  auto update = sql::prepare(
      connection, "UPDATE meta SET initialized=1,revision=?1,extra_payload=?2 WHERE singleton=1");
  if (!update) return std::unexpected(std::move(update.error()));
  if (auto b = update->bind_int64(1, revision); !b) return b;
  if (auto b = update->bind_text(2, buffer); !b) return b;
  return update->run();
}

}  // namespace qelvo::storage
