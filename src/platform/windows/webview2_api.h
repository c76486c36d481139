// The WebView2 COM interfaces that the Windows host calls or implements, in
// the project's own declarations: the SDK is not installed here, and the host
// needs only a small part of it. Every interface below is a published COM
// interface, so its IID and the order of its methods are fixed for good.
// webview2_facts.tsv holds those facts (interface, IID, methods in slot
// order); webview2_api_test.cpp checks every slot and IID declared here
// against it, and the tests' stand-in runtime is built from the same table.
//
// Parameters whose interfaces the host never touches are declared as plain
// IUnknown pointers (a pointer is a pointer to the ABI); they keep their
// slots so that the methods after them land where the runtime has them.
// Strings that the runtime hands out are freed with CoTaskMemFree.
#ifndef KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_API_H_
#define KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_API_H_

#include <objidl.h>
#include <unknwn.h>
#include <windows.h>

#include <cstdint>

#include "core/ascii.h"

// COM interfaces have no virtual destructor: it would take a slot that the
// runtime's objects do not have. Implementations delete themselves in Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace kestran::webview2 {

// An IID from its usual text form, e.g. "76eceacb-0462-4d94-ac83-423a6793775e",
// so that the declarations read like the facts table.
constexpr unsigned HexValue(const char (&text)[37], int from, int digits) {
  // Unsigned and 32 bits wide, so the longest field read, the eight digits of Data1, fits exactly.
  unsigned value = 0;
  for (int i = from; i < from + digits; ++i) {
    // Most significant digit first: "0462" gives 0, 4, 4 * 16 + 6 = 70, then 70 * 16 + 2 = 1122,
    // which is 0x0462.
    value = value * 16 + static_cast<unsigned>(HexDigitValue(text[i]));
  }
  return value;
}

// The parameter takes an array of exactly 37 characters, 36 of text and the closing null, so an
// IID with a digit too many or too few does not compile. The fields sit at fixed places between
// the dashes at 8, 13, 18 and 23.
constexpr GUID Guid(const char (&text)[37]) {
  GUID guid{};
  guid.Data1 = HexValue(text, 0, 8);
  // Four hex digits are at most 0xffff, so narrowing to 16 bits loses nothing.
  guid.Data2 = static_cast<unsigned short>(HexValue(text, 9, 4));
  guid.Data3 = static_cast<unsigned short>(HexValue(text, 14, 4));
  // Where each byte of Data4 starts in the text. The step from 21 to 24 jumps the dash at 23. For
  // "76eceacb-0462-4d94-ac83-423a6793775e" the bytes are ac, 83, then 42, 3a, 67, 93, 77, 5e. They
  // keep the order of the text, while the three fields before them are numbers stored in the
  // machine's byte order.
  constexpr int kBytes[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    guid.Data4[i] = static_cast<unsigned char>(HexValue(text, kBytes[i], 2));
  }
  return guid;
}

// The runtime's handle for one event subscription.
struct EventRegistrationToken {
  // Written by an add_ method and passed by value to the remove_ method of the same event. The
  // number has a meaning only to the object that gave it out.
  std::int64_t value;
};

// The fixed int type gives the enum the size the ABI expects. It also lets get_ResourceContext
// store a kind that has no name here without leaving the enum's range.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
};

// DEFAULT leaves the decision to the engine, which may ask the user, so a handler that wants a
// refusal has to set DENY itself.
enum COREWEBVIEW2_PERMISSION_STATE : int {
  COREWEBVIEW2_PERMISSION_STATE_DEFAULT = 0,
  COREWEBVIEW2_PERMISSION_STATE_ALLOW = 1,
  COREWEBVIEW2_PERMISSION_STATE_DENY = 2,
};

// Tells the engine that the host moved the focus, not the user stepping through controls with Tab.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
};

// The host reads the kind only to pass it on; any value is refused.
using COREWEBVIEW2_PERMISSION_KIND = int;

// The interfaces name each other in circles (the environment's method takes a handler whose Invoke
// receives a controller, which in turn hands out the view). A pointer parameter needs only the
// name, so these lines let the definitions below stand in any order.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;

