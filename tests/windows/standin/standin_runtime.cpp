// A stand-in for Microsoft's WebView2Loader.dll and runtime, for tests under
// Wine where no WebView2 exists. It exports the loader's two functions and
// gives the host in-process environment, controller and web view objects
// whose vtables follow the facts table. It renders nothing: after the host
// navigates, it plays the script that KESTRAN_STANDIN_SCRIPT names (requests,
// web messages, navigations, new windows, permission requests, close) against
// the host's handlers and writes what the host did to KESTRAN_STANDIN_LOG.
//
// What this proves: the host's logic and its use of the declared slots, as
// seen from a runtime built from the same facts. What it cannot prove: that
// Microsoft's runtime behaves like this stand-in.
//
// Script lines, fields separated by tabs:
//   runtime	missing|empty        the version check fails or gives no version
//   environment	missing|missing-later|fail
//                                  creation fails at once with "file not
//                                  found", later with it, or later otherwise
//   request	<uri>                a request the page's engine would make
//   message	<source>	<json>   a web message posted by a document
//   navigate	<uri>                a navigation of the main frame
//   newwindow	<uri>               a request for a new window
//   permission	<kind>             a permission request of the page
//   resize	<width>	<height>     the user gives the window this outer size
//   close                          the user closes the window
#include <objbase.h>
#include <objidl.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standin_com.h"
#include "standin_facts.h"
#include "standin_log.h"

namespace standin {
namespace {

namespace F = facts;

// ---- Script and scheduling -----------------------------------------------

std::vector<std::vector<std::wstring>>& Script() {
  static std::vector<std::vector<std::wstring>> lines = [] {
    std::vector<std::vector<std::wstring>> read;
    const wchar_t* path = _wgetenv(L"KESTRAN_STANDIN_SCRIPT");
    FILE* file = path != nullptr ? _wfopen(path, L"rb") : nullptr;
    if (file == nullptr) return read;
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
      text.append(buffer, got);
    std::fclose(file);
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      std::vector<std::wstring> fields;
      std::size_t from = 0;
      for (;;) {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(Wide(line.substr(from, tab - from)));
        if (tab == std::string::npos) break;
        from = tab + 1;
      }
      read.push_back(std::move(fields));
    }
    return read;
  }();
  return lines;
}

// The script's setting for `verb` (its first argument), or empty.
std::wstring Option(const wchar_t* verb) {
  for (const auto& fields : Script()) {
    if (fields.size() > 1 && fields[0] == verb) return fields[1];
  }
  return L"";
}

// Runs `task` later on this thread's message loop, as the runtime calls its
// completion handlers: never before the call that started it has returned.
void Later(std::function<void()> task) {
  static std::map<UINT_PTR, std::function<void()>> pending;
  const UINT_PTR id =
      SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR timer, DWORD) {
        KillTimer(nullptr, timer);
        const auto found = pending.find(timer);
        if (found == pending.end()) return;
        std::function<void()> run = std::move(found->second);
        pending.erase(found);
        run();
      });
  pending[id] = std::move(task);
}

// Takes a reference to a host handler after checking that it answers to the
// interface the table names for it.
void* HoldHandler(void* handler, const char* iid, const char* name) {
  void* held = nullptr;
  const GUID guid = ParseGuid(iid);
  const HRESULT hr =
      handler != nullptr
          ? CallSlot(handler, 0, static_cast<REFIID>(guid), &held)
          : E_POINTER;
  Log("handler", ",\"name\":" + Json(name) +
                     ",\"iidOk\":" + (SUCCEEDED(hr) ? "true" : "false"));
  return SUCCEEDED(hr) ? held : nullptr;
}

std::string Bool(BOOL value) { return value ? "true" : "false"; }

// ---- Objects -------------------------------------------------------------

struct Settings : Object {
  std::map<std::string, BOOL> values;
};

struct Request : Object {
  std::wstring uri;
};

