#include "platform/windows/instance_names.h"

#include <gtest/gtest.h>

namespace kestran::win {
namespace {

// The names other programs rely on, spelled out: the installer opens the
// lock by this name (packaging/windows/kestran.nsi, INSTANCE_LOCK), and a
// running copy of an earlier version registers the same bring-forward
// message.
TEST(InstanceNames, TheWireNamesOfTheReleaseIdentifierStayPut) {
  const std::string identifier = "app.kestran.wallet";
  EXPECT_EQ(InstanceLockName(identifier),
            L"Local\\app.kestran.wallet.instance");
  EXPECT_EQ(MainWindowClassName(identifier), L"app.kestran.wallet.main-window");
  const UINT message = BringForwardMessage(identifier);
  EXPECT_NE(message, 0u);
  EXPECT_EQ(message,
            RegisterWindowMessageW(L"app.kestran.wallet.bring-forward"));
}

// Two builds with different identifiers (a development build beside the
// installed one) share no name, so neither hands its start to the other.
TEST(InstanceNames, AnotherIdentifierSharesNoName) {
  const std::string release = "app.kestran.wallet";
  const std::string other = "app.kestran.wallet.dev";
  EXPECT_NE(InstanceLockName(release), InstanceLockName(other));
  EXPECT_NE(MainWindowClassName(release), MainWindowClassName(other));
  EXPECT_NE(BringForwardMessage(release), BringForwardMessage(other));
}

}  // namespace
}  // namespace kestran::win
