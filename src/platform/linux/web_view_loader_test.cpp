// Finding and loading the web-view module: the one folder it may come from,
// the real module, and every way a module can be missing, planted or wrong,
// each of which must come back as an error that names it rather than a
// crash, a window without a page, or someone else's code in the program.
#include "platform/linux/web_view_loader.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace kestran {
namespace {

namespace fs = std::filesystem;

TEST(WebViewLoader, TheModuleComesFromOneAbsoluteFolder) {
  struct Case {
    const char* program;
    const char* folder;  // empty: refused
  };
  const Case kCases[] = {
      // Installed: the library folder the package put it in.
      {"/usr/bin/kestran", "/usr/lib/x86_64-linux-gnu/kestran"},
      // A build tree, anywhere: beside the program, never in ../lib, which
      // for /tmp/build would be a folder anyone can create.
      {"/tmp/build/kestran", "/tmp/build"},
      {"/usr/local/bin/kestran", "/usr/local/bin"},
      {"/opt/k/bin/kestran", "/opt/k/bin"},
      // Unknown, relative or roundabout: no folder at all, never ".".
      {"", ""},
      {"kestran", ""},
      {"./kestran", ""},
      {"/tmp/build/../bin/kestran", ""},
      {"/tmp/./kestran", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    const ModuleFolder folder = WebViewModuleFolder(
        c.program, "/usr/bin/kestran", "/usr/lib/x86_64-linux-gnu/kestran");
    EXPECT_EQ(folder.path, c.folder);
    EXPECT_EQ(folder.error.empty(), *c.folder != '\0') << folder.error;
  }
  EXPECT_EQ(OwnProgramPath().rfind('/', 0), 0u) << "absolute";
}

TEST(WebViewLoader, LoadsTheModuleOfThisBuild) {
  const LoadedWebView loaded =
      LoadWebViewModule(fs::path(KESTRAN_WEBVIEW).parent_path().string());
  ASSERT_NE(loaded.module, nullptr) << loaded.error;
  EXPECT_STREQ(loaded.module->build, kWebViewBuild);
  EXPECT_EQ(std::string(kWebViewBuild).size(), 32u);
  EXPECT_NE(loaded.module->add_web_view, nullptr);
  EXPECT_EQ(loaded.error, "");
}

TEST(WebViewLoader, AModuleThatCannotBeTrustedOrCannotServeIsAnErrorNamingWhy) {
  gchar* made = g_dir_make_tmp("kestran-loader-XXXXXX", nullptr);
  ASSERT_NE(made, nullptr);
  const fs::path root = made;
  g_free(made);
  const bool root_user = geteuid() == 0;

  // A folder of its own for each case, holding `module` as the module.
  int count = 0;
  const auto folder_with = [&](const std::string& module) {
    const fs::path folder = root / std::to_string(++count);
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms(0755));
    if (!module.empty()) {
      fs::copy_file(module, folder / kWebViewModuleFile);
      fs::permissions(folder / kWebViewModuleFile, fs::perms(0644));
    }
    return folder;
  };
  const std::string not_a_library = (root / "text").string();
  std::ofstream(not_a_library) << "not a shared object\n";
  const auto chmod = [](const fs::path& path, unsigned mode) {
    fs::permissions(path, fs::perms(mode));
  };

  struct Case {
    const char* name;
    std::string module;                           // copied in as the module
    std::function<void(const fs::path&)> change;  // of the folder, after
    std::string says;                             // part of the error
  };
  const std::string real = KESTRAN_WEBVIEW;
  const std::vector<Case> cases = {
      {"nothing there", "", nullptr, "not found (looked for "},
      {"not a library", not_a_library, nullptr, "kestran-webview.so: "},
      {"no entry", KESTRAN_FAKE_WEBVIEW_NO_ENTRY, nullptr, "has no entry"},
      {"another build", KESTRAN_FAKE_WEBVIEW_OTHER_BUILD, nullptr,
       "belongs to another build"},
      {"folder writable by its group", real,
       [&](const fs::path& f) { chmod(f, 0775); }, "writable by other users"},
      {"folder writable by all", real,
       [&](const fs::path& f) { chmod(f, 01777); }, "writable by other users"},
      {"module writable by its group", real,
       [&](const fs::path& f) { chmod(f / kWebViewModuleFile, 0664); },
       "writable by other users"},
      {"module writable by all", real,
       [&](const fs::path& f) { chmod(f / kWebViewModuleFile, 0666); },
       "writable by other users"},
      {"module a link", "",
       [&](const fs::path& f) {
         fs::create_symlink(real, f / kWebViewModuleFile);
       },
       "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = folder_with(c.module);
    if (c.change) c.change(folder);
    const LoadedWebView loaded = LoadWebViewModule(folder.string());
    EXPECT_EQ(loaded.module, nullptr);
    EXPECT_EQ(
        loaded.error.rfind("the web view module could not be loaded: ", 0), 0u)
        << loaded.error;
    EXPECT_NE(loaded.error.find(c.says), std::string::npos) << loaded.error;
  }

  // Another user's module, or folder: only root can make one here.
  if (root_user) {
    constexpr uid_t kNobody = 65534;
    for (const bool whole_folder : {false, true}) {
      SCOPED_TRACE(whole_folder ? "folder of another user"
                                : "module of another user");
      const fs::path folder = folder_with(real);
      const fs::path owned =
          whole_folder ? folder : folder / kWebViewModuleFile;
      ASSERT_EQ(lchown(owned.c_str(), kNobody, kNobody), 0);
      const LoadedWebView loaded = LoadWebViewModule(folder.string());
      EXPECT_EQ(loaded.module, nullptr);
      EXPECT_NE(loaded.error.find("belongs to another user (uid 65534)"),
                std::string::npos)
          << loaded.error;
    }
  }
  // Never a relative folder, such as the current one.
  EXPECT_NE(LoadWebViewModule(".").error.find("not an absolute path"),
            std::string::npos);
  fs::remove_all(root);
}

}  // namespace
}  // namespace kestran
