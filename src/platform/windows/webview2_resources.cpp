/*
 * Answers a page's request from the host's own assets. AnswerWebResource reads the address from
 * the event's arguments, has AnswerRequest produce status, headers and body, and sets a response
 * built from them on the same arguments. A step that fails ends the work early with an error code
 * and no response set.
 */
#include "platform/windows/webview2_resources.h"

#include <shlwapi.h>

#include <climits>

#include "platform/windows/webview2_com.h"
#include "platform/windows/webview2_origin.h"
#include "platform/windows/win_text.h"

namespace kestran::webview2 {
namespace {

const wchar_t* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return L"OK";
    case 500:
      return L"Internal Server Error";
    default:
      return L"";
  }
}

}  // namespace

// Separators go between headers only, with none at the end: A: 1 and B: 2 become "A: 1\r\nB: 2",
// and no headers give an empty string.
std::wstring HeaderBlock(const Answer& answer) {
  std::string block;
  for (const auto& [name, value] : answer.headers) {
    if (!block.empty()) block += "\r\n";
    block += name + ": " + value;
  }
  return win::Widen(block);
}

HRESULT AnswerWebResource(ICoreWebView2Environment* environment,
                          const HostConfig& config,
                          ICoreWebView2WebResourceRequestedEventArgs* args) {
  if (environment == nullptr || args == nullptr || config.assets == nullptr) {
    return E_INVALIDARG;
  }
  ComPtr<ICoreWebView2WebResourceRequest> request;
  HRESULT hr = args->get_Request(request.Put());
  if (FAILED(hr)) return hr;
  TaskString uri;
  hr = request->get_Uri(uri.Put());
  if (FAILED(hr)) return hr;
  // Only the address counts: every method gets the same answer.
  const Answer answer = AnswerRequest(*config.assets, kPrivateOrigin,
                                      config.policy, win::Narrow(uri.Get()));
  // The stream's size is a 32-bit UINT; without this check the cast below would turn a body of
  // 4294967297 bytes into one byte.
  if (answer.body.size() > UINT_MAX) return E_OUTOFMEMORY;
  // SHCreateMemStream copies the bytes, so the stream may outlive the local answer.
  ComPtr<IStream> body = ComPtr<IStream>::Adopt(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                        static_cast<UINT>(answer.body.size())));
  if (!body) return E_OUTOFMEMORY;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  hr = environment->CreateWebResourceResponse(
      body.Get(), answer.status, ReasonPhrase(answer.status),
      HeaderBlock(answer).c_str(), response.Put());
  if (FAILED(hr)) return hr;
  return args->put_Response(response.Get());
}

}  // namespace kestran::webview2
