/*
 * Checks Transaction against a fresh in-memory database holding table t. It tests that leaving
 * scope without a commit rolls the transaction back, and that a committed one leaves later
 * statements on the connection alone. It also tests that a move hands the single rollback to the
 * last owner, and that a refused BEGIN answers the engine's message and ends nothing. open() reads
 * the engine's autocommit flag, and rows() counts t's rows through read_int64.
 */
#include "storage/sql.h"

#include <gtest/gtest.h>

#include <memory>

namespace qelvo::storage::sql {
namespace {

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlite3* raw = nullptr;
    // ":memory:" gives each test its own empty database, so no rows carry over between tests.
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    db_.reset(raw);
    ASSERT_TRUE(execute(db(), "CREATE TABLE t(x)"));
  }
  sqlite3* db() const { return db_.get(); }
  std::int64_t rows() const { return *read_int64(db(), "SELECT count(*) FROM t"); }
  bool open() const { return sqlite3_get_autocommit(db()) == 0; }

  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };
  std::unique_ptr<sqlite3, Closer> db_;
};

TEST_F(TransactionTest, RollsBackWhenItGoesUnlessCommitted) {
  {
    auto transaction = Transaction::begin(db(), "BEGIN IMMEDIATE");
    ASSERT_TRUE(transaction) << transaction.error();
    ASSERT_TRUE(execute(db(), "INSERT INTO t VALUES(1)"));
    EXPECT_TRUE(open());
  }
  EXPECT_FALSE(open());
  EXPECT_EQ(rows(), 0);

  {
    auto transaction = Transaction::begin(db(), "BEGIN DEFERRED");
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(execute(db(), "INSERT INTO t VALUES(2)"));
    // commit sets db_ to null, so the BEGIN that follows is still open when the transaction leaves
    // scope, as the test checks afterwards.
    EXPECT_TRUE(transaction->commit());
    // Ended: what runs after it on the connection is not rolled back with it.
    ASSERT_TRUE(execute(db(), "BEGIN"));
  }
  EXPECT_TRUE(open());
  ASSERT_TRUE(execute(db(), "COMMIT"));
  EXPECT_EQ(rows(), 1);
}

TEST_F(TransactionTest, AMovedTransactionEndsOnceWithItsLastOwner) {
  auto first = Transaction::begin(db(), "BEGIN IMMEDIATE");
  ASSERT_TRUE(first);
  ASSERT_TRUE(execute(db(), "INSERT INTO t VALUES(1)"));
  {
    // The moved-from transaction now holds null, so only the rollback of moved, at the end of this
    // block, ends the transaction.
    Transaction moved = std::move(*first);
    EXPECT_TRUE(open());
  }
  EXPECT_FALSE(open());
  EXPECT_EQ(rows(), 0);
}

TEST_F(TransactionTest, ABeginTheEngineRefusesIsItsMessageAndEndsNothing) {
  ASSERT_TRUE(execute(db(), "BEGIN"));
  ASSERT_TRUE(execute(db(), "INSERT INTO t VALUES(1)"));
  auto nested = Transaction::begin(db(), "BEGIN IMMEDIATE");
  // begin fails before any Transaction exists, so no destructor rolls back the outer BEGIN.
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error(), "cannot start a transaction within a transaction");
  EXPECT_TRUE(open());
  ASSERT_TRUE(execute(db(), "COMMIT"));
  EXPECT_EQ(rows(), 1);
}

}  // namespace
}  // namespace qelvo::storage::sql
