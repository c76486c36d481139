#include "standin_com.h"

namespace standin {

HRESULT STDMETHODCALLTYPE QueryInterface(Object* self, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  bool known = IsEqualIID(iid, IID_IUnknown);
  for (const GUID& own : self->iids) known = known || IsEqualIID(iid, own);
  if (!known) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  *out = self;
  AddRef(self);
  return S_OK;
}

ULONG STDMETHODCALLTYPE AddRef(Object* self) {
  return static_cast<ULONG>(InterlockedIncrement(&self->references));
}

ULONG STDMETHODCALLTYPE Release(Object* self) {
  const LONG left = InterlockedDecrement(&self->references);
  if (left == 0) {
    // CoGetApartmentType fails with CO_E_NOTINITIALIZED once the thread has
    // left COM: a release after CoUninitialize shows here.
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const bool com = SUCCEEDED(CoGetApartmentType(&type, &qualifier));
    Log("released", ",\"object\":" + Json(self->name) +
                        ",\"comInitialized\":" + (com ? "true" : "false"));
    self->destroy(self);
  }
  return static_cast<ULONG>(left);
}

LPWSTR TaskCopy(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

}  // namespace standin
