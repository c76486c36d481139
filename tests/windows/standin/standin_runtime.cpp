// A stand-in for Microsoft's WebView2Loader.dll and runtime, for tests under
// Wine where no WebView2 exists. It exports the loader's two functions and
// gives the host in-process environment, controller and web view objects
// built from the C declarations of Microsoft's WebView2.h. It renders
// nothing: after the host navigates, it plays the script that
// KESTRAN_STANDIN_SCRIPT names (requests, web messages, navigations, new
// windows, permission requests, context menus, close) against the host's
// handlers and writes what the host did to KESTRAN_STANDIN_LOG.
//
// What this proves: the host's logic and its use of the SDK's interfaces.
// What it cannot prove: that Microsoft's runtime behaves like this stand-in.
//
// Script lines, fields separated by tabs:
//   runtime	missing|empty        the version check fails or gives no version
//   environment	missing|missing-later|fail
//                                  creation fails at once with "file not
//                                  found", later with it, or later otherwise
//   browserexit	<ms>|never       when the browser process exits after
//   the
//                                  controller is closed (default 300 ms)
//   request	<uri>[	broken-uri|broken-response]
//                                  a request the page's engine would make;
//                                  the request's address cannot be read, or
//                                  the first response with a body cannot be
//                                  made
//   message	<source>	<json>   a web message posted by a document
//   navigate	<uri>                a navigation of the main frame
//   newwindow	<uri>               a request for a new window
//   permission	<kind>             a permission request of the page
//   contextmenu	<page|text|editable>	<name:kind,...>
//                                  the engine's menu with these entries
//                                  (kind: command, checkbox, radio,
//                                  separator, submenu)
//   resize	<width>	<height>     the user gives the window this outer size
//   waitfor	<path>              the script pauses until the file exists
//   waitscript	<count>            the script pauses until the host has run
//                                  that many scripts in the page
//   document	<uri>               the document shown from now on is at
//                                  <uri> (the host navigates to its page)
//   windowstate                    logs whether the window is minimised and
//                                  in the foreground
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

#include "WebView2.h"
#include "standin_com.h"
#include "standin_log.h"

