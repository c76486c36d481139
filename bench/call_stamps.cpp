// Call stamps for the start-up benchmark: a library preloaded into a program
// (LD_PRELOAD) that writes the wall-clock time of a few calls on the way to
// the first screen, so that a start can be split into its steps: libraries
// loaded, GTK started, application run, window made and shown, web engine
// loaded, web view added, page asked for, saved token looked up. It stands in
// front of the real functions and changes nothing they do.
//
//   LD_PRELOAD=libkestran_call_stamps.so KESTRAN_BENCH_STAMPS=<file> program
//
// Each line of <file>: "<name> <pid> <ms since the epoch, to the µs>". Only
// the program writes; the preload is taken out of the environment before
// the program starts, so the engine's processes run without it.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

int stamps_fd = -1;

void Stamp(const char* name) {
  if (stamps_fd < 0) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char line[160];
  const long long micros =
      static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  const int n =
      std::snprintf(line, sizeof line, "%s %d %lld.%03lld\n", name,
                    static_cast<int>(getpid()), micros / 1000, micros % 1000);
  if (n > 0) {
    // One write per line: lines from two threads never mix.
    const ssize_t written = write(stamps_fd, line, static_cast<size_t>(n));
    (void)written;
  }
}

// The real functions, looked up once when the library is loaded: a lookup
// takes the dynamic loader's lock, which a program that loads a module on a
// worker thread holds for the whole load, so a lookup in the first call
// would add that wait to the step being stamped.
enum HookId {
  kGtkInitCheck,
  kGtkInit,
  kApplicationRegister,
  kApplicationRun,
  kApplicationWindowNew,
  kWidgetShow,
  kWidgetShowAll,
  kModuleOpen,
  kContainerAdd,
  kLoadUri,
  kServiceSearch,
  kServiceSearchFinish,
  kHookCount
};
struct Hook {
  const char* name;
  void* real;
};
Hook hooks[kHookCount] = {
    {"gtk_init_check", nullptr},
    {"gtk_init", nullptr},
    {"g_application_register", nullptr},
    {"g_application_run", nullptr},
    {"gtk_application_window_new", nullptr},
    {"gtk_widget_show", nullptr},
    {"gtk_widget_show_all", nullptr},
    {"g_module_open", nullptr},
    {"gtk_container_add", nullptr},
    {"webkit_web_view_load_uri", nullptr},
    {"secret_service_search", nullptr},
    {"secret_service_search_finish", nullptr},
};

// The real function: the next definition in the global scope, or, for
// WebKit's functions when a module loaded WebKit locally, WebKit's own
// (looked up at the first call, once the module is loaded).
template <typename F>
F Next(HookId id) {
  Hook& hook = hooks[id];
  if (hook.real == nullptr) {
    void* webkit = dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (webkit != nullptr) hook.real = dlsym(webkit, hook.name);
  }
  if (hook.real == nullptr) {
    std::fprintf(stderr, "call stamps: no %s\n", hook.name);
    std::abort();
  }
  return reinterpret_cast<F>(hook.real);
}

__attribute__((constructor)) void Open() {
  const char* file = std::getenv("KESTRAN_BENCH_STAMPS");
  if (file != nullptr) {
    stamps_fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  for (Hook& hook : hooks) hook.real = dlsym(RTLD_NEXT, hook.name);
  unsetenv("LD_PRELOAD");
  unsetenv("KESTRAN_BENCH_STAMPS");
  // Every library of the program is loaded and relocated by now.
  Stamp("libraries-loaded");
}

bool IsToplevel(GtkWidget* widget) {
  return widget != nullptr && GTK_IS_WINDOW(widget);
}

}  // namespace

extern "C" {

gboolean gtk_init_check(int* argc, char*** argv) {
  Stamp("gtk-init");
  const gboolean ok =
      Next<gboolean (*)(int*, char***)>(kGtkInitCheck)(argc, argv);
  Stamp("gtk-init-done");
  return ok;
}

void gtk_init(int* argc, char*** argv) {
  Stamp("gtk-init");
  Next<void (*)(int*, char***)>(kGtkInit)(argc, argv);
  Stamp("gtk-init-done");
}

// The single-instance application: it registers on the session bus (in its
// run, unless the program registers first), and the window is made when it
// is activated.
gboolean g_application_register(GApplication* app, GCancellable* cancellable,
                                GError** error) {
  Stamp("application-register");
  return Next<gboolean (*)(GApplication*, GCancellable*, GError**)>(
      kApplicationRegister)(app, cancellable, error);
}

int g_application_run(GApplication* app, int argc, char** argv) {
  Stamp("application-run");
  return Next<int (*)(GApplication*, int, char**)>(kApplicationRun)(app, argc,
                                                                    argv);
}

GtkWidget* gtk_application_window_new(GtkApplication* app) {
  Stamp("window-new");
  return Next<GtkWidget* (*)(GtkApplication*)>(kApplicationWindowNew)(app);
}

void gtk_widget_show(GtkWidget* widget) {
  const bool window = IsToplevel(widget);
  if (window) Stamp("window-show");
  Next<void (*)(GtkWidget*)>(kWidgetShow)(widget);
  if (window) Stamp("window-show-done");
}

void gtk_widget_show_all(GtkWidget* widget) {
  const bool window = IsToplevel(widget);
  if (window) Stamp("window-show");
  Next<void (*)(GtkWidget*)>(kWidgetShowAll)(widget);
  if (window) Stamp("window-show-done");
}

GModule* g_module_open(const gchar* file, GModuleFlags flags) {
  const bool engine =
      file != nullptr && std::strstr(file, "webview") != nullptr;
  if (engine) Stamp("engine-load");
  GModule* module =
      Next<GModule* (*)(const gchar*, GModuleFlags)>(kModuleOpen)(file, flags);
  if (engine) Stamp("engine-load-done");
  return module;
}

void gtk_container_add(GtkContainer* container, GtkWidget* child) {
  const bool view =
      std::strcmp(G_OBJECT_TYPE_NAME(child), "WebKitWebView") == 0;
  Next<void (*)(GtkContainer*, GtkWidget*)>(kContainerAdd)(container, child);
  if (view) Stamp("web-view-added");
}

void webkit_web_view_load_uri(void* view, const gchar* uri) {
  Stamp("page-asked");
  Next<void (*)(void*, const gchar*)>(kLoadUri)(view, uri);
}

void secret_service_search(void* service, const void* schema,
                           GHashTable* attributes, int flags,
                           GCancellable* cancellable,
                           GAsyncReadyCallback callback, gpointer data) {
  Stamp("token-lookup");
  Next<void (*)(void*, const void*, GHashTable*, int, GCancellable*,
                GAsyncReadyCallback, gpointer)>(kServiceSearch)(
      service, schema, attributes, flags, cancellable, callback, data);
}

GList* secret_service_search_finish(void* service, GAsyncResult* result,
                                    GError** error) {
  Stamp("token-lookup-done");
  return Next<GList* (*)(void*, GAsyncResult*, GError**)>(kServiceSearchFinish)(
      service, result, error);
}

}  // extern "C"
