#include "host/memory_token_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kestran {
namespace {

// One step of a scenario and the token a read must give right after it.
struct Step {
  enum Op { kSave, kRemove } op;
  std::string token;  // for kSave
  std::optional<std::string> expected;
};

std::optional<std::string> ReadNow(TokenStore& store) {
  std::optional<std::string> token;
  bool called = false;
  store.Read([&](TokenRead read) {
    EXPECT_TRUE(read.status.ok()) << read.status.message();
    token = read.token;
    called = true;
  });
  EXPECT_TRUE(called);
  return token;
}

TEST(MemoryTokenStoreTest, EmptyStoreReadsNothing) {
  MemoryTokenStore store;
  EXPECT_EQ(ReadNow(store), std::nullopt);
}

TEST(MemoryTokenStoreTest, ScenariosKeepOneTokenPerUser) {
  const std::vector<std::pair<const char*, std::vector<Step>>> scenarios = {
      {"save then read", {{Step::kSave, "t1", "t1"}}},
      {"save replaces", {{Step::kSave, "t1", "t1"}, {Step::kSave, "t2", "t2"}}},
      {"remove forgets", {{Step::kSave, "t1", "t1"}, {Step::kRemove, "", {}}}},
      {"remove when empty succeeds", {{Step::kRemove, "", {}}}},
      {"remove twice",
       {{Step::kSave, "t", "t"},
        {Step::kRemove, "", {}},
        {Step::kRemove, "", {}}}},
      {"save after remove",
       {{Step::kSave, "a", "a"},
        {Step::kRemove, "", {}},
        {Step::kSave, "b", "b"}}},
      // The empty text is a value the page may hand over; it is kept as is.
      {"empty token is a value", {{Step::kSave, "", ""}}},
      {"token bytes kept exactly",
       {{Step::kSave, "a\xC3\xA9\n\"}\\ b", "a\xC3\xA9\n\"}\\ b"}}},
  };
  for (const auto& [name, steps] : scenarios) {
    SCOPED_TRACE(name);
    MemoryTokenStore store;
    for (const Step& step : steps) {
      int calls = 0;
      StoreStatus status = StoreStatus::Error("not called");
      auto done = [&](StoreStatus s) {
        status = s;
        ++calls;
      };
      if (step.op == Step::kSave) {
        store.Save(step.token, [&](TokenSaved saved) {
          // Memory never outlives the run, and says so.
          EXPECT_FALSE(saved.persisted);
          done(saved.status);
        });
      } else {
        store.Remove(done);
      }
      EXPECT_EQ(calls, 1);
      EXPECT_TRUE(status.ok()) << status.message();
      EXPECT_EQ(ReadNow(store), step.expected);
    }
  }
}

TEST(StoreStatusTest, ErrorCarriesItsMessage) {
  EXPECT_TRUE(StoreStatus::Ok().ok());
  EXPECT_EQ(StoreStatus::Ok().message(), "");
  const StoreStatus error = StoreStatus::Error("keyring locked");
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.message(), "keyring locked");
}

}  // namespace
}  // namespace kestran
