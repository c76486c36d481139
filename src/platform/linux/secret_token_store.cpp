#include "platform/linux/secret_token_store.h"

#include <libsecret/secret.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "host/identity.h"

namespace kestran {
namespace {

// The token's entry is found by this schema and attribute alone; the secret
// service keeps one collection per user, so this is one entry per user.
const SecretSchema* TokenSchema() {
  static const SecretSchema* const schema =
      secret_schema_new(KESTRAN_IDENTIFIER ".Token", SECRET_SCHEMA_NONE,
                        "account", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return schema;
}
constexpr char kAccountAttribute[] = "account";
constexpr char kAccount[] = "session";
constexpr char kLabel[] = "Kestran wallet session";

// What the page is told; GLib's text may name bus addresses, never the token.
StoreStatus ErrorStatus(const char* action, const GError* error) {
  return StoreStatus::Error(std::string("could not ") + action +
                            " the session in the keyring: " + error->message);
}

}  // namespace

bool SecretTokenStore::ServiceUnreachable(const GError* error) {
  // Starting a bus for the session (autolaunch) failed.
  if (error->domain == G_SPAWN_ERROR) return true;
  // The bus itself could not be reached: no address, no socket, refused,
  // closed. A remote error with a name GLib does not know (G_IO_ERROR_
  // DBUS_ERROR) came from a service that answered; a cancelled or timed-out
  // call says nothing about whether the service exists.
  if (error->domain == G_IO_ERROR) {
    return error->code != G_IO_ERROR_CANCELLED &&
           error->code != G_IO_ERROR_DBUS_ERROR &&
           error->code != G_IO_ERROR_TIMED_OUT;
  }
  if (error->domain != G_DBUS_ERROR) return false;
  // Only the bus's own answers that nobody provides the service, or that the
  // bus is gone. Errors of the service's objects (no such object, interface
  // or method, access denied, ...) mean that the service is there.
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_BAD_ADDRESS:
    case G_DBUS_ERROR_FILE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
    case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_SPAWN_NO_MEMORY:
      return true;
    default:
      return false;
  }
}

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
  queue_.push_back(Call{Call::kRead, std::move(done), nullptr, nullptr, {}});
  Pump();
}

void SecretTokenStore::Save(std::string token, SaveDone done) {
  queue_.push_back(
      Call{Call::kSave, nullptr, std::move(done), nullptr, std::move(token)});
  Pump();
}

void SecretTokenStore::Remove(Done done) {
  queue_.push_back(Call{Call::kRemove, nullptr, nullptr, std::move(done), {}});
  Pump();
}

void SecretTokenStore::Pump() {
  // A completion that makes a new call lands here again; the loop below
  // picks that call up in its turn.
  if (pumping_) return;
  pumping_ = true;
  while (!busy_ && !queue_.empty()) {
    busy_ = true;
    if (in_memory_) {
      Finish(nullptr, nullptr);  // the memory store answers at once
    } else {
      Start(queue_.front());
    }
  }
  pumping_ = false;
}

void SecretTokenStore::Start(Call& call) {
  switch (call.kind) {
    case Call::kRead: {
      // A search rather than secret_password_lookup: the lookup answers a
      // dismissed or refused unlock prompt as "nothing saved", while the
      // search shows the entry that stayed locked, which is a read failure.
      GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
      g_hash_table_insert(attributes, const_cast<char*>(kAccountAttribute),
                          const_cast<char*>(kAccount));
      secret_service_search(
          nullptr, TokenSchema(), attributes,
          static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK |
                                         SECRET_SEARCH_LOAD_SECRETS),
          nullptr, OnReadDone, this);
      g_hash_table_unref(attributes);
      break;
    }
    case Call::kSave:
      secret_password_store(TokenSchema(), SECRET_COLLECTION_DEFAULT, kLabel,
                            call.token.c_str(), nullptr, OnSaveDone, this,
                            kAccountAttribute, kAccount, nullptr);
      break;
    case Call::kRemove:
      secret_password_clear(TokenSchema(), nullptr, OnRemoveDone, this,
                            kAccountAttribute, kAccount, nullptr);
      break;
  }
}

// Answers the outstanding call: from the memory store once the service is
// known to be unreachable, otherwise with the service's result. Runs from
// GLib's main loop, so nothing may throw out of it.
void SecretTokenStore::Finish(const GError* error, const std::string* secret) {
  Call call = std::move(queue_.front());
  queue_.pop_front();
  busy_ = false;
  try {
    if (in_memory_ || (error != nullptr && FallBackOn(error))) {
      switch (call.kind) {
        case Call::kRead:
          memory_.Read(std::move(call.read_done));
          break;
        case Call::kSave:
          // Answers persisted = false: the token ends with this run.
          memory_.Save(std::move(call.token), std::move(call.save_done));
          break;
        case Call::kRemove:
          memory_.Remove(std::move(call.done));
          break;
      }
    } else if (call.kind == Call::kRead) {
      if (error != nullptr) {
        call.read_done(TokenRead{ErrorStatus("read", error), std::nullopt});
      } else if (secret == nullptr) {
        call.read_done(TokenRead{StoreStatus::Ok(), std::nullopt});
      } else {
        call.read_done(TokenRead{StoreStatus::Ok(), *secret});
      }
    } else if (call.kind == Call::kSave) {
      call.save_done(error != nullptr
                         ? TokenSaved{ErrorStatus("save", error), false}
                         : TokenSaved{StoreStatus::Ok(), true});
    } else {
      call.done(error != nullptr ? ErrorStatus("remove", error)
                                 : StoreStatus::Ok());
    }
  } catch (...) {
    // A callback that throws loses only its own answer.
  }
  Pump();
}

void SecretTokenStore::OnReadDone(GObject*, GAsyncResult* result,
                                  gpointer data) {
  GError* error = nullptr;
  GList* items = secret_service_search_finish(nullptr, result, &error);
  // The first entry whose secret could be loaded; an entry that is still
  // locked after the unlock attempt is a failure, not "nothing saved".
  SecretValue* value = nullptr;
  bool locked = false;
  for (GList* at = items; at != nullptr && value == nullptr; at = at->next) {
    auto* item = static_cast<SecretItem*>(at->data);
    value = secret_item_get_secret(item);
    if (value == nullptr && secret_item_get_locked(item)) locked = true;
  }
  if (error == nullptr && value == nullptr && locked) {
    error = g_error_new_literal(SECRET_ERROR, SECRET_ERROR_IS_LOCKED,
                                "the keyring stayed locked");
  }
  std::string secret;
  if (value != nullptr) {
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    secret.assign(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  }
  static_cast<SecretTokenStore*>(data)->Finish(
      error, value != nullptr ? &secret : nullptr);
  // SecretValue keeps the secret in memory that is wiped when freed.
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
  if (value != nullptr) secret_value_unref(value);
  g_list_free_full(items, g_object_unref);
  if (error != nullptr) g_error_free(error);
}

void SecretTokenStore::OnSaveDone(GObject*, GAsyncResult* result,
                                  gpointer data) {
  GError* error = nullptr;
  secret_password_store_finish(result, &error);
  static_cast<SecretTokenStore*>(data)->Finish(error, nullptr);
  if (error != nullptr) g_error_free(error);
}

void SecretTokenStore::OnRemoveDone(GObject*, GAsyncResult* result,
                                    gpointer data) {
  GError* error = nullptr;
  // FALSE without an error only means that nothing was saved: a success.
  secret_password_clear_finish(result, &error);
  static_cast<SecretTokenStore*>(data)->Finish(error, nullptr);
  if (error != nullptr) g_error_free(error);
}

}  // namespace kestran
