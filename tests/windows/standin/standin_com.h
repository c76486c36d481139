// COM objects of the stand-in runtime, built the way a C program builds
// them: a struct whose first member points at a table of function pointers,
// filled slot by slot from the facts table. Slots the stand-in does not
// implement hold a stub that logs the call, so a host that calls a slot the
// table does not mean is seen in the log rather than crashing silently.
#ifndef KESTRAN_TESTS_WINDOWS_STANDIN_STANDIN_COM_H_
#define KESTRAN_TESTS_WINDOWS_STANDIN_STANDIN_COM_H_

#include <objbase.h>
#include <windows.h>

#include <array>
#include <string>
#include <utility>

#include "standin_log.h"

namespace standin {

inline constexpr int kMaxSlots = 64;

struct Object {
  void* const* vtable;  // first, as COM requires
  LONG references;
  GUID iid;
  void (*destroy)(Object*);
};

GUID ParseGuid(const char* text);

// IUnknown, shared by every stand-in object.
HRESULT STDMETHODCALLTYPE QueryInterface(Object* self, REFIID iid, void** out);
ULONG STDMETHODCALLTYPE AddRef(Object* self);
ULONG STDMETHODCALLTYPE Release(Object* self);

template <int Slot>
HRESULT STDMETHODCALLTYPE Unexpected(Object* self) {
  Log("unexpected", ",\"iid\":" + Json(GuidText(self->iid)) +
                        ",\"slot\":" + std::to_string(Slot));
  return E_NOTIMPL;
}

template <class Function>
void* Entry(Function function) {
  return reinterpret_cast<void*>(function);
}

template <std::size_t... I>
std::array<void*, kMaxSlots> StubTable(std::index_sequence<I...>) {
  return {Entry(&Unexpected<static_cast<int>(I)>)...};
}

// A vtable for an interface of `slots` slots with IUnknown in place and a
// logging stub everywhere else; the caller fills in what it implements.
inline std::array<void*, kMaxSlots> NewTable() {
  std::array<void*, kMaxSlots> table =
      StubTable(std::make_index_sequence<kMaxSlots>());
  table[0] = Entry(&QueryInterface);
  table[1] = Entry(&AddRef);
  table[2] = Entry(&Release);
  return table;
}

// Makes a T (an Object first, then its own members) with one reference.
template <class T>
T* Make(const std::array<void*, kMaxSlots>& table, const char* iid) {
  T* object = new T();
  object->vtable = table.data();
  object->references = 1;
  object->iid = ParseGuid(iid);
  object->destroy = [](Object* self) { delete static_cast<T*>(self); };
  return object;
}

// Calls slot `slot` of any COM object (the host's handlers).
template <class... Args>
HRESULT CallSlot(void* object, int slot, Args... args) {
  using Function = HRESULT(STDMETHODCALLTYPE*)(void*, Args...);
  void* const* table = *static_cast<void* const* const*>(object);
  return reinterpret_cast<Function>(table[slot])(object, args...);
}
inline ULONG ReleaseOf(void* object) {
  using Function = ULONG(STDMETHODCALLTYPE*)(void*);
  void* const* table = *static_cast<void* const* const*>(object);
  return reinterpret_cast<Function>(table[2])(object);
}

// A copy of `text` that the receiver frees with CoTaskMemFree.
LPWSTR TaskCopy(const std::wstring& text);

}  // namespace standin

#endif  // KESTRAN_TESTS_WINDOWS_STANDIN_STANDIN_COM_H_