namespace standin {
namespace {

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

// Runs `task` after `delay_ms` on this thread's message loop, as the
// runtime calls its completion handlers: never before the call that started
// it has returned.
void Later(std::function<void()> task, UINT delay_ms = 0) {
  static std::map<UINT_PTR, std::function<void()>> pending;
  const UINT_PTR id =
      SetTimer(nullptr, 0, delay_ms, [](HWND, UINT, UINT_PTR timer, DWORD) {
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
// interface the SDK names for it.
template <class Handler>
Handler* HoldHandler(Handler* handler, REFIID iid, const char* name) {
  void* held = nullptr;
  const HRESULT hr = handler != nullptr
                         ? handler->lpVtbl->QueryInterface(handler, iid, &held)
                         : E_POINTER;
  Log("handler", ",\"name\":" + Json(name) +
                     ",\"iidOk\":" + (SUCCEEDED(hr) ? "true" : "false"));
  return SUCCEEDED(hr) ? static_cast<Handler*>(held) : nullptr;
}

std::string Bool(BOOL value) { return value ? "true" : "false"; }

// ---- Objects -------------------------------------------------------------

struct Settings : Object {
  std::map<std::string, BOOL> values;
};

struct Request : Object {
  std::wstring uri;
  bool broken_uri = false;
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
  COREWEBVIEW2_PERMISSION_KIND kind{};
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

struct MenuItem : Object {
  std::wstring item_name;
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind{};
};

struct MenuItems : Object {
  std::vector<MenuItem*> items;
};

struct MenuTarget : Object {
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND kind{};
  BOOL editable = FALSE;
};

struct MenuArgs : Object {
  MenuItems* items = nullptr;
  MenuTarget* target = nullptr;
  BOOL handled = FALSE;
};

struct WebView : Object {
  Settings* settings = nullptr;
  std::wstring source;  // the document's address
  int scripts_run = 0;
  std::vector<std::wstring> filters;
  std::map<std::string, IUnknown*> handlers;  // by event name
};

struct Controller : Object {
  WebView* view = nullptr;
  HWND parent = nullptr;
};

struct Environment : Object {
  std::map<INT64, ICoreWebView2BrowserProcessExitedEventHandler*> exit_handlers;
  INT64 next_token = 1;
  bool response_broken_once = false;
};

HWND g_parent = nullptr;
Environment* g_environment = nullptr;  // the one the host holds, for events

// ---- ICoreWebView2Settings (up to 6) ---------------------------------------

using SettingsI = ICoreWebView2Settings6;

template <const char* Name>
HRESULT STDMETHODCALLTYPE PutSetting(SettingsI* self, BOOL value) {
  Self<Settings>(self)->values[Name] = value;
  return S_OK;
}
template <const char* Name>
HRESULT STDMETHODCALLTYPE GetSetting(SettingsI* self, BOOL* value) {
  const auto& values = Self<Settings>(self)->values;
  const auto found = values.find(Name);
  // The runtime's default for every one of these is "on".
  *value = found == values.end() ? TRUE : found->second;
  return S_OK;
}

// Each setting the host may put, by its name in WebView2.h.
#define STANDIN_SETTINGS(X)           \
  X(IsScriptEnabled)                  \
  X(IsWebMessageEnabled)              \
  X(AreDefaultScriptDialogsEnabled)   \
  X(IsStatusBarEnabled)               \
  X(AreDevToolsEnabled)               \
  X(AreDefaultContextMenusEnabled)    \
  X(AreHostObjectsAllowed)            \
  X(IsZoomControlEnabled)             \
  X(IsBuiltInErrorPageEnabled)        \
  X(AreBrowserAcceleratorKeysEnabled) \
  X(IsPinchZoomEnabled)               \
  X(IsSwipeNavigationEnabled)
#define STANDIN_SETTING_NAME(name) constexpr char k##name[] = #name;
STANDIN_SETTINGS(STANDIN_SETTING_NAME)
#define STANDIN_SETTING_SLOTS(name)    \
  v.put_##name = &PutSetting<k##name>; \
  v.get_##name = &GetSetting<k##name>;

Settings* NewSettings() {
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2Settings6Vtbl>();
    STANDIN_SETTINGS(STANDIN_SETTING_SLOTS)
    return v;
  }();
  std::vector<GUID> iids = {
      IID_ICoreWebView2Settings,  IID_ICoreWebView2Settings2,
      IID_ICoreWebView2Settings3, IID_ICoreWebView2Settings4,
      IID_ICoreWebView2Settings5, IID_ICoreWebView2Settings6};
  // "settings old": a runtime from before swipe navigation could be turned
  // off, which the host needs; the start fails after the controller exists.
  if (Option(L"settings") == L"old") iids.pop_back();
  return Make<Settings>(vtbl, "settings", std::move(iids));
}

// ---- Web resource request, response and event arguments --------------------

Request* NewRequest(const std::wstring& uri, bool broken_uri) {
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2WebResourceRequestVtbl>();
    v.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* out) {
      Request* request = Self<Request>(self);
      if (request->broken_uri) return E_FAIL;
      *out = TaskCopy(request->uri);
      return S_OK;
    };
    v.get_Method = [](ICoreWebView2WebResourceRequest*, LPWSTR* out) {
      *out = TaskCopy(L"GET");
      return S_OK;
    };
    return v;
  }();
  Request* request =
      Make<Request>(vtbl, "request", {IID_ICoreWebView2WebResourceRequest});
  request->uri = uri;
  request->broken_uri = broken_uri;
  return request;
}

Response* NewResponse() {
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2WebResourceResponseVtbl>();
    v.get_StatusCode = [](ICoreWebView2WebResourceResponse* self, int* out) {
      *out = Self<Response>(self)->status;
      return S_OK;
    };
    return v;
  }();
  Response* response =
      Make<Response>(vtbl, "response", {IID_ICoreWebView2WebResourceResponse});
  response->destroy = [](Object* self) {
    auto* dying = static_cast<Response*>(self);
    if (dying->content != nullptr)
      dying->content->lpVtbl->Release(dying->content);
    delete dying;
  };
  return response;
}

ResourceArgs* NewResourceArgs(const std::wstring& uri, bool broken_uri) {
  using I = ICoreWebView2WebResourceRequestedEventArgs;
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
    v.get_Request = [](I* self, ICoreWebView2WebResourceRequest** out) {
      ResourceArgs* args = Self<ResourceArgs>(self);
      AddRef(args->request);
      *out = As<ICoreWebView2WebResourceRequest>(args->request);
      return S_OK;
    };
    v.put_Response = [](I* self, ICoreWebView2WebResourceResponse* response) {
      ResourceArgs* args = Self<ResourceArgs>(self);
      Response* given =
          response != nullptr ? Self<Response>(response) : nullptr;
      if (given != nullptr) AddRef(given);
      if (args->response != nullptr) Release(args->response);
      args->response = given;
      return S_OK;
    };
    v.get_ResourceContext = [](I*, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) {
      *out = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
      return S_OK;
    };
    return v;
  }();
  ResourceArgs* args = Make<ResourceArgs>(
      vtbl, "resourceArgs", {IID_ICoreWebView2WebResourceRequestedEventArgs});
  args->request = NewRequest(uri, broken_uri);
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
  stream->lpVtbl->Seek(stream, start, STREAM_SEEK_SET, nullptr);
  char buffer[4096];
  ULONG got = 0;
  while (
      SUCCEEDED(stream->lpVtbl->Read(stream, buffer, sizeof(buffer), &got)) &&
      got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

// ---- Other event arguments -------------------------------------------------

MessageArgs* NewMessageArgs(const std::wstring& source,
                            const std::wstring& json) {
  using I = ICoreWebView2WebMessageReceivedEventArgs;
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
    v.get_Source = [](I* self, LPWSTR* out) {
      *out = TaskCopy(Self<MessageArgs>(self)->source);
      return S_OK;
    };
    v.get_WebMessageAsJson = [](I* self, LPWSTR* out) {
      *out = TaskCopy(Self<MessageArgs>(self)->json);
      return S_OK;
    };
    v.TryGetWebMessageAsString = [](I*, LPWSTR* out) {
      *out = nullptr;
      return E_INVALIDARG;
    };
    return v;
  }();
  MessageArgs* args = Make<MessageArgs>(
      vtbl, "messageArgs", {IID_ICoreWebView2WebMessageReceivedEventArgs});
  args->source = source;
  args->json = json;
  return args;
}

NavigationArgs* NewNavigationArgs(const std::wstring& uri) {
  using I = ICoreWebView2NavigationStartingEventArgs;
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2NavigationStartingEventArgsVtbl>();
    v.get_Uri = [](I* self, LPWSTR* out) {
      *out = TaskCopy(Self<NavigationArgs>(self)->uri);
      return S_OK;
    };
    v.get_Cancel = [](I* self, BOOL* out) {
      *out = Self<NavigationArgs>(self)->cancel;
      return S_OK;
    };
    v.put_Cancel = [](I* self, BOOL cancel) {
      Self<NavigationArgs>(self)->cancel = cancel;
      return S_OK;
    };
    v.get_IsUserInitiated = [](I*, BOOL* out) {
      *out = TRUE;
      return S_OK;
    };
    return v;
  }();
  NavigationArgs* args = Make<NavigationArgs>(
      vtbl, "navigationArgs", {IID_ICoreWebView2NavigationStartingEventArgs});
  args->uri = uri;
  return args;
}

NewWindowArgs* NewNewWindowArgs(const std::wstring& uri) {
  using I = ICoreWebView2NewWindowRequestedEventArgs;
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2NewWindowRequestedEventArgsVtbl>();
    v.get_Uri = [](I* self, LPWSTR* out) {
      *out = TaskCopy(Self<NewWindowArgs>(self)->uri);
      return S_OK;
    };
    v.put_Handled = [](I* self, BOOL handled) {
      Self<NewWindowArgs>(self)->handled = handled;
      return S_OK;
    };
    v.get_Handled = [](I* self, BOOL* out) {
      *out = Self<NewWindowArgs>(self)->handled;
      return S_OK;
    };
    v.put_NewWindow = [](I* self, ICoreWebView2* view) {
      Self<NewWindowArgs>(self)->new_window = view != nullptr;
      return S_OK;
    };
    return v;
  }();
  NewWindowArgs* args = Make<NewWindowArgs>(
      vtbl, "newWindowArgs", {IID_ICoreWebView2NewWindowRequestedEventArgs});
  args->uri = uri;
  return args;
}

