// The floor of the start-up benchmark: the least that a WebKitGTK window
// program does to show the page. One GTK window of the main window's opening
// size, one web view, and the page's files read from a folder and served
// under a plain custom scheme. No asset store, no content security policy, no
// token store, no navigation guards: what Kestran costs beyond this is its own.
//
//   kestran_floor_window <page-dir>
//
// The page is at floor://localhost/index.html. Closing the window ends the
// program.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

const char* ContentTypeOf(const char* path) {
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return "text/html";
  if (std::strcmp(dot, ".js") == 0) return "text/javascript";
  if (std::strcmp(dot, ".css") == 0) return "text/css";
  if (std::strcmp(dot, ".svg") == 0) return "image/svg+xml";
  if (std::strcmp(dot, ".woff2") == 0) return "font/woff2";
  return "text/html";
}

void OnRequest(WebKitURISchemeRequest* request, gpointer user_data) {
  const char* dir = static_cast<const char*>(user_data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path == nullptr || std::strcmp(path, "") == 0 ||
      std::strcmp(path, "/") == 0) {
    path = "/index.html";
  }
  gchar* file = g_build_filename(dir, path, nullptr);
  gchar* bytes = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (g_file_get_contents(file, &bytes, &length, &error)) {
    GInputStream* stream = g_memory_input_stream_new_from_data(
        bytes, static_cast<gssize>(length), g_free);
    webkit_uri_scheme_request_finish(
        request, stream, static_cast<gint64>(length), ContentTypeOf(path));
    g_object_unref(stream);
  } else {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
  g_free(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: kestran_floor_window <page-dir>\n");
    return 2;
  }
  // As Kestran does: without a DRM device WebKit must be told to render
  // through shared memory, or the window stays blank.
  if (!g_file_test("/dev/dri", G_FILE_TEST_IS_DIR)) {
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  }
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "floor", OnRequest, argv[1],
                                         nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 680, 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view),
                           "floor://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