struct Response : Object {
  IStream* content = nullptr;
  int status = 0;
  std::wstring reason;
  std::wstring headers;
};

struct ResourceArgs : Object {
  Request* request = nullptr;
  Response* response = nullptr;
};

struct MessageArgs : Object {
  std::wstring source;
  std::wstring json;
};

struct NavigationArgs : Object {
  std::wstring uri;
  BOOL cancel = FALSE;
};

struct NewWindowArgs : Object {
  std::wstring uri;
  BOOL handled = FALSE;
  bool new_window = false;
};

struct PermissionArgs : Object {
  int kind = 0;
  int state = F::COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

struct WebView : Object {
  Settings* settings = nullptr;
  std::vector<std::wstring> filters;
  std::map<std::string, void*> handlers;  // by event name
};

struct Controller : Object {
  WebView* view = nullptr;
  HWND parent = nullptr;
};

struct Environment : Object {
  std::wstring user_data_folder;
};

HWND g_parent = nullptr;

// ---- ICoreWebView2Settings -------------------------------------------------

template <const char* Name>
HRESULT STDMETHODCALLTYPE PutSetting(Settings* self, BOOL value) {
  self->values[Name] = value;
  return S_OK;
}
template <const char* Name>
HRESULT STDMETHODCALLTYPE GetSetting(Settings* self, BOOL* value) {
  const auto found = self->values.find(Name);
  *value = found == self->values.end()
               ? TRUE
               : found->second;  // the runtime's default
  return S_OK;
}

// Each setting the host may put, by its name in the facts table.
#define STANDIN_SETTINGS(X)         \
  X(IsScriptEnabled)                \
  X(IsWebMessageEnabled)            \
  X(AreDefaultScriptDialogsEnabled) \
  X(IsStatusBarEnabled)             \
  X(AreDevToolsEnabled)             \
  X(AreDefaultContextMenusEnabled)  \
  X(AreHostObjectsAllowed)          \
  X(IsZoomControlEnabled)           \
  X(IsBuiltInErrorPageEnabled)
#define STANDIN_SETTING_NAME(name) constexpr char k##name[] = #name;
STANDIN_SETTINGS(STANDIN_SETTING_NAME)
#define STANDIN_SETTING_SLOTS(name)                                      \
  t[F::ICoreWebView2Settings::put_##name] = Entry(&PutSetting<k##name>); \
  t[F::ICoreWebView2Settings::get_##name] = Entry(&GetSetting<k##name>);

Settings* NewSettings() {
  static const auto table = [] {
    auto t = NewTable();
    STANDIN_SETTINGS(STANDIN_SETTING_SLOTS)
    return t;
  }();
  return Make<Settings>(table, F::ICoreWebView2Settings::kIid);
}

// ---- Web resource request, response and event arguments --------------------

Request* NewRequest(const std::wstring& uri) {
  static const auto table = [] {
    auto t = NewTable();
    t[F::ICoreWebView2WebResourceRequest::get_Uri] =
        Entry(+[](Request* self, LPWSTR* out) {
          *out = TaskCopy(self->uri);
          return S_OK;
        });
    t[F::ICoreWebView2WebResourceRequest::get_Method] =
        Entry(+[](Request*, LPWSTR* out) {
          *out = TaskCopy(L"GET");
          return S_OK;
        });
    return t;
  }();
  Request* request =
      Make<Request>(table, F::ICoreWebView2WebResourceRequest::kIid);
  request->uri = uri;
  return request;
}

Response* NewResponse() {
  static const auto table = [] {
    auto t = NewTable();
    t[F::ICoreWebView2WebResourceResponse::get_StatusCode] =
        Entry(+[](Response* self, int* out) {
          *out = self->status;
          return S_OK;
        });
    return t;
  }();
  Response* response =
      Make<Response>(table, F::ICoreWebView2WebResourceResponse::kIid);
  response->destroy = [](Object* self) {
    auto* dying = static_cast<Response*>(self);
    if (dying->content != nullptr) dying->content->Release();
    delete dying;
  };
  return response;
}

ResourceArgs* NewResourceArgs(const std::wstring& uri) {
  static const auto table = [] {
    namespace A = F::ICoreWebView2WebResourceRequestedEventArgs;
    auto t = NewTable();
    t[A::get_Request] = Entry(+[](ResourceArgs* self, Object** out) {
      AddRef(self->request);
      *out = self->request;
      return S_OK;
    });
    t[A::put_Response] = Entry(+[](ResourceArgs* self, Object* response) {
      if (response != nullptr) AddRef(response);
      if (self->response != nullptr) Release(self->response);
      self->response = static_cast<Response*>(response);
      return S_OK;
    });
    t[A::get_ResourceContext] = Entry(+[](ResourceArgs*, int* out) {
      *out = F::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
      return S_OK;
    });
    return t;
  }();
  ResourceArgs* args = Make<ResourceArgs>(
      table, F::ICoreWebView2WebResourceRequestedEventArgs::kIid);
  args->request = NewRequest(uri);
  args->destroy = [](Object* self) {
    auto* dying = static_cast<ResourceArgs*>(self);
    Release(dying->request);
    if (dying->response != nullptr) Release(dying->response);
    delete dying;
  };
  return args;
}

std::string ReadStream(IStream* stream) {
  std::string bytes;
  if (stream == nullptr) return bytes;
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  char buffer[4096];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof(buffer), &got)) && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

// ---- Other event arguments -------------------------------------------------

MessageArgs* NewMessageArgs(const std::wstring& source,
                            const std::wstring& json) {
  static const auto table = [] {
    namespace A = F::ICoreWebView2WebMessageReceivedEventArgs;
    auto t = NewTable();
    t[A::get_Source] = Entry(+[](MessageArgs* self, LPWSTR* out) {
      *out = TaskCopy(self->source);
      return S_OK;
    });
    t[A::get_WebMessageAsJson] = Entry(+[](MessageArgs* self, LPWSTR* out) {
      *out = TaskCopy(self->json);
      return S_OK;
    });
    t[A::TryGetWebMessageAsString] = Entry(+[](MessageArgs*, LPWSTR* out) {
      *out = nullptr;
      return E_INVALIDARG;
    });
    return t;
  }();
  MessageArgs* args = Make<MessageArgs>(
      table, F::ICoreWebView2WebMessageReceivedEventArgs::kIid);
  args->source = source;
  args->json = json;
  return args;
}

NavigationArgs* NewNavigationArgs(const std::wstring& uri) {
  static const auto table = [] {
    namespace A = F::ICoreWebView2NavigationStartingEventArgs;
    auto t = NewTable();
    t[A::get_Uri] = Entry(+[](NavigationArgs* self, LPWSTR* out) {
      *out = TaskCopy(self->uri);
      return S_OK;
    });
    t[A::get_Cancel] = Entry(+[](NavigationArgs* self, BOOL* out) {
      *out = self->cancel;
      return S_OK;
    });
    t[A::put_Cancel] = Entry(+[](NavigationArgs* self, BOOL cancel) {
      self->cancel = cancel;
      return S_OK;
    });
    t[A::get_IsUserInitiated] = Entry(+[](NavigationArgs*, BOOL* out) {
      *out = TRUE;
      return S_OK;
    });
    return t;
  }();
  NavigationArgs* args = Make<NavigationArgs>(
      table, F::ICoreWebView2NavigationStartingEventArgs::kIid);
  args->uri = uri;
  return args;
}

NewWindowArgs* NewNewWindowArgs(const std::wstring& uri) {
  static const auto table = [] {
    namespace A = F::ICoreWebView2NewWindowRequestedEventArgs;
    auto t = NewTable();
    t[A::get_Uri] = Entry(+[](NewWindowArgs* self, LPWSTR* out) {
      *out = TaskCopy(self->uri);
      return S_OK;
    });
    t[A::put_Handled] = Entry(+[](NewWindowArgs* self, BOOL handled) {
      self->handled = handled;
      return S_OK;
    });
    t[A::get_Handled] = Entry(+[](NewWindowArgs* self, BOOL* out) {
      *out = self->handled;
      return S_OK;
    });
    t[A::put_NewWindow] = Entry(+[](NewWindowArgs* self, Object* view) {
      self->new_window = view != nullptr;
      return S_OK;
    });
    return t;
  }();
  NewWindowArgs* args = Make<NewWindowArgs>(
      table, F::ICoreWebView2NewWindowRequestedEventArgs::kIid);
  args->uri = uri;
  return args;
}

PermissionArgs* NewPermissionArgs(int kind) {
  static const auto table = [] {
    namespace A = F::ICoreWebView2PermissionRequestedEventArgs;
    auto t = NewTable();
    t[A::get_Uri] = Entry(+[](PermissionArgs*, LPWSTR* out) {
      *out = TaskCopy(L"http://kestran.localhost/index.html");
      return S_OK;
    });
    t[A::get_PermissionKind] = Entry(+[](PermissionArgs* self, int* out) {
      *out = self->kind;
      return S_OK;
    });
    t[A::get_State] = Entry(+[](PermissionArgs* self, int* out) {
      *out = self->state;
      return S_OK;
    });
    t[A::put_State] = Entry(+[](PermissionArgs* self, int state) {
      self->state = state;
      return S_OK;
    });
    return t;
  }();
  PermissionArgs* args = Make<PermissionArgs>(
      table, F::ICoreWebView2PermissionRequestedEventArgs::kIid);
  args->kind = kind;
  return args;
}

// ---- The script, played against the host's handlers -------------------------

bool Matches(const std::vector<std::wstring>& filters,
             const std::wstring& uri) {
  for (const std::wstring& filter : filters) {
    if (!filter.empty() && filter.back() == L'*') {
      if (uri.compare(0, filter.size() - 1, filter, 0, filter.size() - 1) == 0)
        return true;
    } else if (uri == filter) {
      return true;
    }
  }
  return false;
}

void PlayRequest(WebView* view, const std::wstring& uri) {
  void* handler = view->handlers["WebResourceRequested"];
  if (handler == nullptr || !Matches(view->filters, uri)) {
    Log("answer", ",\"uri\":" + Json(Utf8(uri)) + ",\"intercepted\":false");
    return;
  }
  ResourceArgs* args = NewResourceArgs(uri);
  const HRESULT hr = CallSlot(handler, F::kInvoke, static_cast<void*>(view),
                              static_cast<void*>(args));
  std::string members = ",\"uri\":" + Json(Utf8(uri)) +
                        ",\"intercepted\":true,\"hr\":" + std::to_string(hr);
  if (Response* response = args->response) {
    members += ",\"status\":" + std::to_string(response->status) +
               ",\"reason\":" + Json(Utf8(response->reason)) +
               ",\"headers\":" + Json(Utf8(response->headers)) +
               ",\"bodyBase64\":" + Json(Base64(ReadStream(response->content)));
  }
  Log("answer", members);
  Release(args);
}

void PlayMessage(WebView* view, const std::wstring& source,
                 const std::wstring& json) {
  void* handler = view->handlers["WebMessageReceived"];
  if (handler == nullptr) return Log("message", ",\"delivered\":false");
  MessageArgs* args = NewMessageArgs(source, json);
  CallSlot(handler, F::kInvoke, static_cast<void*>(view),
           static_cast<void*>(args));
  Release(args);
}

void PlayNavigation(WebView* view, const std::wstring& uri) {
  void* handler = view->handlers["NavigationStarting"];
  NavigationArgs* args = NewNavigationArgs(uri);
  if (handler != nullptr) {
    CallSlot(handler, F::kInvoke, static_cast<void*>(view),
             static_cast<void*>(args));
  }
  Log("navigation",
      ",\"uri\":" + Json(Utf8(uri)) + ",\"cancel\":" + Bool(args->cancel));
  Release(args);
}

void PlayNewWindow(WebView* view, const std::wstring& uri) {
  void* handler = view->handlers["NewWindowRequested"];
  NewWindowArgs* args = NewNewWindowArgs(uri);
  if (handler != nullptr) {
    CallSlot(handler, F::kInvoke, static_cast<void*>(view),
             static_cast<void*>(args));
  }
  Log("newWindow",
      ",\"uri\":" + Json(Utf8(uri)) + ",\"handled\":" + Bool(args->handled) +
          ",\"newWindow\":" + (args->new_window ? "true" : "false"));
  Release(args);
}

void PlayPermission(WebView* view, int kind) {
  void* handler = view->handlers["PermissionRequested"];
  PermissionArgs* args = NewPermissionArgs(kind);
  if (handler != nullptr) {
    CallSlot(handler, F::kInvoke, static_cast<void*>(view),
             static_cast<void*>(args));
  }
  Log("permission", ",\"kind\":" + std::to_string(kind) +
                        ",\"state\":" + std::to_string(args->state));
  Release(args);
}

void PlayScript(WebView* view) {
  for (const auto& fields : Script()) {
    const std::wstring& verb = fields[0];
    const std::wstring first = fields.size() > 1 ? fields[1] : L"";
    if (verb == L"request") {
      PlayRequest(view, first);
    } else if (verb == L"message") {
      PlayMessage(view, first, fields.size() > 2 ? fields[2] : L"");
    } else if (verb == L"navigate") {
      PlayNavigation(view, first);
    } else if (verb == L"newwindow") {
      PlayNewWindow(view, first);
    } else if (verb == L"permission") {
      PlayPermission(view, _wtoi(first.c_str()));
    } else if (verb == L"resize") {
      // The user drags the frame to this outer size (physical pixels).
      SetWindowPos(g_parent, nullptr, 0, 0, _wtoi(first.c_str()),
                   fields.size() > 2 ? _wtoi(fields[2].c_str()) : 0,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      RECT client{};
      GetClientRect(g_parent, &client);
      Log("client", ",\"width\":" + std::to_string(client.right) +
                        ",\"height\":" + std::to_string(client.bottom));
    } else if (verb == L"close") {
      Log("close");
      PostMessageW(g_parent, WM_CLOSE, 0, 0);
    }
  }
  Log("scriptDone");
}

// ---- ICoreWebView2 ---------------------------------------------------------

template <const char* Name, const char* HandlerIid>
HRESULT STDMETHODCALLTYPE AddHandler(WebView* self, void* handler,
                                     INT64* token) {
  void* held = HoldHandler(handler, HandlerIid, Name);
  if (held == nullptr) return E_NOINTERFACE;
  void*& slot = self->handlers[Name];
  if (slot != nullptr) ReleaseOf(slot);
  slot = held;
  if (token != nullptr) *token = static_cast<INT64>(self->handlers.size());
  return S_OK;
}

constexpr char kNavigationStarting[] = "NavigationStarting";
constexpr char kFrameNavigationStarting[] = "FrameNavigationStarting";
constexpr char kNewWindowRequested[] = "NewWindowRequested";
constexpr char kPermissionRequested[] = "PermissionRequested";
constexpr char kWebMessageReceived[] = "WebMessageReceived";
constexpr char kWebResourceRequested[] = "WebResourceRequested";

void LogSettings(const Settings* settings) {
  std::string members;
  for (const auto& [name, value] : settings->values) {
    members += "," + Json(name) + ":" + Bool(value);
  }
  Log("settings", members);
}

WebView* NewWebView() {
  static const auto table = [] {
    namespace W = F::ICoreWebView2;
    auto t = NewTable();
    t[W::get_Settings] = Entry(+[](WebView* self, Object** out) {
      AddRef(self->settings);
      *out = self->settings;
      return S_OK;
    });
    t[W::Navigate] = Entry(+[](WebView* self, LPCWSTR uri) {
      Log("navigate", ",\"uri\":" + Json(Utf8(uri != nullptr ? uri : L"")));
      LogSettings(self->settings);
      AddRef(self);
      Later([self] {
        PlayScript(self);
        Release(self);
      });
      return S_OK;
    });
    t[W::AddWebResourceRequestedFilter] =
        Entry(+[](WebView* self, LPCWSTR uri, int context) {
          self->filters.push_back(uri != nullptr ? uri : L"");
          Log("filter", ",\"uri\":" + Json(Utf8(self->filters.back())) +
                            ",\"context\":" + std::to_string(context));
          return S_OK;
        });
    t[W::PostWebMessageAsJson] = Entry(+[](WebView*, LPCWSTR json) {
      Log("reply", ",\"json\":" + Json(Utf8(json != nullptr ? json : L"")));
      return S_OK;
    });
    t[W::add_NavigationStarting] = Entry(
        &AddHandler<kNavigationStarting,
                    F::ICoreWebView2NavigationStartingEventHandler::kIid>);
    t[W::add_FrameNavigationStarting] = Entry(
        &AddHandler<kFrameNavigationStarting,
                    F::ICoreWebView2NavigationStartingEventHandler::kIid>);
    t[W::add_NewWindowRequested] = Entry(
        &AddHandler<kNewWindowRequested,
                    F::ICoreWebView2NewWindowRequestedEventHandler::kIid>);
    t[W::add_PermissionRequested] = Entry(
        &AddHandler<kPermissionRequested,
                    F::ICoreWebView2PermissionRequestedEventHandler::kIid>);
    t[W::add_WebMessageReceived] = Entry(
        &AddHandler<kWebMessageReceived,
                    F::ICoreWebView2WebMessageReceivedEventHandler::kIid>);
    t[W::add_WebResourceRequested] = Entry(
        &AddHandler<kWebResourceRequested,
                    F::ICoreWebView2WebResourceRequestedEventHandler::kIid>);
    return t;
  }();
  WebView* view = Make<WebView>(table, F::ICoreWebView2::kIid);
  view->settings = NewSettings();
  return view;
}

// ---- ICoreWebView2Controller
// -------------------------------------------------

Controller* NewController(HWND parent) {
  static const auto table = [] {
    namespace C = F::ICoreWebView2Controller;
    auto t = NewTable();
    t[C::put_Bounds] = Entry(+[](Controller* self, RECT bounds) {
      // The parent's inner area at this moment, to compare with.
      RECT client{};
      GetClientRect(self->parent, &client);
      Log("bounds",
          ",\"left\":" + std::to_string(bounds.left) +
              ",\"top\":" + std::to_string(bounds.top) +
              ",\"width\":" + std::to_string(bounds.right - bounds.left) +
              ",\"height\":" + std::to_string(bounds.bottom - bounds.top) +
              ",\"clientWidth\":" + std::to_string(client.right) +
              ",\"clientHeight\":" + std::to_string(client.bottom));
      return S_OK;
    });
    t[C::put_IsVisible] = Entry(+[](Controller*, BOOL visible) {
      Log("visible", ",\"value\":" + Bool(visible));
      return S_OK;
    });
    t[C::MoveFocus] = Entry(+[](Controller*, int reason) {
      Log("focus", ",\"reason\":" + std::to_string(reason));
      return S_OK;
    });
    t[C::NotifyParentWindowPositionChanged] =
        Entry(+[](Controller*) { return S_OK; });
    t[C::Close] = Entry(+[](Controller*) {
      Log("controllerClose");
      return S_OK;
    });
    t[C::get_CoreWebView2] = Entry(+[](Controller* self, Object** out) {
      AddRef(self->view);
      *out = self->view;
      return S_OK;
    });
    return t;
  }();
  Controller* controller =
      Make<Controller>(table, F::ICoreWebView2Controller::kIid);
  controller->parent = parent;
  controller->view = NewWebView();
  return controller;
}

// ---- ICoreWebView2Environment ----------------------------------------------

Environment* NewEnvironment() {
  static const auto table = [] {
    namespace E = F::ICoreWebView2Environment;
    auto t = NewTable();
    t[E::CreateCoreWebView2Controller] = Entry(+[](Environment*, HWND parent,
                                                   void* done) {
      Log("controller", ",\"parentIsWindow\":" + Bool(IsWindow(parent)));
      g_parent = parent;
      void* held = HoldHandler(
          done,
          F::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::kIid,
          "CreateCoreWebView2ControllerCompleted");
      if (held == nullptr) return E_NOINTERFACE;
      Later([held, parent] {
        Controller* controller = NewController(parent);
        CallSlot(held, F::kInvoke, S_OK, static_cast<void*>(controller));
        Release(controller);
        ReleaseOf(held);
      });
      return S_OK;
    });
    t[E::CreateWebResourceResponse] =
        Entry(+[](Environment*, IStream* content, int status, LPCWSTR reason,
                  LPCWSTR headers, Object** out) {
          Response* response = NewResponse();
          if (content != nullptr) content->AddRef();
          response->content = content;
          response->status = status;
          response->reason = reason != nullptr ? reason : L"";
          response->headers = headers != nullptr ? headers : L"";
          *out = response;
          return S_OK;
        });
    t[E::get_BrowserVersionString] = Entry(+[](Environment*, LPWSTR* out) {
      *out = TaskCopy(L"0.0.0.0-standin");
      return S_OK;
    });
    return t;
  }();
  return Make<Environment>(table, F::ICoreWebView2Environment::kIid);
}

}  // namespace
}  // namespace standin

// ---- The loader's exports
// ----------------------------------------------------

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder,
                                                 LPWSTR* version) {
  using namespace standin;
  const std::wstring mode = Option(L"runtime");
  Log("version", ",\"browserFolderGiven\":" + Bool(browser_folder != nullptr) +
                     ",\"mode\":" + Json(Utf8(mode)));
  if (version == nullptr) return E_POINTER;
  *version = nullptr;
  if (mode == L"missing") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (mode == L"empty") return S_OK;
  *version = TaskCopy(L"0.0.0.0-standin");
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder,
                                             PCWSTR user_data_folder,
                                             IUnknown* options, void* done) {
  using namespace standin;
  const std::wstring mode = Option(L"environment");
  Log("environment",
      ",\"browserFolderGiven\":" + Bool(browser_folder != nullptr) +
          ",\"userDataFolder\":" +
          (user_data_folder != nullptr ? Json(Utf8(user_data_folder))
                                       : std::string("null")) +
          ",\"optionsGiven\":" + Bool(options != nullptr));
  if (mode == L"missing") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  void* held = HoldHandler(
      done,
      facts::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::kIid,
      "CreateCoreWebView2EnvironmentCompleted");
  if (held == nullptr) return E_NOINTERFACE;
  Later([held, mode] {
    if (mode == L"missing-later" || mode == L"fail") {
      const HRESULT error =
          mode == L"fail" ? E_FAIL : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
      CallSlot(held, facts::kInvoke, error, static_cast<void*>(nullptr));
    } else {
      Environment* environment = NewEnvironment();
      CallSlot(held, facts::kInvoke, S_OK, static_cast<void*>(environment));
      Release(environment);
    }
    ReleaseOf(held);
  });
  return S_OK;
}
