/*
 * Answers one web message from the page with one JSON reply. The message is read and parsed, the
 * sender's origin checked, and only then is the matching store operation started. Every outcome
 * leaves through the same reply closure, which the store's callbacks copy so that they can answer
 * after the function has returned.
 */
#include "platform/windows/webview2_token_bridge.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "host/token_message.h"
#include "platform/windows/webview2_com.h"
#include "platform/windows/webview2_origin.h"
#include "platform/windows/win_text.h"

namespace kestran::webview2 {

HRESULT AnswerTokenMessage(ICoreWebView2* view,
                           ICoreWebView2WebMessageReceivedEventArgs* args,
                           TokenStore& store) {
  if (view == nullptr || args == nullptr) return E_INVALIDARG;
  // The caller's pointer is only borrowed, so a reference is taken here for Adopt to take over.
  view->AddRef();
  // The store may answer later; the view stays alive until it has.
  auto reply =
      [keep = ComPtr<ICoreWebView2>::Adopt(view)](const std::string& json) {
        keep->PostWebMessageAsJson(win::Widen(json).c_str());
      };

  TaskString source;
  TaskString message;
  if (FAILED(args->get_Source(source.Put())) ||
      FAILED(args->get_WebMessageAsJson(message.Put()))) {
    // No id has been parsed yet, so this error carries none.
    reply(TokenErrorReply(std::nullopt,
                          "tokenStore: the message cannot be read"));
    return S_OK;
  }
  // Parsing comes before the origin check so that a refusal can still carry the request's id.
  TokenRequestParse parse = ParseTokenRequest(win::Narrow(message.Get()));
  if (!IsUnderPrivateOrigin(win::Narrow(source.Get()))) {
    reply(TokenErrorReply(parse.id, "tokenStore: refused for this page"));
    return S_OK;
  }
  if (!parse.request) {
    reply(TokenErrorReply(parse.id, parse.error));
    return S_OK;
  }
  // Copied out because the callbacks may run after parse is gone.
  const std::int64_t id = parse.request->id;
  switch (parse.request->op) {
    case TokenOp::kRead:
      store.Read([reply, id](TokenRead read) {
        reply(read.status.ok() ? TokenReadReply(id, read.token)
                               : TokenErrorReply(id, read.status.message()));
      });
      break;
    case TokenOp::kSave:
      store.Save(std::move(parse.request->token),
                 [reply, id](StoreStatus status) {
                   reply(status.ok() ? TokenDoneReply(id)
                                     : TokenErrorReply(id, status.message()));
                 });
      break;
    case TokenOp::kRemove:
      store.Remove([reply, id](StoreStatus status) {
        reply(status.ok() ? TokenDoneReply(id)
                          : TokenErrorReply(id, status.message()));
      });
      break;
  }
  return S_OK;
}

}  // namespace kestran::webview2
