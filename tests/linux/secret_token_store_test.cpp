// The Linux token store against a real secret service (KeyringTokenStore.*,
// run inside a private D-Bus session with an unlocked gnome-keyring-daemon)
// and without any (NoSecretService.*, run with an unreachable bus). The
// scripts beside this file set those environments up; see CMakeLists.txt.
#include "platform/linux/secret_token_store.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <optional>
#include <string>
#include <vector>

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
  TokenSaved Save(TokenStore& store, const std::string& token) {
    std::optional<TokenSaved> result;
    store.Save(token, [&](TokenSaved saved) {
      result = saved;
      Quit();
    });
    Wait(result.has_value());
    return result.value_or(TokenSaved{StoreStatus::Error("no answer"), false});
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
    StoreStatus status = StoreStatus::Ok();
    if (step.op == Step::kSave) {
      const TokenSaved saved = waiter.Save(store, step.token);
      status = saved.status;
      EXPECT_TRUE(saved.persisted) << "kept in the keyring";
    } else {
      status = waiter.Remove(store);
    }
    ASSERT_TRUE(status.ok()) << status.message();
    const TokenRead read = waiter.Read(store);
    ASSERT_TRUE(read.status.ok()) << read.status.message();
    EXPECT_EQ(read.token, step.expected);
    SecretTokenStore other;
    EXPECT_EQ(waiter.Read(other).token, step.expected);
  }
  EXPECT_FALSE(store.in_memory());
}

// The page's start-up with an expired token: several answers remove the token
// at once, then a new session saves one, all without waiting. Every call must
// be answered exactly once and in order, the keyring must stay in use, and
// the last save must be what the keyring keeps.
TEST(KeyringTokenStore, OverlappingCallsKeepTheKeyring) {
  testing::internal::CaptureStderr();
  SecretTokenStore store;
  Waiter waiter;
  ASSERT_TRUE(waiter.Save(store, "expired").status.ok());

  struct Burst {
    enum Op { kSave, kRemove, kRead } op;
    const char* token;  // saved, or expected from a read (null: none)
  };
  const Burst kBurst[] = {
      {Burst::kRemove, nullptr}, {Burst::kRemove, nullptr},
      {Burst::kRemove, nullptr}, {Burst::kRemove, nullptr},
      {Burst::kRead, nullptr},   {Burst::kSave, "fresh-1"},
      {Burst::kRemove, nullptr}, {Burst::kSave, "fresh-2"},
      {Burst::kRead, "fresh-2"}, {Burst::kSave, "fresh-3"},
      {Burst::kRemove, nullptr}, {Burst::kRemove, nullptr},
      {Burst::kSave, "fresh-4"}, {Burst::kRead, "fresh-4"},
  };
  constexpr size_t kCount = sizeof(kBurst) / sizeof(kBurst[0]);
  std::vector<int> answers(kCount, 0);
  std::vector<size_t> order;
  std::vector<std::string> failures;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto answered = [&](size_t i, const StoreStatus& status) {
    ++answers[i];
    order.push_back(i);
    if (!status.ok()) failures.push_back(status.message());
    if (order.size() == kCount) g_main_loop_quit(loop);
  };
  for (size_t i = 0; i < kCount; ++i) {
    switch (kBurst[i].op) {
      case Burst::kSave:
        store.Save(kBurst[i].token, [&, i](TokenSaved saved) {
          if (!saved.persisted) failures.push_back("save not persisted");
          answered(i, saved.status);
        });
        break;
      case Burst::kRemove:
        store.Remove([&, i](StoreStatus status) { answered(i, status); });
        break;
      case Burst::kRead:
        store.Read([&, i](TokenRead read) {
          const std::optional<std::string> expected =
              kBurst[i].token ? std::optional<std::string>(kBurst[i].token)
                              : std::nullopt;
          if (read.token != expected) {
            failures.push_back("read " + std::to_string(i) + " gave " +
                               read.token.value_or("nothing"));
          }
          answered(i, read.status);
        });
        break;
    }
  }
  const guint timeout = g_timeout_add_seconds(
      30,
      [](gpointer l) {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  if (order.size() < kCount) g_main_loop_run(loop);
  g_source_remove(timeout);
  // Answers that come twice would arrive later still.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_main_loop_unref(loop);

  EXPECT_EQ(answers, std::vector<int>(kCount, 1));
  std::vector<size_t> in_order(kCount);
  for (size_t i = 0; i < kCount; ++i) in_order[i] = i;
  EXPECT_EQ(order, in_order);
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_FALSE(store.in_memory());
  SecretTokenStore other;
  EXPECT_EQ(waiter.Read(other).token, "fresh-4");
  ASSERT_TRUE(waiter.Remove(other).ok());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
  EXPECT_EQ(err.find("no secret service"), std::string::npos) << err;
}

// A keyring that stays locked (its unlock prompt cannot be shown here, as
// when the user dismisses it) is a read failure, never "nothing saved". The
// keyring stays locked until this session's daemon ends.
TEST(KeyringTokenStore, ALockedKeyringIsAReadFailure) {
  SecretTokenStore store;
  Waiter waiter;
  ASSERT_TRUE(waiter.Save(store, "behind-the-lock").status.ok());
  GError* error = nullptr;
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_NE(service, nullptr) << error->message;
  GList* collections = secret_service_get_collections(service);
  const gint locked_count =
      secret_service_lock_sync(service, collections, nullptr, nullptr, &error);
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);
  ASSERT_GT(locked_count, 0) << (error ? error->message : "nothing locked");

  for (int attempt = 0; attempt < 2; ++attempt) {
    const TokenRead read = waiter.Read(store);
    EXPECT_FALSE(read.status.ok());
    EXPECT_NE(read.status.message().find("could not read the session"),
              std::string::npos)
        << read.status.message();
    EXPECT_FALSE(read.token);
  }
  EXPECT_FALSE(store.in_memory()) << "a locked keyring is still the keyring";
}

// Only a bus that cannot be reached, or a bus on which nobody provides the
// secret service, sends the token to memory; an error that the service
// itself returns (as overlapping removals of one entry give) does not.
TEST(SecretServiceErrors, OnlyAnUnreachableServiceMeansMemory) {
  struct Case {
    GQuark domain;
    int code;
    bool unreachable;
  };
  const Case kCases[] = {
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, true},  // no socket at the address
      {G_IO_ERROR, G_IO_ERROR_FAILED, true},     // no address, no autolaunch
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true},
      {G_IO_ERROR, G_IO_ERROR_CLOSED, true},
      {G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT, true},
      {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, true},
      {G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, true},
      {G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED, true},
      {G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND, true},
      {G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED, true},
      {G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE, false},
      {G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, false},
      {G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, false},
      {G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, false},
      {G_DBUS_ERROR, G_DBUS_ERROR_FAILED, false},
      {G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, false},
      {G_IO_ERROR, G_IO_ERROR_DBUS_ERROR, false},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, false},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, false},
  };
  for (const Case& c : kCases) {
    GError* error = g_error_new_literal(c.domain, c.code, "test");
    EXPECT_EQ(SecretTokenStore::ServiceUnreachable(error), c.unreachable)
        << g_quark_to_string(c.domain) << " " << c.code;
    g_error_free(error);
  }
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
    StoreStatus status = StoreStatus::Ok();
    if (step.op == Step::kSave) {
      const TokenSaved saved = waiter.Save(store, step.token);
      status = saved.status;
      // The page must learn that this session ends with the run.
      EXPECT_FALSE(saved.persisted);
    } else {
      status = waiter.Remove(store);
    }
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