PermissionArgs* NewPermissionArgs(int kind) {
  using I = ICoreWebView2PermissionRequestedEventArgs;
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2PermissionRequestedEventArgsVtbl>();
    v.get_Uri = [](I*, LPWSTR* out) {
      *out = TaskCopy(L"http://kestran.localhost/index.html");
      return S_OK;
    };
    v.get_PermissionKind = [](I* self, COREWEBVIEW2_PERMISSION_KIND* out) {
      *out = Self<PermissionArgs>(self)->kind;
      return S_OK;
    };
    v.get_State = [](I* self, COREWEBVIEW2_PERMISSION_STATE* out) {
      *out = Self<PermissionArgs>(self)->state;
      return S_OK;
    };
    v.put_State = [](I* self, COREWEBVIEW2_PERMISSION_STATE state) {
      Self<PermissionArgs>(self)->state = state;
      return S_OK;
    };
    return v;
  }();
  PermissionArgs* args = Make<PermissionArgs>(
      vtbl, "permissionArgs", {IID_ICoreWebView2PermissionRequestedEventArgs});
  args->kind = static_cast<COREWEBVIEW2_PERMISSION_KIND>(kind);
  return args;
}

// ---- Context menu ----------------------------------------------------------

MenuItem* NewMenuItem(const std::wstring& name,
                      COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind) {
  using I = ICoreWebView2ContextMenuItem;
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2ContextMenuItemVtbl>();
    v.get_Name = [](I* self, LPWSTR* out) {
      *out = TaskCopy(Self<MenuItem>(self)->item_name);
      return S_OK;
    };
    v.get_Kind = [](I* self, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* out) {
      *out = Self<MenuItem>(self)->kind;
      return S_OK;
    };
    return v;
  }();
  MenuItem* item =
      Make<MenuItem>(vtbl, "menuItem", {IID_ICoreWebView2ContextMenuItem});
  item->item_name = name;
  item->kind = kind;
  return item;
}

