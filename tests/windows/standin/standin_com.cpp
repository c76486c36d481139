#include "standin_com.h"

#include <cstring>

namespace standin {

GUID ParseGuid(const char* text) {
  GUID guid{};
  const std::wstring braced = L"{" + Wide(text) + L"}";
  IIDFromString(braced.c_str(), &guid);
  return guid;
}

HRESULT STDMETHODCALLTYPE QueryInterface(Object* self, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, self->iid)) {
    *out = self;
    AddRef(self);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE AddRef(Object* self) {
  return static_cast<ULONG>(InterlockedIncrement(&self->references));
}

ULONG STDMETHODCALLTYPE Release(Object* self) {
  const LONG left = InterlockedDecrement(&self->references);
  if (left == 0) self->destroy(self);
  return static_cast<ULONG>(left);
}

LPWSTR TaskCopy(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

}  // namespace standin