// ---- Completion handlers the host implements ------------------------------

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // A static member takes no room in the object and no slot in its table, so an IID can sit inside
  // the interface without moving a method. The same holds for each kIid below.
  static constexpr GUID kIid = Guid("4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d");
  // Slot 3, right after the three methods of IUnknown. `result` is only lent for the call: a host
  // that keeps it must AddRef it, as WebView::OnEnvironment does. It is to be used only after
  // `error` has been checked.
  virtual HRESULT STDMETHODCALLTYPE
  Invoke(HRESULT error, ICoreWebView2Environment* result) = 0;
};

// The second step of the start, reached only once an environment exists. The controller is lent in
// the same way, and WebView::OnController takes its own reference before it sets the view up.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  static constexpr GUID kIid = Guid("6c4819f3-c9b7-4260-8127-c9f5bde7f68c");
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT error,
                                           ICoreWebView2Controller* result) = 0;
};

// ---- Event handlers the host implements -----------------------------------

struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  // Invoke runs for requests that match a filter given to AddWebResourceRequestedFilter; a handler
  // registered without one is not called.
  static constexpr GUID kIid = Guid("ab00b74c-15f1-4646-80e8-e76341d25d71");
  virtual HRESULT STDMETHODCALLTYPE
  Invoke(ICoreWebView2* sender,
         ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

// Runs once for each message the page posts. `args` belongs to the call, so what a later answer
// needs has to be copied out first; AnswerTokenMessage copies the text and keeps the view by
// reference.
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  static constexpr GUID kIid = Guid("57213f19-00e6-49fa-8e07-898ea01ecbd2");
  virtual HRESULT STDMETHODCALLTYPE
  Invoke(ICoreWebView2* sender,
         ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

// One type for two events, the top document's navigations and those of frames, which is why a
// single object can be registered for both.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  static constexpr GUID kIid = Guid("9adbe429-f36d-432b-9ddc-f8881fbd76e3");
  virtual HRESULT STDMETHODCALLTYPE
  Invoke(ICoreWebView2* sender,
         ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

// The decision is carried back through `args`; the returned HRESULT only says whether the handler
// itself worked.
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  static constexpr GUID kIid = Guid("d4c185fe-c81c-4989-97af-2d3fa7ab5651");
  virtual HRESULT STDMETHODCALLTYPE
  Invoke(ICoreWebView2* sender,
         ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// Same pattern: the handler answers by setting the state on `args` before it returns.
struct ICoreWebView2PermissionRequestedEventHandler : IUnknown {
  static constexpr GUID kIid = Guid("15e1c6a3-c72a-4df3-91d7-d097fbec6bfd");
  virtual HRESULT STDMETHODCALLTYPE
  Invoke(ICoreWebView2* sender,
         ICoreWebView2PermissionRequestedEventArgs* args) = 0;
};

// ---- Runtime objects the host calls ---------------------------------------

struct ICoreWebView2Environment : IUnknown {
  static constexpr GUID kIid = Guid("b96d755e-0319-4e92-a296-23436f46a1fc");
  // Success means only that the work has begun. The controller, or a later failure, arrives
  // through `done`, so a caller has two places to check, as WebView::OnEnvironment and
  // WebView::OnController do between them.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) = 0;
  // `headers` is one text of "Name: value" lines separated by CR LF.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(
      IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
      ICoreWebView2WebResourceResponse** response) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_BrowserVersionString(LPWSTR* version) = 0;
  // The first of many events kept only for their slots. To use one, its real handler interface has
  // to be declared first: the runtime calls Invoke in slot 3 of what it is given, and a plain
  // IUnknown ends at slot 2.
  virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_NewBrowserVersionAvailable(EventRegistrationToken token) = 0;
};

struct ICoreWebView2Controller : IUnknown {
  // The window's side of a web view: place, visibility, focus and lifetime. What concerns the page
  // itself is on ICoreWebView2, which the last method hands out.
  static constexpr GUID kIid = Guid("4d00c0d1-9434-4eb6-8078-8697a560334f");
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  // Bounds are physical pixels of the parent window's client area.
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  // The rectangle holds edges, not a width and height. WebView::Resize passes the client rectangle
  // unchanged: for an inner area of 800 by 600 that is left 0, top 0, right 800, bottom 600, which
  // fills the window.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) = 0;
  // A factor of 1.0 is the page's normal size.
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_ZoomFactorChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_ZoomFactorChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds,
                                                           double factor) = 0;
  // The parent window getting the focus does not by itself put it in the page, so WebView::Focus
  // passes it on with this call.
  virtual HRESULT STDMETHODCALLTYPE
  MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_MoveFocusRequested(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_MoveFocusRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_GotFocus(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_GotFocus(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_LostFocus(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_LostFocus(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;
  // Bounds are relative to the parent, so they stay the same when the window is dragged and
  // put_Bounds would tell the engine nothing new. This call is how it learns of the move.
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Ends the web view at once, whoever still holds references, which Release alone does not
  // promise. WebView::Close therefore calls it first and drops its pointers afterwards.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // The returned pointer carries a reference that the caller has to release. It is slot 25: three
  // of IUnknown and 22 methods before it, a quick check after any edit above.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) = 0;
};

struct ICoreWebView2 : IUnknown {
  // The first version of the interface. Later ones, such as ICoreWebView2_11, have IIDs of their
  // own and are reached with QueryInterface, so this list does not grow: its last method stays in
  // slot 60.
  static constexpr GUID kIid = Guid("76eceacb-0462-4d94-ac83-423a6793775e");
  virtual HRESULT STDMETHODCALLTYPE
  get_Settings(ICoreWebView2Settings** settings) = 0;
  // The address of the top document at the moment of the call. TellPageOfLink reads it afresh each
  // time because the document may have changed since.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  // Returns before the page has loaded, and raises NavigationStarting like any other navigation,
  // so a handler that cancels can stop the host's own address too.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;
  // The runtime takes its own reference to the handler, so the caller may let its pointer go after
  // the call, as GuardWebView and InstallTokenBridge do when they return.
  virtual HRESULT STDMETHODCALLTYPE
  add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                         EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_NavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_ContentLoading(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_ContentLoading(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_SourceChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_SourceChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_HistoryChanged(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_HistoryChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_NavigationCompleted(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_NavigationCompleted(EventRegistrationToken token) = 0;
  // Separate from add_NavigationStarting, which does not report frames: a rule for both needs both
  // registrations.
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler,
      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_FrameNavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(
      IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_FrameNavigationCompleted(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_ScriptDialogOpening(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_ScriptDialogOpening(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                          EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_PermissionRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  add_ProcessFailed(IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_ProcessFailed(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  AddScriptToExecuteOnDocumentCreated(LPCWSTR script, IUnknown* done) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  // The type admits any IUnknown, but the runtime calls Invoke on `done` when the script has run,
  // so it must be the completion handler made for this method. TellPageOfLink passes one that
  // ignores the result.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                                  IUnknown* done) = 0;
  // The runtime's format is an enumeration; an int has the same size and holds its place.
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(int format, IStream* image,
                                                   IUnknown* done) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  // The page receives the parsed value as the data of a "message" event.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
  // The page would receive a plain string here and have to parse it, whereas the JSON form arrives
  // as a value ready for use. The token bridge answers with the JSON form.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;
  // Brings nothing while the IsWebMessageEnabled setting is off.
  virtual HRESULT STDMETHODCALLTYPE
  add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                         EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_WebMessageReceived(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR method, LPCWSTR parameters_json, IUnknown* done) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* can) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* can) = 0;
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetDevToolsProtocolEventReceiver(LPCWSTR event, IUnknown** receiver) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  // With no handler that takes the request over, the engine opens a window of its own.
  virtual HRESULT STDMETHODCALLTYPE
  add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                         EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_NewWindowRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(
      IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  // Exposes a native object to script. The host switches this off with put_AreHostObjectsAllowed
  // and talks to the page by messages instead.
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name,
                                                          VARIANT* object) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  RemoveHostObjectFromScript(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_ContainsFullScreenElement(BOOL* full) = 0;
  // Registering the handler is half of the work; AddWebResourceRequestedFilter names the addresses
  // it is called for.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* handler,
      EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_WebResourceRequested(EventRegistrationToken token) = 0;
  // `uri` may end in "*" to match every address that starts with the rest.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) = 0;
  // Undoes an earlier filter, so it needs the same address and context that were added.
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(
      IUnknown* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  remove_WindowCloseRequested(EventRegistrationToken token) = 0;
};

struct ICoreWebView2Settings : IUnknown {
  // Getters and setters alternate, and one left out would shift each pair after it onto the wrong
  // setting. Changes take hold with the next navigation, so WebView::SetUp applies them before it
  // opens the page. BOOL is a 32-bit integer, so a getter writes four bytes and must not be given
  // a C++ bool.
  static constexpr GUID kIid = Guid("e562e4f0-d7fa-43ac-8d71-c05150499f00");
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_AreDefaultScriptDialogsEnabled(BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  put_AreDefaultScriptDialogsEnabled(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_AreDefaultContextMenusEnabled(BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  put_AreDefaultContextMenusEnabled(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* on) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* on) = 0;
  // Covers Ctrl with plus, minus or the wheel. Pinching is a separate setting on a later
  // interface, which is why ApplyWebViewSettings sets both.
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL on) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* on) = 0;
  // ApplyWebViewSettings leaves this one alone, so the engine's own choice stands.
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL on) = 0;
};

// ---- Event arguments -------------------------------------------------------

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  // One intercepted request. The handler reads it through get_Request and answers with
  // put_Response; if it sets no response, the engine loads the address in its usual way.
  static constexpr GUID kIid = Guid("453e667f-12c7-49d4-be6d-ddbe7956f57a");
  virtual HRESULT STDMETHODCALLTYPE
  get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_Response(ICoreWebView2WebResourceResponse** response) = 0;
  // Takes a response made by the environment's CreateWebResourceResponse, so a handler needs the
  // environment at hand as well as the view.
  virtual HRESULT STDMETHODCALLTYPE
  put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  // For a handler that answers after it has returned: the request stays open until the deferral is
  // completed. Completing needs the deferral's own interface, which a plain IUnknown does not
  // offer.
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown** deferral) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) = 0;
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  static constexpr GUID kIid = Guid("97055cd4-512c-4264-8b5f-e3f446cea6a5");
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Headers(IUnknown** headers) = 0;
};

struct ICoreWebView2WebResourceResponse : IUnknown {
  static constexpr GUID kIid = Guid("aafcc94f-fa27-48fd-97df-830ef75aaec9");
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  // The body is a stream that the engine reads from its current position, so one that was just
  // written has to be set back to its start.
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Headers(IUnknown** headers) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int status) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  static constexpr GUID kIid = Guid("0f99a40c-e962-4207-9e92-e3d542eff849");
  // The address of the document that posted the message.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  // Works for whatever value was posted: the object {id: 1} comes as {"id":1}, and the string a
  // comes as "a" with its quotes. The text is therefore always JSON to be parsed.
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
  // Succeeds only when the page posted a string, so it cannot stand in for the JSON form when the
  // page posts objects.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  static constexpr GUID kIid = Guid("5b495469-e119-438a-9b18-7604f25f2e49");
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) = 0;
  // A redirect raises the event again with the new address, so a check in the handler sees each
  // target and not just the first.
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(IUnknown** headers) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  // There is no deferral on this interface, so the choice has to be made before Invoke returns.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  static constexpr GUID kIid = Guid("34acb11c-fc37-4418-9132-f9c21d1eafb9");
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  // Would let the host supply a web view of its own for the request; GuardWebView leaves it unset.
  virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* view) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** view) = 0;
  // Handled with no new window set: the runtime opens nothing.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown** deferral) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WindowFeatures(IUnknown** features) = 0;
};

struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
  static constexpr GUID kIid = Guid("973ae2ef-ff18-4894-8fb2-3c758f046810");
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_State(COREWEBVIEW2_PERMISSION_STATE* state) = 0;
  // Counts only if set before the handler returns, unless it took a deferral first.
  virtual HRESULT STDMETHODCALLTYPE
  put_State(COREWEBVIEW2_PERMISSION_STATE state) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeferral(IUnknown** deferral) = 0;
};

// ---- The loader's two exports ----------------------------------------------

// Starts creating an environment; `done` is called later on this thread's
// message loop. `options` may be null for the runtime's defaults.
using CreateCoreWebView2EnvironmentWithOptionsFn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);

// The installed runtime's version, or a failure when none is installed.
using GetAvailableCoreWebView2BrowserVersionStringFn =
    HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

}  // namespace kestran::webview2

#pragma GCC diagnostic pop

#endif  // KESTRAN_PLATFORM_WINDOWS_WEBVIEW2_API_H_
