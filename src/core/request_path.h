// From a request address under the private origin to the path that the asset
// lookup takes, and from a path to an asset key. Pure functions, thread-safe.
#ifndef KESTRAN_CORE_REQUEST_PATH_H_
#define KESTRAN_CORE_REQUEST_PATH_H_

#include <string>
#include <string_view>

namespace kestran {

// The lookup path of `url`: query and fragment cut off, the origin removed
// (an address outside the origin gives the entry document), one trailing "/"
// removed, percent-decoded as valid UTF-8, "index.html" when empty, and
// otherwise without its leading "/".
std::string RequestPath(std::string_view origin, std::string_view url);

// The store key of a lookup path: the path behind one "/", exactly as it is.
// Nothing is normalised ("//", "." and "\\" are not folded away), so an
// address names a file only when it spells that file's key; anything else,
// ".." included, names no entry and gets the entry document.
std::string AssetKey(std::string_view path);

}  // namespace kestran

#endif  // KESTRAN_CORE_REQUEST_PATH_H_
