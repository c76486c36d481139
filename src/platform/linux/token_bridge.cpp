#include "platform/linux/token_bridge.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/linux/private_origin.h"

namespace kestran {
namespace {

constexpr char kHandlerName[] = "tokenStore";

struct Bridge {
  WebKitWebView* view;
  TokenStore* store;
};

// A reply that is sent once, from whichever completion comes; it keeps the
// reply and the script context alive until then.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void Value(JSCValue* value) {
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }
  void Text(const std::optional<std::string>& text) {
    Value(text ? jsc_value_new_string_from_bytes(context_, Bytes(*text))
               : jsc_value_new_null(context_));
  }
  void Undefined() { Value(jsc_value_new_undefined(context_)); }
  void Error(const std::string& message) {
    webkit_script_message_reply_return_error_message(reply_, message.c_str());
  }

 private:
  // Bytes so that the token is handed over whole, whatever it contains.
  static GBytes* Bytes(const std::string& text) {
    return g_bytes_new_take(g_memdup2(text.data(), text.size()), text.size());
  }
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// The string property `name` of `message`, or nothing when absent or not text.
std::optional<std::string> StringProperty(JSCValue* message, const char* name) {
  JSCValue* property = jsc_value_object_get_property(message, name);
  std::optional<std::string> text;
  if (jsc_value_is_string(property)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(property);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    text.emplace(data ? data : "", size);
    g_bytes_unref(bytes);
  }
  g_object_unref(property);
  return text;
}

void Dispatch(const Bridge& bridge, JSCValue* message,
              std::shared_ptr<PendingReply> reply) {
  const char* uri = webkit_web_view_get_uri(bridge.view);
  if (uri == nullptr || !IsUnderPrivateOrigin(uri)) {
    return reply->Error("tokenStore: refused for this page");
  }
  const std::optional<std::string> op =
      jsc_value_is_object(message) && !jsc_value_is_array(message)
          ? StringProperty(message, "op")
          : std::nullopt;
  if (op == "read") {
    bridge.store->Read([reply](TokenRead read) {
      if (!read.status.ok()) return reply->Error(read.status.message());
      reply->Text(read.token);
    });
  } else if (op == "save") {
    std::optional<std::string> token = StringProperty(message, "token");
    // The secret service stores C strings; a NUL would cut the token short.
    if (!token || token->find('\0') != std::string::npos) {
      return reply->Error("tokenStore: save needs a text token");
    }
    bridge.store->Save(std::move(*token), [reply](StoreStatus status) {
      if (!status.ok()) return reply->Error(status.message());
      reply->Undefined();
    });
  } else if (op == "remove") {
    bridge.store->Remove([reply](StoreStatus status) {
      if (!status.ok()) return reply->Error(status.message());
      reply->Undefined();
    });
  } else {
    reply->Error(
        "tokenStore: expected {op: \"read\"}, {op: \"save\", token} or "
        "{op: \"remove\"}");
  }
}

gboolean OnMessage(WebKitUserContentManager*, JSCValue* message,
                   WebKitScriptMessageReply* reply, gpointer data) {
  try {
    auto pending =
        std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    Dispatch(*static_cast<const Bridge*>(data), message, std::move(pending));
  } catch (...) {
    // Only allocation can fail here; the page's promise then stays pending
    // rather than the host going down.
  }
  return TRUE;  // the reply is ours, sent now or when the store answers
}

}  // namespace

void InstallTokenBridge(WebKitUserContentManager* manager, WebKitWebView* view,
                        TokenStore& store) {
  auto* bridge = new Bridge{view, &store};
  g_signal_connect_data(
      manager,
      (std::string("script-message-with-reply-received::") + kHandlerName)
          .c_str(),
      G_CALLBACK(OnMessage), bridge,
      [](gpointer data, GClosure*) { delete static_cast<Bridge*>(data); },
      G_CONNECT_DEFAULT);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kHandlerName, nullptr);
}

}  // namespace kestran
