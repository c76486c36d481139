#include "platform/windows/token_bridge.h"

#include <cwchar>
#include <string>
#include <string_view>

#include "core/origin_rule.h"
#include "core/text_decoding.h"
#include "host/token_dispatch.h"
#include "platform/windows/webview2_com.h"
#include "platform/windows/webview2_origin.h"
#include "platform/windows/win_text.h"

namespace kestran::webview2 {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

// The message's JSON as UTF-8, except that a lone surrogate keeps its own
// three bytes instead of becoming U+FFFD, so the dispatcher sees a token
// that is not well-formed and refuses it rather than keep an altered one.
std::string MessageText(const wchar_t* json) {
  if (json == nullptr) return "";
  return Utf16ToWtf8(std::u16string_view(
      reinterpret_cast<const char16_t*>(json), std::wcslen(json)));
}

}  // namespace

HRESULT AnswerTokenMessage(ICoreWebView2* view,
                           ICoreWebView2WebMessageReceivedEventArgs* args,
                           TokenStore& store, PendingLink& link) {
  if (view == nullptr || args == nullptr) return E_INVALIDARG;
  try {
    view->AddRef();
    // The store may answer later; the view stays alive until it has.
    auto keep = ComPtr<ICoreWebView2>::Adopt(view);
    TaskString source;
    TaskString message;
    const bool from_private_origin =
        SUCCEEDED(args->get_Source(source.Put())) &&
        IsUnderOrigin(kPrivateOrigin, win::Narrow(source.Get()));
    // A message that cannot be read is handed over empty and answered as
    // one that is not JSON.
    const std::string json =
        SUCCEEDED(args->get_WebMessageAsJson(message.Put()))
            ? MessageText(message.Get())
            : std::string();
    DispatchTokenMessage(
        store, &link, from_private_origin, json, [keep](std::string answer) {
          keep->PostWebMessageAsJson(win::Widen(answer).c_str());
        });
  } catch (...) {
    // Only allocation can fail before the dispatcher has the message.
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT InstallTokenBridge(ICoreWebView2* view, TokenStore& store,
                           PendingLink& link) {
  EventRegistrationToken token{};
  auto received =
      Callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
               ICoreWebView2WebMessageReceivedEventArgs*>::
          Make([&store, &link](ICoreWebView2* sender,
                               ICoreWebView2WebMessageReceivedEventArgs* args) {
            return AnswerTokenMessage(sender, args, store, link);
          });
  return view->add_WebMessageReceived(received.Get(), &token);
}

HRESULT TellPageOfLink(ICoreWebView2* view) {
  if (view == nullptr) return E_INVALIDARG;
  try {
    TaskString source;
    const HRESULT hr = view->get_Source(source.Put());
    if (FAILED(hr)) return hr;
    if (!IsUnderOrigin(kPrivateOrigin, win::Narrow(source.Get()))) {
      return S_FALSE;
    }
    auto done = Callback<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT,
                         LPCWSTR>::Make([](HRESULT, LPCWSTR) { return S_OK; });
    return view->ExecuteScript(
        L"window.dispatchEvent(new Event('kestran-link'))", done.Get());
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace kestran::webview2
