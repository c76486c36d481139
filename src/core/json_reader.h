// A reader of small JSON objects, the counterpart of json_string.h: the
// messages that the host receives (the page's token calls) and the answers
// that its tests read back. It keeps the top-level members whose values are
// null, booleans, numbers or strings; nested values are checked as JSON and
// then ignored. Never throws on bad input, takes time linear in the input and
// never recurses without bound. Pure functions, thread-safe.
#ifndef KESTRAN_CORE_JSON_READER_H_
#define KESTRAN_CORE_JSON_READER_H_

#include <map>
#include <string>
#include <string_view>

namespace kestran {

// One top-level member's value. Arrays and objects are kOther.
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kOther } kind = Kind::kNull;
  bool flag = false;
  double number = 0;
  std::string text;         // UTF-8, with lone surrogates as WTF-8 bytes
  bool well_formed = true;  // for kString: text is well-formed UTF-8
};

// By name; of a name given twice, the last value counts.
using JsonMembers = std::map<std::string, JsonValue>;

// Reads `text` as exactly one RFC 8259 JSON object, with nothing but white
// space around it, into `members`; false when it is not one. The syntax is
// read strictly, the text inside strings is not: a string that is not
// well-formed (a lone surrogate, escaped or as its three WTF-8 bytes, or
// invalid UTF-8) is read to its end and marked, so the other members can
// still be read.
bool ReadJsonObject(std::string_view text, JsonMembers* members);

}  // namespace kestran

#endif  // KESTRAN_CORE_JSON_READER_H_
