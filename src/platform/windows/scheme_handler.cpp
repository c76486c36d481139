#include "platform/windows/scheme_handler.h"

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

std::wstring HeaderBlock(const Answer& answer) {
  std::string block;
  for (const auto& [name, value] : answer.headers) {
    if (!block.empty()) block += "\r\n";
    block += name + ": " + value;
  }
  return win::Widen(block);
}

std::wstring ErrorHeaderBlock() {
  return win::Widen(std::string("Access-Control-Allow-Origin: ") +
                    kPrivateOrigin + "\r\nContent-Type: text/plain");
}

namespace {

// The core's answer for the request in `args`, or an error.
HRESULT AnswerFor(const HostConfig& config,
                  ICoreWebView2WebResourceRequestedEventArgs* args,
                  Answer* answer) {
  if (config.assets == nullptr) return E_UNEXPECTED;
  ComPtr<ICoreWebView2WebResourceRequest> request;
  HRESULT hr = args->get_Request(request.Put());
  if (FAILED(hr)) return hr;
  if (!request) return E_POINTER;
  TaskString uri;
  if (FAILED(hr = request->get_Uri(uri.Put()))) return hr;
  // Only the address counts: every method gets the same answer.
  *answer = AnswerRequest(*config.assets, kPrivateOrigin, config.policy,
                          win::Narrow(uri.Get()));
  return S_OK;
}

HRESULT Respond(ICoreWebView2Environment* environment,
                ICoreWebView2WebResourceRequestedEventArgs* args,
                const Answer& answer) {
  if (answer.body.size() > UINT_MAX) return E_OUTOFMEMORY;
  ComPtr<IStream> body = ComPtr<IStream>::Adopt(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                        static_cast<UINT>(answer.body.size())));
  if (!body) return E_OUTOFMEMORY;
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const HRESULT hr = environment->CreateWebResourceResponse(
      body.Get(), answer.status, ReasonPhrase(answer.status),
      HeaderBlock(answer).c_str(), response.Put());
  if (FAILED(hr)) return hr;
  return args->put_Response(response.Get());
}

}  // namespace

HRESULT AnswerWebResource(ICoreWebView2Environment* environment,
                          const HostConfig& config,
                          ICoreWebView2WebResourceRequestedEventArgs* args) {
  if (args == nullptr) return E_INVALIDARG;
  if (environment == nullptr) return E_UNEXPECTED;  // nothing to answer with
  Answer answer;
  if (SUCCEEDED(AnswerFor(config, args, &answer)) &&
      SUCCEEDED(Respond(environment, args, answer))) {
    return S_OK;
  }
  // A request left without a response would go to the network, where any
  // local program could answer as the private origin (the name resolves to
  // loopback). Something went wrong, so: 500, no body, no detail.
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const HRESULT hr = environment->CreateWebResourceResponse(
      nullptr, 500, ReasonPhrase(500), ErrorHeaderBlock().c_str(),
      response.Put());
  if (FAILED(hr)) return hr;
  return args->put_Response(response.Get());
}

HRESULT ServePrivateOrigin(ICoreWebView2* view,
                           ICoreWebView2Environment* environment,
                           const HostConfig& config) {
  EventRegistrationToken token{};
  auto requested =
      Callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
               ICoreWebView2WebResourceRequestedEventArgs*>::
          Make([environment, &config](
                   ICoreWebView2*,
                   ICoreWebView2WebResourceRequestedEventArgs* args) {
            return AnswerWebResource(environment, config, args);
          });
  const HRESULT hr = view->add_WebResourceRequested(requested.Get(), &token);
  if (FAILED(hr)) return hr;
  return view->AddWebResourceRequestedFilter(
      kPrivateFilter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
}

}  // namespace kestran::webview2