MenuItems* NewMenuItems() {
  using I = ICoreWebView2ContextMenuItemCollection;
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2ContextMenuItemCollectionVtbl>();
    v.get_Count = [](I* self, UINT32* out) {
      *out = static_cast<UINT32>(Self<MenuItems>(self)->items.size());
      return S_OK;
    };
    v.GetValueAtIndex = [](I* self, UINT32 index,
                           ICoreWebView2ContextMenuItem** out) {
      auto& items = Self<MenuItems>(self)->items;
      if (index >= items.size()) return E_INVALIDARG;
      AddRef(items[index]);
      *out = As<ICoreWebView2ContextMenuItem>(items[index]);
      return S_OK;
    };
    v.RemoveValueAtIndex = [](I* self, UINT32 index) {
      auto& items = Self<MenuItems>(self)->items;
      if (index >= items.size()) return E_INVALIDARG;
      Release(items[index]);
      items.erase(items.begin() + index);
      return S_OK;
    };
    return v;
  }();
  MenuItems* items = Make<MenuItems>(
      vtbl, "menuItems", {IID_ICoreWebView2ContextMenuItemCollection});
  items->destroy = [](Object* self) {
    auto* dying = static_cast<MenuItems*>(self);
    for (MenuItem* item : dying->items) Release(item);
    delete dying;
  };
  return items;
}

MenuTarget* NewMenuTarget(const std::wstring& where) {
  using I = ICoreWebView2ContextMenuTarget;
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2ContextMenuTargetVtbl>();
    v.get_Kind = [](I* self, COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* out) {
      *out = Self<MenuTarget>(self)->kind;
      return S_OK;
    };
    v.get_IsEditable = [](I* self, BOOL* out) {
      *out = Self<MenuTarget>(self)->editable;
      return S_OK;
    };
    return v;
  }();
  MenuTarget* target = Make<MenuTarget>(vtbl, "menuTarget",
                                        {IID_ICoreWebView2ContextMenuTarget});
  target->kind = where == L"text"
                     ? COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_SELECTED_TEXT
                     : COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
  target->editable = where == L"editable";
  return target;
}

COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND ItemKind(const std::wstring& kind) {
  if (kind == L"checkbox") return COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_CHECK_BOX;
  if (kind == L"radio") return COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_RADIO;
  if (kind == L"separator")
    return COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
  if (kind == L"submenu") return COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU;
  return COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
}

MenuArgs* NewMenuArgs(const std::wstring& where, const std::wstring& entries) {
  using I = ICoreWebView2ContextMenuRequestedEventArgs;
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2ContextMenuRequestedEventArgsVtbl>();
    v.get_MenuItems = [](I* self,
                         ICoreWebView2ContextMenuItemCollection** out) {
      MenuArgs* args = Self<MenuArgs>(self);
      AddRef(args->items);
      *out = As<ICoreWebView2ContextMenuItemCollection>(args->items);
      return S_OK;
    };
    v.get_ContextMenuTarget = [](I* self,
                                 ICoreWebView2ContextMenuTarget** out) {
      MenuArgs* args = Self<MenuArgs>(self);
      AddRef(args->target);
      *out = As<ICoreWebView2ContextMenuTarget>(args->target);
      return S_OK;
    };
    v.put_Handled = [](I* self, BOOL handled) {
      Self<MenuArgs>(self)->handled = handled;
      return S_OK;
    };
    v.get_Handled = [](I* self, BOOL* out) {
      *out = Self<MenuArgs>(self)->handled;
      return S_OK;
    };
    return v;
  }();
  MenuArgs* args = Make<MenuArgs>(
      vtbl, "menuArgs", {IID_ICoreWebView2ContextMenuRequestedEventArgs});
  args->items = NewMenuItems();
  args->target = NewMenuTarget(where);
  // "name:kind,name:kind,..."
  std::size_t from = 0;
  while (from < entries.size()) {
    std::size_t comma = entries.find(L',', from);
    if (comma == std::wstring::npos) comma = entries.size();
    const std::wstring entry = entries.substr(from, comma - from);
    const std::size_t colon = entry.find(L':');
    args->items->items.push_back(NewMenuItem(
        entry.substr(0, colon),
        ItemKind(colon == std::wstring::npos ? L"" : entry.substr(colon + 1))));
    from = comma + 1;
  }
  args->destroy = [](Object* self) {
    auto* dying = static_cast<MenuArgs*>(self);
    Release(dying->items);
    Release(dying->target);
    delete dying;
  };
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

template <class Handler>
Handler* HandlerFor(WebView* view, const char* event) {
  return reinterpret_cast<Handler*>(view->handlers[event]);
}

