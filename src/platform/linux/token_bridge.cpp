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

// The one reply to one message. It is sent once, from whichever completion
// comes first; should every holder let go of it unanswered (a store that
// never calls back, a failure in between), it answers with an error then, so
// the page's promise always settles. It keeps the reply and the script
// context alive until it has answered.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    Error("tokenStore: the host gave no answer");
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void Text(const std::optional<std::string>& text) {
    if (sent_) return;
    Value(text ? jsc_value_new_string_from_bytes(context_, Bytes(*text))
               : jsc_value_new_null(context_));
  }
  void Undefined() {
    if (sent_) return;
    Value(jsc_value_new_undefined(context_));
  }
  void Error(const std::string& message) {
    if (sent_) return;
    sent_ = true;
    webkit_script_message_reply_return_error_message(reply_, message.c_str());
  }

 private:
  void Value(JSCValue* value) {
    sent_ = true;
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }
  // Bytes so that the token is handed over whole, whatever it contains.
  static GBytes* Bytes(const std::string& text) {
    return g_bytes_new_take(g_memdup2(text.data(), text.size()), text.size());
  }
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool sent_ = false;
};

// True when the script string `text` is well-formed UTF-16 (no lone
// surrogate). Converting such a string to UTF-8 silently drops everything
// from the lone surrogate on, so a token with one would be kept shortened.
// The check runs in the host's own copy of the message, out of the page's
// reach.
bool IsWellFormed(JSCValue* text) {
  JSCContext* context = jsc_value_get_context(text);
  JSCValue* check =
      jsc_context_evaluate(context, "(s) => s.isWellFormed()", -1);
  JSCValue* result =
      jsc_value_function_call(check, JSC_TYPE_VALUE, text, G_TYPE_NONE);
  const bool well_formed =
      jsc_value_is_boolean(result) && jsc_value_to_boolean(result);
  g_object_unref(result);
  g_object_unref(check);
  return well_formed;
}

// The string property `name` of `message`, or nothing when it is absent, not
// text, or not well-formed text.
std::optional<std::string> StringProperty(JSCValue* message, const char* name) {
  JSCValue* property = jsc_value_object_get_property(message, name);
  std::optional<std::string> text;
  if (jsc_value_is_string(property) && IsWellFormed(property)) {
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
      return reply->Error(
          "tokenStore: save needs a token of well-formed text without NUL");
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
  std::shared_ptr<PendingReply> pending;
  try {
    pending =
        std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    Dispatch(*static_cast<const Bridge*>(data), message, pending);
  } catch (...) {
    // Only allocation can fail here. Once the pending reply exists, it
    // answers when its last holder lets go of it.
    if (!pending) {
      webkit_script_message_reply_return_error_message(
          reply, "tokenStore: the host could not take the message");
    }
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
