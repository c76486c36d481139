#include "platform/linux/secret_token_store.h"

#include <libsecret/secret.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

namespace kestran {
namespace {

// The token's entry is found by this schema and attribute alone; the secret
// service keeps one collection per user, so this is one entry per user.
const SecretSchema* TokenSchema() {
  static const SecretSchema* const schema =
      secret_schema_new("app.kestran.wallet.Token", SECRET_SCHEMA_NONE,
                        "account", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return schema;
}
constexpr char kAccountAttribute[] = "account";
constexpr char kAccount[] = "session";
constexpr char kLabel[] = "Kestran wallet session";

bool ServiceUnreachable(const GError* error) {
  if (error->domain == G_DBUS_ERROR || error->domain == G_SPAWN_ERROR) {
    return true;
  }
  return error->domain == G_IO_ERROR && error->code != G_IO_ERROR_CANCELLED;
}

// What the page is told; GLib's text may name bus addresses, never the token.
StoreStatus ErrorStatus(const char* action, const GError* error) {
  return StoreStatus::Error(std::string("could not ") + action +
                            " the session in the keyring: " + error->message);
}

}  // namespace

// One outstanding call: what to run when libsecret answers.
struct SecretTokenStore::Call {
  SecretTokenStore* store;
  ReadDone read_done;
  Done done;
  std::string token;  // for a save that falls back to memory
};

bool SecretTokenStore::FallBackOn(const GError* error) {
  if (in_memory_ || !ServiceUnreachable(error)) return in_memory_;
  in_memory_ = true;
  std::fprintf(stderr,
               "kestran: no secret service is reachable (%s); the wallet "
               "session is kept in memory until the program ends. Is the "
               "secret service (e.g. GNOME Keyring) running?\n",
               error->message);
  return true;
}

void SecretTokenStore::Read(ReadDone done) {
  if (in_memory_) return memory_.Read(std::move(done));
  auto* call = new Call{this, std::move(done), nullptr, {}};
  secret_password_lookup(TokenSchema(), nullptr, OnReadDone, call,
                         kAccountAttribute, kAccount, nullptr);
}

void SecretTokenStore::Save(std::string token, Done done) {
  if (in_memory_) return memory_.Save(std::move(token), std::move(done));
  auto* call = new Call{this, nullptr, std::move(done), token};
  secret_password_store(TokenSchema(), SECRET_COLLECTION_DEFAULT, kLabel,
                        token.c_str(), nullptr, OnSaveDone, call,
                        kAccountAttribute, kAccount, nullptr);
}

void SecretTokenStore::Remove(Done done) {
  if (in_memory_) return memory_.Remove(std::move(done));
  auto* call = new Call{this, nullptr, std::move(done), {}};
  secret_password_clear(TokenSchema(), nullptr, OnRemoveDone, call,
                        kAccountAttribute, kAccount, nullptr);
}

// The three completions run from GLib's main loop: nothing may throw out of
// them, so each one catches what a user callback might throw.

void SecretTokenStore::OnReadDone(GObject*, GAsyncResult* result,
                                  gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_finish(result, &error);
  try {
    if (error != nullptr && call->store->FallBackOn(error)) {
      call->store->memory_.Read(std::move(call->read_done));
    } else if (error != nullptr) {
      call->read_done(TokenRead{ErrorStatus("read", error), std::nullopt});
    } else if (secret == nullptr) {
      call->read_done(TokenRead{StoreStatus::Ok(), std::nullopt});
    } else {
      call->read_done(TokenRead{StoreStatus::Ok(), std::string(secret)});
    }
  } catch (...) {
  }
  if (secret != nullptr) secret_password_free(secret);  // wipes it
  if (error != nullptr) g_error_free(error);
}

void SecretTokenStore::OnSaveDone(GObject*, GAsyncResult* result,
                                  gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  secret_password_store_finish(result, &error);
  try {
    if (error != nullptr && call->store->FallBackOn(error)) {
      call->store->memory_.Save(std::move(call->token), std::move(call->done));
    } else if (error != nullptr) {
      call->done(ErrorStatus("save", error));
    } else {
      call->done(StoreStatus::Ok());
    }
  } catch (...) {
  }
  if (error != nullptr) g_error_free(error);
}

void SecretTokenStore::OnRemoveDone(GObject*, GAsyncResult* result,
                                    gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  // FALSE without an error only means that nothing was saved: a success.
  secret_password_clear_finish(result, &error);
  try {
    if (error != nullptr && call->store->FallBackOn(error)) {
      call->store->memory_.Remove(std::move(call->done));
    } else if (error != nullptr) {
      call->done(ErrorStatus("remove", error));
    } else {
      call->done(StoreStatus::Ok());
    }
  } catch (...) {
  }
  if (error != nullptr) g_error_free(error);
}

}  // namespace kestran