void PlayRequest(WebView* view, const std::wstring& uri,
                 const std::wstring& mode) {
  auto* handler = HandlerFor<ICoreWebView2WebResourceRequestedEventHandler>(
      view, "WebResourceRequested");
  if (handler == nullptr || !Matches(view->filters, uri)) {
    Log("answer", ",\"uri\":" + Json(Utf8(uri)) + ",\"intercepted\":false");
    return;
  }
  if (mode == L"broken-response" && g_environment != nullptr) {
    g_environment->response_broken_once = true;
  }
  ResourceArgs* args = NewResourceArgs(uri, mode == L"broken-uri");
  const HRESULT hr = handler->lpVtbl->Invoke(
      handler, As<ICoreWebView2>(view),
      As<ICoreWebView2WebResourceRequestedEventArgs>(args));
  std::string members = ",\"uri\":" + Json(Utf8(uri)) +
                        ",\"intercepted\":true,\"hr\":" + std::to_string(hr);
  if (Response* response = args->response) {
    members += ",\"status\":" + std::to_string(response->status) +
               ",\"reason\":" + Json(Utf8(response->reason)) +
               ",\"headers\":" + Json(Utf8(response->headers)) +
               ",\"hasBody\":" + Bool(response->content != nullptr) +
               ",\"bodyBase64\":" + Json(Base64(ReadStream(response->content)));
  }
  Log("answer", members);
  Release(args);
}

void PlayMessage(WebView* view, const std::wstring& source,
                 const std::wstring& json) {
  auto* handler = HandlerFor<ICoreWebView2WebMessageReceivedEventHandler>(
      view, "WebMessageReceived");
  if (handler == nullptr) return Log("message", ",\"delivered\":false");
  MessageArgs* args = NewMessageArgs(source, json);
  handler->lpVtbl->Invoke(handler, As<ICoreWebView2>(view),
                          As<ICoreWebView2WebMessageReceivedEventArgs>(args));
  Release(args);
}

void PlayNavigation(WebView* view, const std::wstring& uri) {
  auto* handler = HandlerFor<ICoreWebView2NavigationStartingEventHandler>(
      view, "NavigationStarting");
  NavigationArgs* args = NewNavigationArgs(uri);
  if (handler != nullptr) {
    handler->lpVtbl->Invoke(handler, As<ICoreWebView2>(view),
                            As<ICoreWebView2NavigationStartingEventArgs>(args));
  }
  Log("navigation",
      ",\"uri\":" + Json(Utf8(uri)) + ",\"cancel\":" + Bool(args->cancel));
  Release(args);
}

void PlayNewWindow(WebView* view, const std::wstring& uri) {
  auto* handler = HandlerFor<ICoreWebView2NewWindowRequestedEventHandler>(
      view, "NewWindowRequested");
  NewWindowArgs* args = NewNewWindowArgs(uri);
  if (handler != nullptr) {
    handler->lpVtbl->Invoke(handler, As<ICoreWebView2>(view),
                            As<ICoreWebView2NewWindowRequestedEventArgs>(args));
  }
  Log("newWindow",
      ",\"uri\":" + Json(Utf8(uri)) + ",\"handled\":" + Bool(args->handled) +
          ",\"newWindow\":" + (args->new_window ? "true" : "false"));
  Release(args);
}

void PlayPermission(WebView* view, int kind) {
  auto* handler = HandlerFor<ICoreWebView2PermissionRequestedEventHandler>(
      view, "PermissionRequested");
  PermissionArgs* args = NewPermissionArgs(kind);
  if (handler != nullptr) {
    handler->lpVtbl->Invoke(
        handler, As<ICoreWebView2>(view),
        As<ICoreWebView2PermissionRequestedEventArgs>(args));
  }
  Log("permission", ",\"kind\":" + std::to_string(kind) +
                        ",\"state\":" + std::to_string(args->state));
  Release(args);
}

