#include "service/session_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>

#include "service/test_dir.h"

namespace kestran::service {
namespace {

constexpr int kDays = 30;
constexpr std::int64_t kDay = 86400;

class SessionStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<SessionStore> OpenStore() {
    std::string error;
    auto store = SessionStore::Open(
        dir_.File("sessions.db"), kDays, [this] { return now_; }, &error);
    EXPECT_TRUE(store) << error;
    return store;
  }
  std::string NewSession(SessionStore& store, const std::string& wallet,
                         const std::string& pw) {
    std::string error;
    const auto token = store.Create(wallet, pw, &error);
    EXPECT_TRUE(token.has_value()) << error;
    return token.value_or("");
  }
  // Everything that lies on disk, the write-ahead log included.
  std::string DiskBytes() {
    std::string all;
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::ifstream in(dir_.File("sessions.db") + suffix, std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in),
                 std::istreambuf_iterator<char>());
    }
    return all;
  }

  TestDir dir_;
  std::int64_t now_ = 1800000000;
};

TEST_F(SessionStoreTest, TokenFindsItsWalletAndPassword) {
  auto store = OpenStore();
  const std::string a = NewSession(*store, "aaaa", "password-of-a");
  const std::string b = NewSession(*store, "bbbb", "password-of-b");
  EXPECT_EQ(a.size(), 64u);  // 256 bits in hex
  EXPECT_NE(a, b);
  SessionStore::Session session;
  std::string error;
  ASSERT_EQ(store->Find(a, &session, &error), SessionStore::Lookup::kFound)
      << error;
  EXPECT_EQ(session.wallet_id, "aaaa");
  EXPECT_EQ(session.wallet_password, "password-of-a");
  ASSERT_EQ(store->Find(b, &session, &error), SessionStore::Lookup::kFound)
      << error;
  EXPECT_EQ(session.wallet_id, "bbbb");
  EXPECT_EQ(session.wallet_password, "password-of-b");
}

TEST_F(SessionStoreTest, UnknownTokens) {
  auto store = OpenStore();
  const std::string token = NewSession(*store, "aaaa", "pw");
  std::string other = token;
  other[0] = other[0] == '0' ? '1' : '0';
  const std::string cases[] = {
      "",
      "x",
      other,
      token.substr(0, 62),
      token + "00",
      std::string(64, 'g'),
      "Bearer " + token,
  };
  for (const auto& candidate : cases) {
    SessionStore::Session session;
    std::string error;
    EXPECT_EQ(store->Find(candidate, &session, &error),
              SessionStore::Lookup::kUnknown)
        << candidate;
  }
}

TEST_F(SessionStoreTest, ExpiresAfterDaysOfDisuseAndUseKeepsItAlive) {
  auto store = OpenStore();
  const std::string kept = NewSession(*store, "aaaa", "pw");
  const std::string left = NewSession(*store, "bbbb", "pw");
  SessionStore::Session session;
  std::string error;
  // Used every 20 days, a session outlives its 30-day limit many times over.
  for (int i = 0; i < 5; ++i) {
    now_ += 20 * kDay;
    ASSERT_EQ(store->Find(kept, &session, &error), SessionStore::Lookup::kFound)
        << i;
  }
  EXPECT_EQ(store->Find(left, &session, &error),
            SessionStore::Lookup::kUnknown);
  EXPECT_EQ(store->Count(), 1);  // the expired one is erased, not only refused
  now_ += kDays * kDay + 1;
  EXPECT_EQ(store->Find(kept, &session, &error),
            SessionStore::Lookup::kUnknown);
}

TEST_F(SessionStoreTest, NewSessionsEraseExpiredOnes) {
  auto store = OpenStore();
  NewSession(*store, "aaaa", "pw");
  now_ += kDays * kDay + 1;
  NewSession(*store, "bbbb", "pw");
  EXPECT_EQ(store->Count(), 1);
}

TEST_F(SessionStoreTest, SessionsSurviveReopening) {
  std::string token;
  {
    auto store = OpenStore();
    token = NewSession(*store, "aaaa", "pw-a");
  }
  auto store = OpenStore();
  SessionStore::Session session;
  std::string error;
  ASSERT_EQ(store->Find(token, &session, &error), SessionStore::Lookup::kFound)
      << error;
  EXPECT_EQ(session.wallet_password, "pw-a");
}

TEST_F(SessionStoreTest, DiskHoldsNeitherTokenNorPassword) {
  auto store = OpenStore();
  const std::string password = "correct horse battery staple 0123456789";
  const std::string token = NewSession(*store, "aaaa", password);
  const std::string disk = DiskBytes();
  ASSERT_FALSE(disk.empty());
  EXPECT_EQ(disk.find(password), std::string::npos);
  EXPECT_EQ(disk.find(token), std::string::npos);
  // Nor the token's raw bytes.
  std::string raw;
  for (std::size_t i = 0; i < token.size(); i += 2) {
    raw += static_cast<char>(std::stoi(token.substr(i, 2), nullptr, 16));
  }
  EXPECT_EQ(disk.find(raw), std::string::npos);
}

TEST_F(SessionStoreTest, SealedPasswordOpensOnlyInItsOwnRow) {
  auto store = OpenStore();
  const std::string a = NewSession(*store, "aaaa", "pw-a");
  NewSession(*store, "bbbb", "pw-b");
  // Someone with write access to the database moves b's sealed password to a:
  // a's token cannot open it (wrong key), so no password comes out.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir_.File("sessions.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(
          db,
          "UPDATE sessions SET sealed_password = (SELECT sealed_password FROM "
          "sessions WHERE wallet_id = 'bbbb') WHERE wallet_id = 'aaaa'",
          nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  SessionStore::Session session;
  std::string error;
  EXPECT_EQ(store->Find(a, &session, &error), SessionStore::Lookup::kFailed);
  EXPECT_TRUE(session.wallet_password.empty());
}

}  // namespace
}  // namespace kestran::service
