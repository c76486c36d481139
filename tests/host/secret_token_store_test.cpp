// The Linux token store against a real secret service (KeyringTokenStore.*,
// run inside a private D-Bus session with an unlocked gnome-keyring-daemon)
// and without any (NoSecretService.*, run with an unreachable bus). The
// scripts beside this file set those environments up; see CMakeLists.txt.
#include "platform/linux/secret_token_store.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestran {
namespace {

// Runs the GLib main loop until the store's completion has run.
class Waiter {
 public:
  Waiter() : loop_(g_main_loop_new(nullptr, FALSE)) {}
  ~Waiter() { g_main_loop_unref(loop_); }

  TokenRead Read(TokenStore& store) {
    std::optional<TokenRead> result;
    store.Read([&](TokenRead read) {
      result = read;
      Quit();
    });
    Wait(result.has_value());
    return result.value_or(TokenRead{StoreStatus::Error("no answer"), {}});
  }
  StoreStatus Save(TokenStore& store, const std::string& token) {
    std::optional<StoreStatus> result;
    store.Save(token, [&](StoreStatus status) {
      result = status;
      Quit();
    });
    Wait(result.has_value());
    return result.value_or(StoreStatus::Error("no answer"));
  }
  StoreStatus Remove(TokenStore& store) {
    std::optional<StoreStatus> result;
    store.Remove([&](StoreStatus status) {
      result = status;
      Quit();
    });
    Wait(result.has_value());
    return result.value_or(StoreStatus::Error("no answer"));
  }

 private:
  void Quit() {
    done_ = true;
    g_main_loop_quit(loop_);
  }
  void Wait(bool already_done) {
    if (already_done) return;  // completed before the call returned
    done_ = false;
    // A hung secret service must fail the test, not hang it.
    const guint timeout = g_timeout_add_seconds(
        20,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    g_main_loop_run(loop_);
    if (done_) g_source_remove(timeout);
  }
  GMainLoop* loop_;
  bool done_ = false;
};

// What a read must give after each step; a fresh store object reads too, so
// a value that only lived in one object's memory shows up as a failure.
struct Step {
  const char* name;
  enum Op { kSave, kRemove } op;
  const char* token;
  std::optional<std::string> expected;
};

const Step kSteps[] = {
    {"remove when empty", Step::kRemove, nullptr, std::nullopt},
    {"save", Step::kSave, "first-token", "first-token"},
    {"overwrite", Step::kSave,
     "second.tok\xC3\xA9n/+=", "second.tok\xC3\xA9n/+="},
    {"remove", Step::kRemove, nullptr, std::nullopt},
    {"remove again", Step::kRemove, nullptr, std::nullopt},
    {"save after remove", Step::kSave, "third", "third"},
    {"final remove", Step::kRemove, nullptr, std::nullopt},
};

TEST(KeyringTokenStore, KeepsOneEntryAcrossStoreObjects) {
  SecretTokenStore store;
  Waiter waiter;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    const StoreStatus status = step.op == Step::kSave
                                   ? waiter.Save(store, step.token)
                                   : waiter.Remove(store);
    ASSERT_TRUE(status.ok()) << status.message();
    const TokenRead read = waiter.Read(store);
    ASSERT_TRUE(read.status.ok()) << read.status.message();
    EXPECT_EQ(read.token, step.expected);
    SecretTokenStore other;
    EXPECT_EQ(waiter.Read(other).token, step.expected);
  }
  EXPECT_FALSE(store.in_memory());
}

TEST(NoSecretService, FallsBackToMemoryAndSaysSoOnce) {
  testing::internal::CaptureStderr();
  SecretTokenStore store;
  Waiter waiter;
  const TokenRead empty = waiter.Read(store);
  EXPECT_TRUE(empty.status.ok()) << empty.status.message();
  EXPECT_EQ(empty.token, std::nullopt);
  EXPECT_TRUE(store.in_memory());
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    const StoreStatus status = step.op == Step::kSave
                                   ? waiter.Save(store, step.token)
                                   : waiter.Remove(store);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(waiter.Read(store).token, step.expected);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string notice = "no secret service is reachable";
  const size_t first = err.find(notice);
  EXPECT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(notice, first + 1), std::string::npos) << err;
  for (const Step& step : kSteps) {
    if (step.token != nullptr) {
      EXPECT_EQ(err.find(step.token), std::string::npos) << "token on stderr";
    }
  }
}

}  // namespace
}  // namespace kestran
