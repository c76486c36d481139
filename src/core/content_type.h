// The content type of an answer, chosen from the file's leading bytes and its
// path. Pure function, thread-safe.
#ifndef KESTRAN_CORE_CONTENT_TYPE_H_
#define KESTRAN_CORE_CONTENT_TYPE_H_

#include <string>
#include <string_view>

namespace kestran {

// A recognised signature wins (except for ".svg" paths, which are text that
// may look like XML or HTML); otherwise the extension of `path` decides, and
// an unknown extension is taken as HTML.
std::string ContentTypeOf(std::string_view bytes, std::string_view path);

}  // namespace kestran

#endif  // KESTRAN_CORE_CONTENT_TYPE_H_
