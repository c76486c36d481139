#include "platform/linux_web_view/token_bridge.h"

#include <memory>
#include <string>

#include "core/origin_rule.h"
#include "host/token_dispatch.h"
#include "platform/linux_web_view/private_origin.h"

namespace kestran {
namespace {

constexpr char kHandlerName[] = "tokenStore";

struct Bridge {
  WebKitWebView* view;
  TokenStore* store;
  PendingLink* link;
};

// Where one answer goes: WebKit's reply handle and the script context the
// answer is made in, both kept alive until the store has answered.
class ReplyTarget {
 public:
  ReplyTarget(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ReplyTarget() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  ReplyTarget(const ReplyTarget&) = delete;
  ReplyTarget& operator=(const ReplyTarget&) = delete;

  // The answer object, parsed by the engine from the dispatcher's JSON.
  void Send(const std::string& json) {
    JSCValue* value = jsc_value_new_from_json(context_, json.c_str());
    if (value == nullptr) {
      jsc_context_clear_exception(context_);
      webkit_script_message_reply_return_error_message(
          reply_, "tokenStore: the answer could not be made");
      return;
    }
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// The message as the page's JSON.stringify gives it, which writes a lone
// surrogate as an escape, so the dispatcher sees it; empty when the message
// has no JSON form (undefined, a function, a cycle).
std::string MessageJson(JSCValue* message) {
  char* json = jsc_value_to_json(message, 0);
  if (json == nullptr) {
    jsc_context_clear_exception(jsc_value_get_context(message));
    return "";
  }
  std::string text(json);
  g_free(json);
  return text;
}

gboolean OnMessage(WebKitUserContentManager*, JSCValue* message,
                   WebKitScriptMessageReply* reply, gpointer data) {
  const auto* bridge = static_cast<const Bridge*>(data);
  try {
    const char* uri = webkit_web_view_get_uri(bridge->view);
    const bool from_private_origin =
        uri != nullptr && IsUnderOrigin(kPrivateOrigin, uri);
    std::string json = MessageJson(message);
    auto target =
        std::make_shared<ReplyTarget>(reply, jsc_value_get_context(message));
    DispatchTokenMessage(
        *bridge->store, bridge->link, from_private_origin, json,
        [target](std::string answer) { target->Send(answer); });
  } catch (...) {
    // Only allocation can fail before the dispatcher has the message; the
    // dispatcher itself answers every message it takes, and throws nothing.
    webkit_script_message_reply_return_error_message(
        reply, "tokenStore: the host could not take the message");
  }
  return TRUE;  // the reply is ours, sent now or when the store answers
}

}  // namespace

void InstallTokenBridge(WebKitUserContentManager* manager, WebKitWebView* view,
                        TokenStore& store, PendingLink& link) {
  auto* bridge = new Bridge{view, &store, &link};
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

void AnnounceLink(WebKitWebView* view) {
  // Only to the page itself: a document of any other origin learns nothing.
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || !IsUnderOrigin(kPrivateOrigin, uri)) return;
  constexpr char kScript[] = "window.dispatchEvent(new Event('kestran-link'))";
  webkit_web_view_evaluate_javascript(view, kScript, -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace kestran
