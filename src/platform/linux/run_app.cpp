#include <gtk/gtk.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/pending_link.h"
#include "host/prefetching_token_store.h"
#include "platform/host_platform.h"
#include "platform/linux/child_processes.h"
#include "platform/linux/engine_environment.h"
#include "platform/linux/main_window.h"
#include "platform/linux/secret_token_store.h"
#include "platform/linux/web_view_loader.h"

namespace kestran {
namespace {

// How long a close waits at most for the engine's processes to end. The
// network process ends on its own within this once the host has let go of
// it; the limit only keeps a stuck helper from holding the program open.
constexpr unsigned kEngineEndLimitSeconds = 15;

// The one running program: its configuration, token store and window.
struct Shell {
  const HostConfig& config;
  TokenStore& store;
  // What the page reaches: `store`, read once ahead of the page.
  std::optional<PrefetchingTokenStore>& page_store;
  WebViewLoader& web_view;
  // The `monero:` link from the command line or a later start, until the
  // page takes it.
  PendingLink link{};
  GApplication* app = nullptr;
  GtkWindow* window = nullptr;
  bool closing = false;
  bool fatal = false;
};

// Closing the window: the application stays until the engine's processes
// have ended. The network process keeps the page's local storage and writes
// it out in batches; it saves what it holds when the host lets go of it (the
// window, its web view and their web context going away), and is killed
// with everything else of the program if the program is ended before it is
// done. So the program ends only after it.
gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->closing) return FALSE;
  shell->closing = true;
  GApplication* app = shell->app;
  g_application_hold(app);
  WhenProcessesEnd(RunningChildren(), kEngineEndLimitSeconds,
                   [app] { g_application_release(app); });
  return FALSE;  // GTK destroys the window, and the view and context with it
}

void OnWindowDestroyed(GtkWidget*, gpointer data) {
  static_cast<Shell*>(data)->window = nullptr;
}

// The first start opens the window; every later start of the program (the
// second process hands its start over to this one and ends) brings the
// window to the front.
void OnActivate(GtkApplication* app, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->window != nullptr) {
    gtk_window_present(shell->window);
    return;
  }
  if (shell->closing || shell->fatal) return;
  MainWindow opened = ShowMainWindow(app, shell->config);
  if (opened.window != nullptr) {
    // The page asks for the saved token as soon as it starts; the lookup
    // starts once the web view is there and before it loads the page, so
    // that its answer is waiting. Only a start with a page gets there: one
    // whose web view fails, and any later start, never touches the keyring,
    // which might ask to be unlocked. The window is already on screen.
    opened.error = AddPage(
        opened.window, shell->config, shell->web_view,
        [shell]() -> TokenStore& {
          return shell->page_store.emplace(shell->store);
        },
        shell->link);
    if (!opened.error.empty()) opened.window = nullptr;
  }
  if (opened.window == nullptr) {
    std::fprintf(stderr, "Failed to setup app: %s\n", opened.error.c_str());
    shell->fatal = true;
    return;  // with no window, the application ends by itself
  }
  shell->window = opened.window;
  g_signal_connect(opened.window, "delete-event", G_CALLBACK(OnDeleteEvent),
                   shell);
  g_signal_connect(opened.window, "destroy", G_CALLBACK(OnWindowDestroyed),
                   shell);
}

// A start with arguments, this one or a later one that handed them over: a
// `monero:` link (from the desktop entry's %u, or a browser) waits for the
// page, which takes it at its start; a page already up is told that one
// waits, and its window comes to the front. Anything that is not such a
// link is dropped with a line on stderr.
void OnOpen(GApplication* app, GFile** files, gint count, const gchar*,
            gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  bool offered = false;
  for (gint i = 0; i < count; ++i) {
    gchar* uri = g_file_get_uri(files[i]);
    if (uri != nullptr) offered = shell->link.Offer(uri) || offered;
    g_free(uri);
  }
  if (shell->window == nullptr) {
    OnActivate(GTK_APPLICATION(app), shell);
    return;
  }
  gtk_window_present(shell->window);
  const LoadedWebView& loaded = shell->web_view.Wait();
  if (offered && loaded.module != nullptr) {
    loaded.module->announce_link(shell->window);
  }
}

// The program's own arguments as the kernel keeps them: main() hands none
// over, and the application reads only links from them.
std::vector<std::string> CommandLine() {
  std::vector<std::string> arguments;
  gchar* text = nullptr;
  gsize size = 0;
  if (!g_file_get_contents("/proc/self/cmdline", &text, &size, nullptr)) {
    return arguments;
  }
  for (gsize start = 0; start < size;) {
    const std::string argument(text + start);
    start += argument.size() + 1;
    arguments.push_back(argument);
  }
  g_free(text);
  return arguments;
}

}  // namespace

int RunApp(const HostConfig& config) {
  // The web-view module comes from the one folder that belongs to this very
  // program; a program that cannot tell where it is cannot tell that either.
  const ModuleFolder module_folder =
      WebViewModuleFolder(OwnProgramPath(), KESTRAN_INSTALLED_PROGRAM,
                          KESTRAN_WEBVIEW_INSTALLED_FOLDER);
  if (!module_folder.error.empty()) {
    std::fprintf(stderr, "error while running application: %s\n",
                 module_folder.error.c_str());
    return kExitFatal;
  }
  PrepareEngineEnvironment();
  // The window's class (WM_CLASS) and the application's identifier are the
  // identifier, as the desktop entry names them, so that launchers group the
  // window under the entry and show its icon.
  const char* id = config.identity.identifier.c_str();
  g_set_prgname(id);
  g_set_application_name(config.identity.productName.c_str());
  // Without a display there is no application to run at all.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr,
                 "error while running application: cannot open the display "
                 "(is DISPLAY or WAYLAND_DISPLAY set?)\n");
    return kExitFatal;
  }
  // After GTK's start, which sets the class from the program name with its
  // first letter capitalised.
  gdk_set_program_class(id);
  // Both live as long as the window may call them.
  static SecretTokenStore store;
  static std::optional<PrefetchingTokenStore> page_store;
  WebViewLoader web_view;
  // WebKit's libraries load on a worker while the application registers on
  // the session bus and the window goes on screen; the window waits for them
  // only to add the web view. For the whole load the dynamic loader's lock
  // holds up this thread whenever it starts a thread or opens a module:
  // GTK's start does both, and so does the session bus's connection, which
  // is why both come first. A second start, which hands over to the first
  // and ends, pays for a load it does not use.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  web_view.Start(module_folder.path);
  Shell shell{config, store, page_store, web_view};
  // One instance per user session: a second start hands over to the running
  // one through the session bus and ends. Without a session bus the program
  // runs on its own, as a non-unique application.
  // Links on the command line reach the running instance as "open".
  GtkApplication* app = gtk_application_new(id, G_APPLICATION_HANDLES_OPEN);
  shell.app = G_APPLICATION(app);
  g_signal_connect(app, "activate", G_CALLBACK(OnActivate), &shell);
  g_signal_connect(app, "open", G_CALLBACK(OnOpen), &shell);
  std::vector<std::string> arguments = CommandLine();
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int status = g_application_run(
      shell.app, static_cast<int>(arguments.size()), argv.data());
  g_object_unref(app);
  if (bus != nullptr) g_object_unref(bus);
  if (shell.fatal) return kExitFatal;
  return status == 0 ? kExitClosed : kExitFatal;
}

}  // namespace kestran
