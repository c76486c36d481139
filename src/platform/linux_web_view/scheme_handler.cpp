#include "platform/linux_web_view/scheme_handler.h"

#include <libsoup/soup.h>

#include <exception>
#include <utility>

#include "core/request_answer.h"
#include "platform/linux_web_view/private_origin.h"

namespace kestran {
namespace {

void FinishWithAnswer(WebKitURISchemeRequest* request, Answer answer) {
  const gsize length = answer.body.size();
  // The bytes take the body over, so nothing is copied twice.
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), length,
      [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(
      response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers =
      soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // owns it
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Called by WebKit for each request under the scheme. Every request is
// finished exactly once: with the core's answer, or with an error when
// building the answer threw (no exception may cross into WebKit's C code).
void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* config = static_cast<const HostConfig*>(user_data);
  bool answered = false;
  try {
    // Only the address counts: every method gets the same answer.
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    Answer answer = AnswerRequest(*config->assets, kPrivateOrigin,
                                  config->policy, uri ? uri : "");
    // Only allocation can throw in here, and it comes before the finish.
    FinishWithAnswer(request, std::move(answer));
    answered = true;
  } catch (const std::exception&) {
  } catch (...) {
  }
  if (!answered) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED,
                                        "the page file could not be served");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

}  // namespace

void RegisterPrivateScheme(WebKitWebContext* context,
                           const HostConfig& config) {
  webkit_web_context_register_uri_scheme(
      context, kPrivateScheme, OnSchemeRequest,
      const_cast<HostConfig*>(&config), nullptr);
  // Secure: the page is a secure context (the clipboard needs one) and may
  // call the wallet service. CORS-enabled: the page's own script and style
  // requests are checked against the answers' Access-Control-Allow-Origin.
  WebKitSecurityManager* security =
      webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security,
                                                        kPrivateScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              kPrivateScheme);
}

}  // namespace kestran
