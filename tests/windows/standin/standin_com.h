// COM objects of the stand-in runtime, built the way a C program builds
// them, from the C declarations of Microsoft's WebView2.h (compiled with
// CINTERFACE): a struct whose first member points at the interface's
// vtable struct, each method filled in with a function of exactly the
// parameter types the header gives. Methods the stand-in does not implement
// hold a stub that logs the call, so a host that calls a method the stand-in
// does not serve is seen in the log rather than crashing silently.
#ifndef KESTRAN_TESTS_WINDOWS_STANDIN_STANDIN_COM_H_
#define KESTRAN_TESTS_WINDOWS_STANDIN_STANDIN_COM_H_

#include <objbase.h>
#include <windows.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "standin_log.h"

namespace standin {

inline constexpr int kMaxSlots = 256;

struct Object {
  const void* vtable;  // first, as COM requires
  LONG references;
  std::vector<GUID> iids;  // the interfaces it answers to, besides IUnknown
  const char* name;        // for the log of its final release
  void (*destroy)(Object*);
};

// IUnknown, shared by every stand-in object. The final release logs
// whether COM was still initialised on the thread at that moment.
HRESULT STDMETHODCALLTYPE QueryInterface(Object* self, REFIID iid, void** out);
ULONG STDMETHODCALLTYPE AddRef(Object* self);
ULONG STDMETHODCALLTYPE Release(Object* self);

template <int Slot>
HRESULT STDMETHODCALLTYPE Unexpected(Object* self) {
  Log("unexpected",
      ",\"object\":" + Json(self->name) + ",\"slot\":" + std::to_string(Slot));
  return E_NOTIMPL;
}

template <std::size_t... I>
std::array<void*, kMaxSlots> StubTable(std::index_sequence<I...>) {
  return {reinterpret_cast<void*>(&Unexpected<static_cast<int>(I)>)...};
}

// A vtable struct of WebView2.h (all function pointers) with IUnknown in
// place and a logging stub everywhere else; the caller fills in what it
// implements, with the header's types.
template <class Vtbl>
Vtbl NewVtbl() {
  static_assert(sizeof(Vtbl) % sizeof(void*) == 0 &&
                sizeof(Vtbl) <= kMaxSlots * sizeof(void*));
  static const std::array<void*, kMaxSlots> stubs =
      StubTable(std::make_index_sequence<kMaxSlots>());
  Vtbl vtbl;
  std::memcpy(static_cast<void*>(&vtbl), stubs.data(), sizeof(Vtbl));
  vtbl.QueryInterface =
      reinterpret_cast<decltype(vtbl.QueryInterface)>(&QueryInterface);
  vtbl.AddRef = reinterpret_cast<decltype(vtbl.AddRef)>(&AddRef);
  vtbl.Release = reinterpret_cast<decltype(vtbl.Release)>(&Release);
  return vtbl;
}

// Makes a T (an Object first, then its own members) with one reference,
// answering to `iids`.
template <class T, class Vtbl>
T* Make(const Vtbl& vtbl, const char* name, std::vector<GUID> iids) {
  T* object = new T();
  object->vtable = &vtbl;
  object->references = 1;
  object->iids = std::move(iids);
  object->name = name;
  object->destroy = [](Object* self) { delete static_cast<T*>(self); };
  return object;
}

// The object as the interface pointer the host sees, and back.
template <class Interface>
Interface* As(Object* object) {
  return reinterpret_cast<Interface*>(object);
}
template <class T, class Interface>
T* Self(Interface* iface) {
  return static_cast<T*>(reinterpret_cast<Object*>(iface));
}

// A copy of `text` that the receiver frees with CoTaskMemFree.
LPWSTR TaskCopy(const std::wstring& text);

}  // namespace standin

#endif  // KESTRAN_TESTS_WINDOWS_STANDIN_STANDIN_COM_H_
