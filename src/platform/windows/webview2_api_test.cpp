// Checks the project's WebView2 declarations against the facts table: every
// method sits in the slot the table gives, every IID is the table's, and the
// enumeration values match. A slot out of place would otherwise show only as
// a wrong call, or a crash, inside Microsoft's runtime on a user's machine.
#include "platform/windows/webview2_api.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kestran::webview2 {
namespace {

// The vtable slot of a virtual member function. With the Itanium C++ ABI
// (GCC, also for Windows targets) a pointer to a virtual member holds one
// plus the byte offset of its vtable entry; a non-virtual one holds an
// address, which is even.
template <class Class, class Function>
std::ptrdiff_t SlotOf(Function Class::*method) {
  struct Representation {
    std::uintptr_t pointer;
    std::ptrdiff_t adjustment;
  } rep{};
  static_assert(sizeof(method) == sizeof(rep));
  std::memcpy(&rep, &method, sizeof(rep));
  if ((rep.pointer & 1) == 0 || rep.adjustment != 0) return -1;
  return static_cast<std::ptrdiff_t>((rep.pointer - 1) / sizeof(void*));
}

std::string GuidText(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof(text),
                "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

struct SlotFact {
  const char* interface_name;
  const char* method;
  std::ptrdiff_t table_slot;
  std::ptrdiff_t declared_slot;
};

struct IidFact {
  const char* interface_name;
  std::string table_iid;
  std::string declared_iid;
};

struct ConstantFact {
  const char* name;
  long long table_value;
  long long declared_value;
};

// Each row pairs the table's fact with what the declarations say. A method
// the table names but the header lacks does not compile, which also fails.
#define KESTRAN_WV2_INTERFACE(name, iid) {#name, iid, GuidText(name::kIid)},
#define KESTRAN_WV2_METHOD(name, slot, method)
#define KESTRAN_WV2_INTERFACE_END(name, count)
#define KESTRAN_WV2_FUNCTION(name)
#define KESTRAN_WV2_CONSTANT(name, value)
const std::vector<IidFact> kIids = {
#include "webview2_facts.inc"
};
#undef KESTRAN_WV2_INTERFACE
#undef KESTRAN_WV2_METHOD

#define KESTRAN_WV2_INTERFACE(name, iid)
#define KESTRAN_WV2_METHOD(name, slot, method) \
  {#name, #method, slot, SlotOf(&name::method)},
const std::vector<SlotFact> kSlots = {
#include "webview2_facts.inc"
};
#undef KESTRAN_WV2_METHOD
#undef KESTRAN_WV2_CONSTANT

#define KESTRAN_WV2_METHOD(name, slot, method)
#define KESTRAN_WV2_CONSTANT(name, value) {#name, value, name},
const std::vector<ConstantFact> kConstants = {
#include "webview2_facts.inc"
};

TEST(WebView2Declarations, EveryMethodSitsInTheSlotOfTheFactsTable) {
  ASSERT_GT(kSlots.size(), 100u);
  for (const SlotFact& fact : kSlots) {
    EXPECT_EQ(fact.declared_slot, fact.table_slot)
        << fact.interface_name << "::" << fact.method;
  }
}

TEST(WebView2Declarations, EveryInterfaceHasTheIidOfTheFactsTable) {
  ASSERT_GT(kIids.size(), 15u);
  for (const IidFact& fact : kIids) {
    EXPECT_EQ(fact.declared_iid, fact.table_iid) << fact.interface_name;
  }
}

TEST(WebView2Declarations, EnumerationValuesMatchTheFactsTable) {
  ASSERT_FALSE(kConstants.empty());
  for (const ConstantFact& fact : kConstants) {
    EXPECT_EQ(fact.declared_value, fact.table_value) << fact.name;
  }
}

// The slot reading itself must be right, or the checks above prove nothing:
// IUnknown's three methods are slots 0, 1 and 2 by definition.
TEST(WebView2Declarations, SlotReadingAgreesWithIUnknown) {
  using QueryInterfaceMethod =
      HRESULT (STDMETHODCALLTYPE IUnknown::*)(REFIID, void**);
  EXPECT_EQ(
      SlotOf(static_cast<QueryInterfaceMethod>(&IUnknown::QueryInterface)), 0);
  EXPECT_EQ(SlotOf(&IUnknown::AddRef), 1);
  EXPECT_EQ(SlotOf(&IUnknown::Release), 2);
}

}  // namespace
}  // namespace kestran::webview2
