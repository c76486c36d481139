// Small COM helpers for the WebView2 binding: an owning interface pointer and
// a handler object that forwards the runtime's Invoke to a function. Main
// thread only, as WebView2 calls every handler on the window's thread.
#ifndef KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_COM_H_
#define KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_COM_H_

#include <unknwn.h>
#include <windows.h>

#include <functional>
#include <utility>

#include "WebView2.h"

namespace kestran::webview2 {

// The IID of each interface the host implements or asks for by name. WebView2.h
// defines the IIDs as constants; mingw-w64 has no __uuidof for its interfaces.
template <class Interface>
struct IidOf;
#define KESTRAN_WV2_IID(Interface)                      \
  template <>                                           \
  struct IidOf<Interface> {                             \
    static const IID& Get() { return IID_##Interface; } \
  };
KESTRAN_WV2_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
KESTRAN_WV2_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
KESTRAN_WV2_IID(ICoreWebView2NavigationStartingEventHandler)
KESTRAN_WV2_IID(ICoreWebView2NewWindowRequestedEventHandler)
KESTRAN_WV2_IID(ICoreWebView2PermissionRequestedEventHandler)
KESTRAN_WV2_IID(ICoreWebView2WebResourceRequestedEventHandler)
KESTRAN_WV2_IID(ICoreWebView2WebMessageReceivedEventHandler)
KESTRAN_WV2_IID(ICoreWebView2ContextMenuRequestedEventHandler)
KESTRAN_WV2_IID(ICoreWebView2BrowserProcessExitedEventHandler)
KESTRAN_WV2_IID(ICoreWebView2ExecuteScriptCompletedHandler)
KESTRAN_WV2_IID(ICoreWebView2Settings3)
KESTRAN_WV2_IID(ICoreWebView2Settings5)
KESTRAN_WV2_IID(ICoreWebView2Settings6)
KESTRAN_WV2_IID(ICoreWebView2_11)
KESTRAN_WV2_IID(ICoreWebView2Environment5)
#undef KESTRAN_WV2_IID

// Asks `from` for interface `To` (a later version of the same object).
template <class To, class From>
HRESULT QueryFor(From* from, To** out) {
  return from->QueryInterface(IidOf<To>::Get(), reinterpret_cast<void**>(out));
}

// Holds one reference to a COM object and releases it when it goes.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes a reference the caller already owns (an out-parameter's).
  static ComPtr Adopt(T* raw) {
    ComPtr p;
    p.raw_ = raw;
    return p;
  }
  ComPtr(const ComPtr& other) : raw_(other.raw_) {
    if (raw_ != nullptr) raw_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  void Reset() {
    if (raw_ != nullptr) std::exchange(raw_, nullptr)->Release();
  }
  // For out-parameters: drops what is held and gives the slot to fill.
  T** Put() {
    Reset();
    return &raw_;
  }
  T* Get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }

 private:
  T* raw_ = nullptr;
};

// COM objects are deleted only by their own Release, never through a base
// pointer, and a virtual destructor in the interface would take a slot.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// A handler of interface `Interface` whose Invoke(Args...) calls `function`.
// The runtime holds it by reference count; it deletes itself at zero. An
// exception never crosses into the runtime: it becomes E_UNEXPECTED.
template <class Interface, class... Args>
class Callback final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;

  // A new handler with one reference, owned by the returned pointer.
  static ComPtr<Interface> Make(Function function) {
    return ComPtr<Interface>::Adopt(new Callback(std::move(function)));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) ||
        IsEqualIID(iid, IidOf<Interface>::Get())) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return function_(args...);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  explicit Callback(Function function) : function_(std::move(function)) {}
  ~Callback() = default;

  Function function_;
  LONG references_ = 1;
};

#pragma GCC diagnostic pop

// Takes a string the runtime allocated and frees it with CoTaskMemFree.
class TaskString {
 public:
  TaskString() = default;
  TaskString(const TaskString&) = delete;
  TaskString& operator=(const TaskString&) = delete;
  ~TaskString() { CoTaskMemFree(raw_); }
  LPWSTR* Put() {
    CoTaskMemFree(std::exchange(raw_, nullptr));
    return &raw_;
  }
  const wchar_t* Get() const { return raw_ != nullptr ? raw_ : L""; }
  bool Empty() const { return raw_ == nullptr || raw_[0] == L'\0'; }

 private:
  LPWSTR raw_ = nullptr;
};

}  // namespace kestran::webview2

#endif  // KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_COM_H_
