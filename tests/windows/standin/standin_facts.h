// The facts table as the stand-in runtime uses it: for each interface a
// namespace with its IID, its slot count and one constant per method giving
// its slot. The stand-in builds its objects' vtables from these numbers
// alone, never from the host's declarations, so that the host and the
// stand-in meet only where the table says they do.
#ifndef KESTRAN_TESTS_WINDOWS_STANDIN_STANDIN_FACTS_H_
#define KESTRAN_TESTS_WINDOWS_STANDIN_STANDIN_FACTS_H_

namespace standin::facts {

#define KESTRAN_WV2_INTERFACE(name, iid) \
  namespace name {                       \
  inline constexpr char kIid[] = iid;    \
  inline constexpr char kName[] = #name;
#define KESTRAN_WV2_METHOD(name, slot, method) \
  inline constexpr int method = slot;
#define KESTRAN_WV2_INTERFACE_END(name, count) \
  inline constexpr int kSlots = count;         \
  }
#define KESTRAN_WV2_FUNCTION(name)
#define KESTRAN_WV2_CONSTANT(name, value) inline constexpr int name = value;
#include "webview2_facts.inc"
#undef KESTRAN_WV2_INTERFACE
#undef KESTRAN_WV2_METHOD
#undef KESTRAN_WV2_INTERFACE_END
#undef KESTRAN_WV2_FUNCTION
#undef KESTRAN_WV2_CONSTANT

// Every handler interface has its one method, Invoke, here.
inline constexpr int kInvoke = 3;

}  // namespace standin::facts

#endif  // KESTRAN_TESTS_WINDOWS_STANDIN_STANDIN_FACTS_H_
