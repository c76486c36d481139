#include "host/token_dispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/memory_token_store.h"

namespace kestran {
namespace {

// A store whose answers each test sets, which notes every call it gets and
// can hold its completions back (to answer later) or let go of them unrun.
class ScriptedStore : public TokenStore {
 public:
  enum class Mode { kAnswer, kHold, kDrop };

  void Read(ReadDone done) override {
    calls.push_back("read");
    Complete([done, r = read] { done(r); });
  }
  void Save(std::string token, SaveDone done) override {
    calls.push_back("save:" + token);
    Complete([done, s = saved] { done(s); });
  }
  void Remove(Done done) override {
    calls.push_back("remove");
    Complete([done, r = removed] { done(r); });
  }

  TokenRead read{StoreStatus::Ok(), std::nullopt};
  TokenSaved saved{StoreStatus::Ok(), true};
  StoreStatus removed = StoreStatus::Ok();
  Mode mode = Mode::kAnswer;
  std::vector<std::string> calls;
  std::vector<std::function<void()>> held;

 private:
  void Complete(std::function<void()> completion) {
    if (mode == Mode::kAnswer) completion();
    if (mode == Mode::kHold) held.push_back(std::move(completion));
  }
};

// Every answer the dispatcher gave, in order.
struct Replies {
  std::vector<std::string> all;
  TokenReplySink Sink() {
    return [this](std::string json) { all.push_back(std::move(json)); };
  }
};

TEST(TokenDispatch, AnswersEachMessageFromTheStoreWithItsId) {
  struct Case {
    const char* name;
    std::string message;
    std::function<void(ScriptedStore&)> setup;
    std::string reply;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"read, nothing saved",
       R"({"id":1,"op":"read"})",
       nullptr,
       R"({"id":1,"ok":true,"token":null})",
       {"read"}},
      {"read, a token",
       R"({"id":2,"op":"read"})",
       [](ScriptedStore& s) { s.read.token = "t\xC3\xA9"; },
       "{\"id\":2,\"ok\":true,\"token\":\"t\xC3\xA9\"}",
       {"read"}},
      // A store that could not be read is never "nothing saved".
      {"read fails",
       R"({"id":3,"op":"read"})",
       [](ScriptedStore& s) {
         s.read = {StoreStatus::Error("the keyring refused"), std::nullopt};
       },
       R"({"id":3,"ok":false,"error":"the keyring refused"})",
       {"read"}},
      {"read gives bytes that are not text",
       R"({"id":4,"op":"read"})",
       [](ScriptedStore& s) { s.read.token = "a\xED\xA0\x80"; },
       R"({"id":4,"ok":false,"error":"tokenStore: the saved session is not well-formed text"})",
       {"read"}},
      {"save, kept by the system",
       R"({"id":5,"op":"save","token":"tok"})",
       nullptr,
       R"({"id":5,"ok":true,"persisted":true})",
       {"save:tok"}},
      {"save, kept for this run only",
       R"({"id":6,"op":"save","token":"tok"})",
       [](ScriptedStore& s) { s.saved.persisted = false; },
       R"({"id":6,"ok":true,"persisted":false})",
       {"save:tok"}},
      {"save fails",
       R"({"id":7,"op":"save","token":"tok"})",
       [](ScriptedStore& s) {
         s.saved = {StoreStatus::Error("disk full"), false};
       },
       R"({"id":7,"ok":false,"error":"disk full"})",
       {"save:tok"}},
      {"remove",
       R"({"id":8,"op":"remove"})",
       nullptr,
       R"({"id":8,"ok":true})",
       {"remove"}},
      {"remove fails",
       R"({"id":9,"op":"remove"})",
       [](ScriptedStore& s) { s.removed = StoreStatus::Error("locked"); },
       R"({"id":9,"ok":false,"error":"locked"})",
       {"remove"}},
      {"a lone surrogate in the token",
       R"({"id":10,"op":"save","token":"\ud800"})",
       nullptr,
       R"({"id":10,"ok":false,"error":"tokenStore: the token is not well-formed text"})",
       {}},
      {"an unknown op",
       R"({"id":11,"op":"drop"})",
       nullptr,
       R"({"id":11,"ok":false,"error":"tokenStore: expected op \"read\", \"save\", \"remove\" or \"link\""})",
       {}},
      {"no id",
       R"({"op":"read"})",
       nullptr,
       R"({"id":null,"ok":false,"error":"tokenStore: the message has no whole-number id"})",
       {}},
      {"not JSON",
       "read",
       nullptr,
       R"({"id":null,"ok":false,"error":"tokenStore: the message is not a JSON object"})",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedStore store;
    if (c.setup) c.setup(store);
    Replies replies;
    DispatchTokenMessage(store, true, c.message, replies.Sink());
    EXPECT_EQ(replies.all, std::vector<std::string>{c.reply});
    EXPECT_EQ(store.calls, c.calls);
  }
}

