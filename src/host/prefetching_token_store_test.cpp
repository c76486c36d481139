#include "host/prefetching_token_store.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/memory_token_store.h"

namespace kestran {
namespace {

// A store whose every call waits until the test lets it through, as a
// keyring lookup waits for the keyring. It logs the calls it receives and
// answers them from memory in the order they are let through.
class HeldStore : public TokenStore {
 public:
  void Read(ReadDone done) override {
    log.push_back("read");
    held_.push_back([this, done] { memory.Read(done); });
  }
  void Save(std::string token, SaveDone done) override {
    log.push_back("save " + token);
    held_.push_back([this, token, done] { memory.Save(token, done); });
  }
  void Remove(Done done) override {
    log.push_back("remove");
    held_.push_back([this, done] { memory.Remove(done); });
  }
  // Lets every held call through, and those they lead to.
  void ReleaseAll() {
    while (!held_.empty()) {
      std::function<void()> call = std::move(held_.front());
      held_.pop_front();
      call();
    }
  }
  bool holding() const { return !held_.empty(); }

  MemoryTokenStore memory;
  std::vector<std::string> log;

 private:
  std::deque<std::function<void()>> held_;
};

// A store that fails every read, to see failures reach the page unchanged.
class FailingReadStore : public MemoryTokenStore {
 public:
  void Read(ReadDone done) override {
    done(TokenRead{StoreStatus::Error("keyring locked"), std::nullopt});
  }
};

// One call the page makes; kSave carries its token.
struct PageCall {
  enum Op { kRead, kSave, kRemove } op;
  std::string token;
};

// Makes `call` on `store`; its answer is appended to `answers` when it comes.
void Call(TokenStore& store, const PageCall& call,
          std::vector<std::string>& answers) {
  switch (call.op) {
    case PageCall::kRead:
      store.Read([&answers](TokenRead read) {
        answers.push_back(!read.status.ok()
                              ? "read error " + read.status.message()
                          : read.token ? "read " + *read.token
                                       : "read none");
      });
      break;
    case PageCall::kSave:
      store.Save(call.token, [&answers, token = call.token](TokenSaved s) {
        answers.push_back("save " + token + (s.status.ok() ? " ok" : " error"));
      });
      break;
    case PageCall::kRemove:
      store.Remove([&answers](StoreStatus s) {
        answers.push_back(s.ok() ? "remove ok" : "remove error");
      });
      break;
  }
}

TEST(PrefetchingTokenStoreTest, StartsOneReadWhenMade) {
  HeldStore inner;
  PrefetchingTokenStore store(inner);
  EXPECT_EQ(inner.log, std::vector<std::string>{"read"});
}

// The page's calls, with the lookup still out when they come ("slow") or
// already answered ("quick"), give the same answers in the same order as the
// store behind them gives when called directly.
TEST(PrefetchingTokenStoreTest, AnswersAsTheStoreBehindInThePagesOrder) {
  const PageCall read{PageCall::kRead, ""};
  const PageCall remove{PageCall::kRemove, ""};
  const auto save = [](const char* token) {
    return PageCall{PageCall::kSave, token};
  };
  struct Scenario {
    const char* name;
    std::optional<std::string> saved;  // the token saved before the start
    std::vector<PageCall> calls;
  };
  const std::vector<Scenario> scenarios = {
      {"read, none saved", std::nullopt, {read}},
      {"read, one saved", "t0", {read}},
      {"two reads", "t0", {read, read}},
      {"save before the first read", "t0", {save("t1"), read}},
      {"remove before the first read", "t0", {remove, read}},
      {"start-up then sign in", std::nullopt, {read, save("t1"), read}},
      {"take over an older token", std::nullopt, {read, save("old"), read}},
      {"lock", "t0", {read, remove, read}},
      {"session expired twice", "t0", {read, remove, remove, read}},
      {"save, save, remove, read",
       "t0",
       {save("a"), save("b"), remove, read, save("c"), read}},
  };
  for (const Scenario& scenario : scenarios) {
    // What the store behind answers when the page calls it directly.
    MemoryTokenStore direct;
    if (scenario.saved) direct.Save(*scenario.saved, [](TokenSaved) {});
    std::vector<std::string> expected;
    for (const PageCall& call : scenario.calls) Call(direct, call, expected);

    for (const bool lookup_slow : {true, false}) {
      SCOPED_TRACE(std::string(scenario.name) +
                   (lookup_slow ? ", lookup still out" : ", lookup answered"));
      HeldStore inner;
      if (scenario.saved) inner.memory.Save(*scenario.saved, [](TokenSaved) {});
      PrefetchingTokenStore store(inner);
      std::vector<std::string> answers;
      if (!lookup_slow) inner.ReleaseAll();
      for (const PageCall& call : scenario.calls) {
        Call(store, call, answers);
        if (!lookup_slow) inner.ReleaseAll();
      }
      if (lookup_slow) {
        EXPECT_TRUE(answers.empty()) << "answered before the lookup came";
        inner.ReleaseAll();
      }
      EXPECT_EQ(answers, expected);
      EXPECT_FALSE(inner.holding());
    }
  }
}

TEST(PrefetchingTokenStoreTest, FirstReadIsAnsweredByTheEarlyLookupAlone) {
  HeldStore inner;
  inner.memory.Save("t0", [](TokenSaved) {});
  PrefetchingTokenStore store(inner);
  std::vector<std::string> answers;
  Call(store, {PageCall::kRead, ""}, answers);
  EXPECT_TRUE(answers.empty());
  inner.ReleaseAll();
  EXPECT_EQ(answers, std::vector<std::string>{"read t0"});
  // The store behind saw the early read only; the second read is its own.
  EXPECT_EQ(inner.log, std::vector<std::string>{"read"});
  Call(store, {PageCall::kRead, ""}, answers);
  inner.ReleaseAll();
  EXPECT_EQ(inner.log, (std::vector<std::string>{"read", "read"}));
}

// A save or remove that comes while the lookup is out reaches the store
// behind only after the lookup, and the read after it is not answered from
// the lookup, which no longer holds.
TEST(PrefetchingTokenStoreTest, SaveOrRemoveWhileTheLookupIsOutWaitsForIt) {
  for (const PageCall::Op op : {PageCall::kSave, PageCall::kRemove}) {
    SCOPED_TRACE(op == PageCall::kSave ? "save" : "remove");
    HeldStore inner;
    inner.memory.Save("t0", [](TokenSaved) {});
    PrefetchingTokenStore store(inner);
    std::vector<std::string> answers;
    Call(store, {op, "t1"}, answers);
    Call(store, {PageCall::kRead, ""}, answers);
    EXPECT_EQ(inner.log, std::vector<std::string>{"read"});
    inner.ReleaseAll();
    if (op == PageCall::kSave) {
      EXPECT_EQ(inner.log,
                (std::vector<std::string>{"read", "save t1", "read"}));
      EXPECT_EQ(answers, (std::vector<std::string>{"save t1 ok", "read t1"}));
    } else {
      EXPECT_EQ(inner.log,
                (std::vector<std::string>{"read", "remove", "read"}));
      EXPECT_EQ(answers, (std::vector<std::string>{"remove ok", "read none"}));
    }
  }
}

TEST(PrefetchingTokenStoreTest, AFailedLookupReachesTheFirstRead) {
  FailingReadStore inner;
  PrefetchingTokenStore store(inner);
  std::vector<std::string> answers;
  Call(store, {PageCall::kRead, ""}, answers);
  Call(store, {PageCall::kSave, "t1"}, answers);
  EXPECT_EQ(answers, (std::vector<std::string>{"read error keyring locked",
                                               "save t1 ok"}));
}

// A store that answers before its calls return (the in-memory fallback), and
// a page that calls again from inside an answer: the order still holds.
TEST(PrefetchingTokenStoreTest, CallsFromInsideAnAnswerKeepTheirOrder) {
  for (const bool lookup_slow : {true, false}) {
    SCOPED_TRACE(lookup_slow ? "lookup still out" : "lookup answered");
    HeldStore held;
    MemoryTokenStore memory;
    TokenStore& inner = lookup_slow ? static_cast<TokenStore&>(held) : memory;
    PrefetchingTokenStore store(inner);
    std::vector<std::string> answers;
    store.Read([&](TokenRead read) {
      answers.push_back(read.token ? "read " + *read.token : "read none");
      Call(store, {PageCall::kSave, "t1"}, answers);
      Call(store, {PageCall::kRead, ""}, answers);
    });
    Call(store, {PageCall::kRemove, ""}, answers);
    held.ReleaseAll();
    // With the lookup out, the page makes its remove before the answer
    // comes; otherwise the answer, and the calls made inside it, come first.
    const std::vector<std::string> expected =
        lookup_slow ? std::vector<std::string>{"read none", "remove ok",
                                               "save t1 ok", "read t1"}
                    : std::vector<std::string>{"read none", "save t1 ok",
                                               "read t1", "remove ok"};
    EXPECT_EQ(answers, expected);
  }
}

}  // namespace
}  // namespace kestran
