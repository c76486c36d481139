// Finding and loading the web-view module: the real one, and every way a
// module can be missing or wrong, each of which must come back as an error
// that names it rather than a crash or a window without a page.
#include "platform/linux/web_view_loader.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace kestran {
namespace {

TEST(WebViewLoader, LooksInThePrivateFolderFirstThenBesideTheProgram) {
  EXPECT_EQ(WebViewModulePaths("/opt/k/bin", "../lib/x86_64-linux-gnu/kestran"),
            (std::vector<std::string>{
                "/opt/k/bin/../lib/x86_64-linux-gnu/kestran/kestran-webview.so",
                "/opt/k/bin/kestran-webview.so"}));
}

TEST(WebViewLoader, LoadsTheFirstModuleThatExists) {
  const LoadedWebView loaded =
      LoadWebViewModule({"/nonexistent/kestran-webview.so", KESTRAN_WEBVIEW});
  ASSERT_NE(loaded.module, nullptr) << loaded.error;
  EXPECT_EQ(loaded.module->version, kWebViewModuleVersion);
  EXPECT_NE(loaded.module->add_web_view, nullptr);
  EXPECT_EQ(loaded.error, "");
}

TEST(WebViewLoader, AModuleThatCannotServeIsAnErrorNamingWhy) {
  gchar* dir = g_dir_make_tmp("kestran-loader-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string not_a_library = std::string(dir) + "/kestran-webview.so";
  std::ofstream(not_a_library) << "not a shared object\n";

  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::string says;  // part of the error
  };
  const Case kCases[] = {
      {"nowhere",
       {"/nonexistent/a.so", "/nonexistent/b.so"},
       "not found (looked for /nonexistent/a.so, /nonexistent/b.so)"},
      {"not a library", {not_a_library}, not_a_library + ": "},
      {"no entry", {KESTRAN_FAKE_WEBVIEW_NO_ENTRY}, "has no entry"},
      {"another build",
       {KESTRAN_FAKE_WEBVIEW_OTHER_VERSION},
       "belongs to another build"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const LoadedWebView loaded = LoadWebViewModule(c.paths);
    EXPECT_EQ(loaded.module, nullptr);
    EXPECT_EQ(
        loaded.error.rfind("the web view module could not be loaded: ", 0), 0u)
        << loaded.error;
    EXPECT_NE(loaded.error.find(c.says), std::string::npos) << loaded.error;
  }
  g_remove(not_a_library.c_str());
  g_rmdir(dir);
  g_free(dir);
}

}  // namespace
}  // namespace kestran