void PlayContextMenu(WebView* view, const std::wstring& where,
                     const std::wstring& entries) {
  auto* handler = HandlerFor<ICoreWebView2ContextMenuRequestedEventHandler>(
      view, "ContextMenuRequested");
  MenuArgs* args = NewMenuArgs(where, entries);
  if (handler != nullptr) {
    handler->lpVtbl->Invoke(
        handler, As<ICoreWebView2>(view),
        As<ICoreWebView2ContextMenuRequestedEventArgs>(args));
  }
  std::string shown;
  for (const MenuItem* item : args->items->items) {
    shown += (shown.empty() ? "" : ",") + Json(Utf8(item->item_name));
  }
  Log("contextMenu",
      ",\"handled\":" + Bool(args->handled) + ",\"items\":[" + shown + "]");
  Release(args);
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Plays the script from line `from` on; a `waitfor` line whose file is not
// there yet, or a `waitscript` line before that many scripts have run,
// resumes later, leaving the message loop free meanwhile.
void PlayFrom(WebView* view, std::size_t from) {
  const auto& script = Script();
  for (std::size_t i = from; i < script.size(); ++i) {
    const auto& fields = script[i];
    const std::wstring& verb = fields[0];
    const std::wstring first = fields.size() > 1 ? fields[1] : L"";
    const std::wstring second = fields.size() > 2 ? fields[2] : L"";
    if (verb == L"request") {
      PlayRequest(view, first, second);
    } else if (verb == L"message") {
      PlayMessage(view, first, second);
    } else if (verb == L"navigate") {
      PlayNavigation(view, first);
    } else if (verb == L"newwindow") {
      PlayNewWindow(view, first);
    } else if (verb == L"permission") {
      PlayPermission(view, _wtoi(first.c_str()));
    } else if (verb == L"contextmenu") {
      PlayContextMenu(view, first, second);
    } else if (verb == L"waitfor" || verb == L"waitscript") {
      const bool waiting = verb == L"waitfor"
                               ? !FileExists(first)
                               : view->scripts_run < _wtoi(first.c_str());
      if (waiting) {
        AddRef(view);
        Later(
            [view, i] {
              PlayFrom(view, i);
              Release(view);
            },
            100);
        return;
      }
    } else if (verb == L"document") {
      view->source = first;
    } else if (verb == L"windowstate") {
      Log("windowState",
          ",\"minimized\":" + Bool(IsIconic(g_parent)) +
              ",\"foreground\":" + Bool(GetForegroundWindow() == g_parent));
    } else if (verb == L"resize") {
      // The user drags the frame to this outer size (physical pixels).
      SetWindowPos(g_parent, nullptr, 0, 0, _wtoi(first.c_str()),
                   _wtoi(second.c_str()),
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

// ---- ICoreWebView2 (up to _11) ---------------------------------------------

using ViewI = ICoreWebView2_11;

constexpr char kNavigationStarting[] = "NavigationStarting";
constexpr char kFrameNavigationStarting[] = "FrameNavigationStarting";
constexpr char kNewWindowRequested[] = "NewWindowRequested";
constexpr char kPermissionRequested[] = "PermissionRequested";
constexpr char kWebMessageReceived[] = "WebMessageReceived";
constexpr char kWebResourceRequested[] = "WebResourceRequested";
constexpr char kContextMenuRequested[] = "ContextMenuRequested";

// The handler interface the SDK names for each event.
const IID* HandlerIid(const char* name) {
  const std::string event = name;
  if (event == kNavigationStarting || event == kFrameNavigationStarting)
    return &IID_ICoreWebView2NavigationStartingEventHandler;
  if (event == kNewWindowRequested)
    return &IID_ICoreWebView2NewWindowRequestedEventHandler;
  if (event == kPermissionRequested)
    return &IID_ICoreWebView2PermissionRequestedEventHandler;
  if (event == kWebMessageReceived)
    return &IID_ICoreWebView2WebMessageReceivedEventHandler;
  if (event == kWebResourceRequested)
    return &IID_ICoreWebView2WebResourceRequestedEventHandler;
  return &IID_ICoreWebView2ContextMenuRequestedEventHandler;
}

template <const char* Name, class Handler>
HRESULT STDMETHODCALLTYPE AddHandler(ViewI* self, Handler* handler,
                                     EventRegistrationToken* token) {
  Handler* held = HoldHandler(handler, *HandlerIid(Name), Name);
  if (held == nullptr) return E_NOINTERFACE;
  WebView* view = Self<WebView>(self);
  IUnknown*& slot = view->handlers[Name];
  if (slot != nullptr) slot->lpVtbl->Release(slot);
  slot = reinterpret_cast<IUnknown*>(held);
  if (token != nullptr)
    token->value = static_cast<INT64>(view->handlers.size());
  return S_OK;
}

void LogSettings(const Settings* settings) {
  std::string members;
  for (const auto& [name, value] : settings->values) {
    members += "," + Json(name) + ":" + Bool(value);
  }
  Log("settings", members);
}

WebView* NewWebView() {
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2_11Vtbl>();
    v.get_Settings = [](ViewI* self, ICoreWebView2Settings** out) {
      WebView* view = Self<WebView>(self);
      AddRef(view->settings);
      *out = As<ICoreWebView2Settings>(view->settings);
      return S_OK;
    };
    v.Navigate = [](ViewI* self, LPCWSTR uri) {
      WebView* view = Self<WebView>(self);
      view->source = uri != nullptr ? uri : L"";
      Log("navigate", ",\"uri\":" + Json(Utf8(uri != nullptr ? uri : L"")));
      LogSettings(view->settings);
      AddRef(view);
      Later([view] {
        PlayFrom(view, 0);
        Release(view);
      });
      return S_OK;
    };
    v.AddWebResourceRequestedFilter =
        [](ViewI* self, LPCWSTR uri,
           COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
          WebView* view = Self<WebView>(self);
          view->filters.push_back(uri != nullptr ? uri : L"");
          Log("filter", ",\"uri\":" + Json(Utf8(view->filters.back())) +
                            ",\"context\":" + std::to_string(context));
          return S_OK;
        };
    v.get_Source = [](ViewI* self, LPWSTR* out) {
      *out = TaskCopy(Self<WebView>(self)->source);
      return S_OK;
    };
    // The page runs the script: logged with the document it ran in; the
    // host's handler hears of the result later, as from the runtime.
    v.ExecuteScript = [](ViewI* self, LPCWSTR script,
                         ICoreWebView2ExecuteScriptCompletedHandler* done) {
      WebView* view = Self<WebView>(self);
      ++view->scripts_run;
      Log("script",
          ",\"text\":" + Json(Utf8(script != nullptr ? script : L"")) +
              ",\"document\":" + Json(Utf8(view->source)) +
              ",\"handlerGiven\":" + Bool(done != nullptr));
      if (done == nullptr) return S_OK;
      auto* held =
          HoldHandler(done, IID_ICoreWebView2ExecuteScriptCompletedHandler,
                      "ExecuteScriptCompleted");
      if (held == nullptr) return E_NOINTERFACE;
      Later([held] {
        held->lpVtbl->Invoke(held, S_OK, L"null");
        held->lpVtbl->Release(held);
      });
      return S_OK;
    };
    v.PostWebMessageAsJson = [](ViewI*, LPCWSTR json) {
      Log("reply", ",\"json\":" + Json(Utf8(json != nullptr ? json : L"")));
      return S_OK;
    };
    v.add_NavigationStarting = &AddHandler<kNavigationStarting>;
    v.add_FrameNavigationStarting = &AddHandler<kFrameNavigationStarting>;
    v.add_NewWindowRequested = &AddHandler<kNewWindowRequested>;
    v.add_PermissionRequested = &AddHandler<kPermissionRequested>;
    v.add_WebMessageReceived = &AddHandler<kWebMessageReceived>;
    v.add_WebResourceRequested = &AddHandler<kWebResourceRequested>;
    v.add_ContextMenuRequested = &AddHandler<kContextMenuRequested>;
    return v;
  }();
  WebView* view = Make<WebView>(
      vtbl, "webView",
      {IID_ICoreWebView2, IID_ICoreWebView2_2, IID_ICoreWebView2_3,
       IID_ICoreWebView2_4, IID_ICoreWebView2_5, IID_ICoreWebView2_6,
       IID_ICoreWebView2_7, IID_ICoreWebView2_8, IID_ICoreWebView2_9,
       IID_ICoreWebView2_10, IID_ICoreWebView2_11});
  view->settings = NewSettings();
  view->destroy = [](Object* self) {
    auto* dying = static_cast<WebView*>(self);
    for (auto& [name, handler] : dying->handlers) {
      if (handler != nullptr) handler->lpVtbl->Release(handler);
    }
    Release(dying->settings);
    delete dying;
  };
  return view;
}

// ---- ICoreWebView2Controller
// -------------------------------------------------

void BrowserProcessExits();

Controller* NewController(HWND parent) {
  using I = ICoreWebView2Controller;
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2ControllerVtbl>();
    v.put_Bounds = [](I* self, RECT bounds) {
      // The parent's inner area at this moment, to compare with.
      RECT client{};
      GetClientRect(Self<Controller>(self)->parent, &client);
      Log("bounds",
          ",\"left\":" + std::to_string(bounds.left) +
              ",\"top\":" + std::to_string(bounds.top) +
              ",\"width\":" + std::to_string(bounds.right - bounds.left) +
              ",\"height\":" + std::to_string(bounds.bottom - bounds.top) +
              ",\"clientWidth\":" + std::to_string(client.right) +
              ",\"clientHeight\":" + std::to_string(client.bottom));
      return S_OK;
    };
    v.put_IsVisible = [](I*, BOOL visible) {
      Log("visible", ",\"value\":" + Bool(visible));
      return S_OK;
    };
    v.MoveFocus = [](I*, COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
      Log("focus", ",\"reason\":" + std::to_string(reason));
      return S_OK;
    };
    v.NotifyParentWindowPositionChanged = [](I*) { return S_OK; };
    v.Close = [](I*) {
      Log("controllerClose");
      BrowserProcessExits();
      return S_OK;
    };
    v.get_CoreWebView2 = [](I* self, ICoreWebView2** out) {
      Controller* controller = Self<Controller>(self);
      AddRef(controller->view);
      *out = As<ICoreWebView2>(controller->view);
      return S_OK;
    };
    return v;
  }();
  Controller* controller =
      Make<Controller>(vtbl, "controller", {IID_ICoreWebView2Controller});
  controller->parent = parent;
  controller->view = NewWebView();
  controller->destroy = [](Object* self) {
    auto* dying = static_cast<Controller*>(self);
    Release(dying->view);
    delete dying;
  };
  return controller;
}

// ---- ICoreWebView2Environment (up to 5)
// --------------------------------------

using EnvironmentI = ICoreWebView2Environment5;

// After the controller's close the browser process exits (when the script
// says, or never), and the environment raises BrowserProcessExited.
void BrowserProcessExits() {
  const std::wstring when = Option(L"browserexit");
  if (when == L"never" || g_environment == nullptr) return;
  const UINT delay =
      when.empty() ? 300 : static_cast<UINT>(_wtoi(when.c_str()));
  Environment* environment = g_environment;
  AddRef(environment);
  Later(
      [environment] {
        Log("browserExited");
        const auto handlers =
            environment->exit_handlers;  // a handler may remove itself
        for (const auto& [token, handler] : handlers) {
          handler->lpVtbl->Invoke(
              handler, As<ICoreWebView2Environment>(environment), nullptr);
        }
        Release(environment);
      },
      delay);
}

Environment* NewEnvironment() {
  static const auto vtbl = [] {
    auto v = NewVtbl<ICoreWebView2Environment5Vtbl>();
    v.CreateCoreWebView2Controller =
        [](EnvironmentI*, HWND parent,
           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
          Log("controller", ",\"parentIsWindow\":" + Bool(IsWindow(parent)));
          g_parent = parent;
          auto* held = HoldHandler(
              done,
              IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
              "CreateCoreWebView2ControllerCompleted");
          if (held == nullptr) return E_NOINTERFACE;
          Later([held, parent] {
            Controller* controller = NewController(parent);
            held->lpVtbl->Invoke(held, S_OK,
                                 As<ICoreWebView2Controller>(controller));
            Release(controller);
            held->lpVtbl->Release(held);
          });
          return S_OK;
        };
    v.CreateWebResourceResponse =
        [](EnvironmentI* self, IStream* content, int status, LPCWSTR reason,
           LPCWSTR headers, ICoreWebView2WebResourceResponse** out) {
          Environment* environment = Self<Environment>(self);
          if (content != nullptr && environment->response_broken_once) {
            environment->response_broken_once = false;
            Log("responseRefused");
            return E_OUTOFMEMORY;
          }
          Response* response = NewResponse();
          if (content != nullptr) content->lpVtbl->AddRef(content);
          response->content = content;
          response->status = status;
          response->reason = reason != nullptr ? reason : L"";
          response->headers = headers != nullptr ? headers : L"";
          *out = As<ICoreWebView2WebResourceResponse>(response);
          return S_OK;
        };
    v.get_BrowserVersionString = [](EnvironmentI*, LPWSTR* out) {
      *out = TaskCopy(L"0.0.0.0-standin");
      return S_OK;
    };
    v.add_BrowserProcessExited =
        [](EnvironmentI* self,
           ICoreWebView2BrowserProcessExitedEventHandler* handler,
           EventRegistrationToken* token) {
          auto* held = HoldHandler(
              handler, IID_ICoreWebView2BrowserProcessExitedEventHandler,
              "BrowserProcessExited");
          if (held == nullptr || token == nullptr) return E_INVALIDARG;
          Environment* environment = Self<Environment>(self);
          token->value = environment->next_token++;
          environment->exit_handlers[token->value] = held;
          return S_OK;
        };
    v.remove_BrowserProcessExited = [](EnvironmentI* self,
                                       EventRegistrationToken token) {
      auto& handlers = Self<Environment>(self)->exit_handlers;
      const auto found = handlers.find(token.value);
      if (found == handlers.end()) return E_INVALIDARG;
      found->second->lpVtbl->Release(found->second);
      handlers.erase(found);
      Log("exitHandlerRemoved");
      return S_OK;
    };
    return v;
  }();
  Environment* environment = Make<Environment>(
      vtbl, "environment",
      {IID_ICoreWebView2Environment, IID_ICoreWebView2Environment2,
       IID_ICoreWebView2Environment3, IID_ICoreWebView2Environment4,
       IID_ICoreWebView2Environment5});
  environment->destroy = [](Object* self) {
    auto* dying = static_cast<Environment*>(self);
    for (auto& [token, handler] : dying->exit_handlers) {
      handler->lpVtbl->Release(handler);
    }
    if (g_environment == dying) g_environment = nullptr;
    delete dying;
  };
  return environment;
}

}  // namespace
}  // namespace standin

// ---- The loader's exports, with WebView2.h's signatures
// ----------------------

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
    CreateCoreWebView2EnvironmentWithOptions(
        PCWSTR browser_folder, PCWSTR user_data_folder,
        ICoreWebView2EnvironmentOptions* options,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  using namespace standin;
  const std::wstring mode = Option(L"environment");
  Log("environment",
      ",\"browserFolderGiven\":" + Bool(browser_folder != nullptr) +
          ",\"userDataFolder\":" +
          (user_data_folder != nullptr ? Json(Utf8(user_data_folder))
                                       : std::string("null")) +
          ",\"optionsGiven\":" + Bool(options != nullptr));
  if (mode == L"missing") return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  auto* held = HoldHandler(
      done, IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      "CreateCoreWebView2EnvironmentCompleted");
  if (held == nullptr) return E_NOINTERFACE;
  // "environmentdelay <ms>": a slow first start, its window not shown yet.
  const std::wstring delay = Option(L"environmentdelay");
  Later(
      [held, mode] {
        if (mode == L"missing-later" || mode == L"fail") {
          const HRESULT error = mode == L"fail"
                                    ? E_FAIL
                                    : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
          held->lpVtbl->Invoke(held, error, nullptr);
          // A dialog shown inside the handler would still be open here.
          Log("environmentHandlerReturned");
        } else {
          Environment* environment = NewEnvironment();
          g_environment = environment;
          held->lpVtbl->Invoke(held, S_OK,
                               As<ICoreWebView2Environment>(environment));
          Release(environment);
        }
        held->lpVtbl->Release(held);
      },
      delay.empty() ? 0 : static_cast<UINT>(_wtoi(delay.c_str())));
  return S_OK;
}