TEST(TokenDispatch, AnotherPageIsRefusedWithoutTouchingTheStore) {
  for (const char* message :
       {R"({"id":1,"op":"read"})", R"({"id":1,"op":"save","token":"t"})",
        R"({"id":1,"op":"remove"})", R"({"id":1,"op":"link"})"}) {
    ScriptedStore store;
    PendingLink link;
    link.Offer("monero:kept");
    Replies replies;
    DispatchTokenMessage(store, &link, false, message, replies.Sink());
    EXPECT_EQ(
        replies.all,
        std::vector<std::string>{
            R"({"id":1,"ok":false,"error":"tokenStore: refused for this page"})"});
    EXPECT_TRUE(store.calls.empty()) << message;
    EXPECT_EQ(link.Take(), "monero:kept") << "the link still waits";
  }
}

TEST(TokenDispatch, TheLinkOpTakesTheWaitingLinkOnce) {
  ScriptedStore store;
  PendingLink link;
  Replies replies;
  const char* kAsk = R"({"id":3,"op":"link"})";
  DispatchTokenMessage(store, &link, true, kAsk, replies.Sink());
  link.Offer("monero:4Addr?tx_amount=1.5&tx_description=caf\xC3\xA9");
  DispatchTokenMessage(store, &link, true, kAsk, replies.Sink());
  DispatchTokenMessage(store, &link, true, kAsk, replies.Sink());
  // Without a link source (the store-only dispatcher) none is ever waiting.
  DispatchTokenMessage(store, true, kAsk, replies.Sink());
  EXPECT_EQ(replies.all,
            (std::vector<std::string>{
                R"({"id":3,"ok":true,"link":null})",
                "{\"id\":3,\"ok\":true,\"link\":\"monero:4Addr?tx_amount=1.5&"
                "tx_description=caf\xC3\xA9\"}",
                R"({"id":3,"ok":true,"link":null})",
                R"({"id":3,"ok":true,"link":null})"}));
  EXPECT_TRUE(store.calls.empty()) << "the keyring is never asked";
}

TEST(TokenDispatch, AnswersOnceWhenTheStoreCompletesLater) {
  ScriptedStore store;
  store.mode = ScriptedStore::Mode::kHold;
  Replies replies;
  DispatchTokenMessage(store, true, R"({"id":4,"op":"read"})", replies.Sink());
  DispatchTokenMessage(store, true, R"({"id":5,"op":"save","token":"x"})",
                       replies.Sink());
  EXPECT_TRUE(replies.all.empty());
  ASSERT_EQ(store.held.size(), 2u);
  store.held[1]();
  store.held[0]();
  store.held[0]();  // a store that answers twice is heard once
  EXPECT_EQ(replies.all,
            (std::vector<std::string>{R"({"id":5,"ok":true,"persisted":true})",
                                      R"({"id":4,"ok":true,"token":null})"}));
}

TEST(TokenDispatch, AStoreThatNeverAnswersStillSettlesTheCall) {
  ScriptedStore store;
  store.mode = ScriptedStore::Mode::kDrop;
  Replies replies;
  DispatchTokenMessage(store, true, R"({"id":12,"op":"remove"})",
                       replies.Sink());
  EXPECT_EQ(
      replies.all,
      std::vector<std::string>{
          R"({"id":12,"ok":false,"error":"tokenStore: the host gave no answer"})"});
}

TEST(TokenDispatch, ASinkThatThrowsDoesNotEscape) {
  ScriptedStore store;
  int calls = 0;
  DispatchTokenMessage(store, true, R"({"id":1,"op":"read"})",
                       [&calls](std::string) {
                         ++calls;
                         throw std::runtime_error("the view is gone");
                       });
  EXPECT_EQ(calls, 1);
}

TEST(TokenDispatch, RoundTripThroughTheMemoryStore) {
  MemoryTokenStore store;
  Replies replies;
  for (const char* message :
       {R"({"id":1,"op":"save","token":"s\u00e9ssion"})",
        R"({"id":2,"op":"read"})", R"({"id":3,"op":"remove"})",
        R"({"id":4,"op":"read"})"}) {
    DispatchTokenMessage(store, true, message, replies.Sink());
  }
  EXPECT_EQ(
      replies.all,
      (std::vector<std::string>{
          R"({"id":1,"ok":true,"persisted":false})",
          "{\"id\":2,\"ok\":true,\"token\":\"s\xC3\xA9ssion\"}",
          R"({"id":3,"ok":true})", R"({"id":4,"ok":true,"token":null})"}));
}

}  // namespace
}  // namespace kestran
