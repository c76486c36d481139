#include "host/token_message.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <system_error>
#include <utility>

#include "core/ascii.h"
#include "core/json_string.h"
#include "core/text_decoding.h"

namespace kestran {
namespace {

// JSON nested deeper than this is refused: the page's messages are flat, and
// a bound keeps hostile input from exhausting the stack.
constexpr int kMaxDepth = 16;

// The kinds of top-level member value the messages need; everything else is
// parsed (so that the text is known to be JSON) and then ignored.
struct Value {
  enum class Kind { kNull, kBool, kNumber, kString, kOther } kind = Kind::kNull;
  bool flag = false;
  double number = 0;
  std::string text;         // UTF-8, with lone surrogates as WTF-8 bytes
  bool well_formed = true;  // for kString: text is well-formed UTF-8
};

using Members = std::map<std::string, Value>;

// A reader of RFC 8259 JSON. It is strict about the syntax but not about
// the text inside strings: a string whose content is not well-formed is read
// to its end and marked, so the rest of the object (the id above all) can
// still be read.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The members of the top-level object; false when the text is not exactly
  // one JSON object.
  bool TopObject(Members* members) {
    SkipSpace();
    if (!Peek('{')) return false;
    if (!ObjectBody(0, members)) return false;
    SkipSpace();
    return pos_ == text_.size();
  }

 private:
  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool Take(char c) {
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }
  void SkipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
            text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool Word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // At '{'. `members` may be null for nested objects.
  bool ObjectBody(int depth, Members* members) {
    if (depth > kMaxDepth || !Take('{')) return false;
    SkipSpace();
    if (Take('}')) return true;
    for (;;) {
      SkipSpace();
      Value name;
      if (!String(&name)) return false;
      SkipSpace();
      if (!Take(':')) return false;
      Value value;
      if (!AnyValue(depth + 1, &value)) return false;
      // As in the page's own JSON.parse, a later member replaces an earlier.
      // A name that is not well-formed text can name no member we read.
      if (members != nullptr && name.well_formed) {
        (*members)[name.text] = std::move(value);
      }
      SkipSpace();
      if (Take('}')) return true;
      if (!Take(',')) return false;
    }
  }

  bool ArrayBody(int depth) {
    if (depth > kMaxDepth || !Take('[')) return false;
    SkipSpace();
    if (Take(']')) return true;
    for (;;) {
      Value ignored;
      if (!AnyValue(depth + 1, &ignored)) return false;
      SkipSpace();
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }

  bool AnyValue(int depth, Value* value) {
    SkipSpace();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') {
      value->kind = Value::Kind::kOther;
      return ObjectBody(depth, nullptr);
    }
    if (c == '[') {
      value->kind = Value::Kind::kOther;
      return ArrayBody(depth);
    }
    if (c == '"') return String(value);
    if (Word("true") || Word("false")) {
      value->kind = Value::Kind::kBool;
      value->flag = c == 't';
      return true;
    }
    if (Word("null")) {
      value->kind = Value::Kind::kNull;
      return true;
    }
    value->kind = Value::Kind::kNumber;
    return Number(&value->number);
  }

  bool Digits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
      ++pos_;
    return pos_ > start;
  }

  bool Number(double* number) {
    const std::size_t start = pos_;
    Take('-');
    if (Take('0')) {
      // no further integer digits after a leading zero
    } else if (!Digits()) {
      return false;
    }
    if (Take('.') && !Digits()) return false;
    if (Peek('e') || Peek('E')) {
      ++pos_;
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    // from_chars reads the C form whatever the locale: strtod follows
    // LC_NUMERIC, which GTK sets from the user's locale, and under a
    // decimal comma stops at the point. A figure beyond a double's range is
    // still JSON, but no usable id, so it reads as not-a-number.
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    const std::from_chars_result read = std::from_chars(first, last, *number);
    if (read.ec == std::errc::result_out_of_range) {
      *number = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    return read.ec == std::errc() && read.ptr == last;
  }

  // Code point `code` as UTF-8; a surrogate code point gets the three bytes
  // of its value (WTF-8), which the well-formedness check then refuses.
  static void AppendCode(std::uint32_t code, std::string* out) {
    if (code < 0x80) {
      out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (code >> 12)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (code >> 18)));
      out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  bool Hex4(std::uint32_t* code) {
    if (text_.size() - pos_ < 4) return false;
    *code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      const int digit = HexDigitValue(c);
      if (digit < 0) return false;
      *code = *code * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // A "\u" escape (after the "u"). A surrogate pair becomes its one code
  // point; a lone surrogate is kept as WTF-8 and makes the text ill-formed.
  bool UnicodeEscape(std::string* out) {
    std::uint32_t code = 0;
    if (!Hex4(&code)) return false;
    if (code >= 0xD800 && code <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
      const std::size_t after_high = pos_;
      pos_ += 2;
      std::uint32_t low = 0;
      if (!Hex4(&low)) return false;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      } else {
        pos_ = after_high;  // the next escape is read on its own
      }
    }
    AppendCode(code, out);
    return true;
  }

  // At '"'. Fails only on broken syntax; content that is not well-formed
  // text clears `well_formed` instead.
  bool String(Value* value) {
    if (!Take('"')) return false;
    value->kind = Value::Kind::kString;
    std::string& out = value->text;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') {
        value->well_formed = IsValidUtf8(out);
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out.push_back(e);
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u':
          if (!UnicodeEscape(&out)) return false;
          break;
        default:
          return false;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Ids are whole numbers that JavaScript counts exactly.
std::optional<std::int64_t> IdOf(const Value& value) {
  if (value.kind != Value::Kind::kNumber) return std::nullopt;
  const double n = value.number;
  if (!(n >= 0 && n <= 9007199254740991.0) || std::floor(n) != n)
    return std::nullopt;
  return static_cast<std::int64_t>(n);
}

std::optional<std::int64_t> IdOf(const Members& members) {
  const auto it = members.find("id");
  if (it == members.end()) return std::nullopt;
  return IdOf(it->second);
}

std::string IdText(std::optional<std::int64_t> id) {
  return id ? std::to_string(*id) : "null";
}

TokenRequestParse Refuse(std::optional<std::int64_t> id, std::string error) {
  TokenRequestParse parse;
  parse.id = id;
  parse.error = std::move(error);
  return parse;
}

}  // namespace

TokenRequestParse ParseTokenRequest(std::string_view json) {
  Members members;
  if (!Reader(json).TopObject(&members)) {
    return Refuse(std::nullopt, "tokenStore: the message is not a JSON object");
  }
  const std::optional<std::int64_t> id = IdOf(members);
  if (!id) {
    return Refuse(std::nullopt,
                  "tokenStore: the message has no whole-number id");
  }
  const auto op = members.find("op");
  if (op == members.end() || op->second.kind != Value::Kind::kString) {
    return Refuse(id, "tokenStore: the message has no op text");
  }
  TokenRequest request;
  request.id = *id;
  if (op->second.text == "read") {
    request.op = TokenOp::kRead;
  } else if (op->second.text == "remove") {
    request.op = TokenOp::kRemove;
  } else if (op->second.text == "link") {
    request.op = TokenOp::kLink;
  } else if (op->second.text == "save") {
    request.op = TokenOp::kSave;
    const auto token = members.find("token");
    if (token == members.end() || token->second.kind != Value::Kind::kString) {
      return Refuse(id, "tokenStore: save needs a text token");
    }
    // A token with a lone surrogate has no UTF-8 form; any conversion would
    // keep a different token than the page holds.
    if (!token->second.well_formed) {
      return Refuse(id, "tokenStore: the token is not well-formed text");
    }
    // The protected stores keep C strings; a NUL would cut the token short.
    if (token->second.text.find('\0') != std::string::npos) {
      return Refuse(id, "tokenStore: the token contains a NUL character");
    }
    if (token->second.text.size() > kMaxTokenBytes) {
      return Refuse(id, "tokenStore: the token is too long");
    }
    request.token = std::move(token->second.text);
  } else {
    return Refuse(id,
                  "tokenStore: expected op \"read\", \"save\", \"remove\" "
                  "or \"link\"");
  }
  TokenRequestParse parse;
  parse.id = id;
  parse.request = std::move(request);
  return parse;
}

std::string TokenReadReply(std::int64_t id,
                           const std::optional<std::string>& token) {
  return "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"token\":" +
         (token ? JsonString(ToValidUtf8(*token)) : std::string("null")) + "}";
}

std::string TokenSavedReply(std::int64_t id, bool persisted) {
  return "{\"id\":" + std::to_string(id) +
         ",\"ok\":true,\"persisted\":" + (persisted ? "true" : "false") + "}";
}

std::string TokenDoneReply(std::int64_t id) {
  return "{\"id\":" + std::to_string(id) + ",\"ok\":true}";
}

std::string TokenLinkReply(std::int64_t id,
                           const std::optional<std::string>& link) {
  return "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"link\":" +
         (link ? JsonString(ToValidUtf8(*link)) : std::string("null")) + "}";
}

std::string TokenErrorReply(std::optional<std::int64_t> id,
                            std::string_view error) {
  return "{\"id\":" + IdText(id) +
         ",\"ok\":false,\"error\":" + JsonString(ToValidUtf8(error)) + "}";
}

std::optional<TokenReply> ParseTokenReply(std::string_view json) {
  Members members;
  if (!Reader(json).TopObject(&members)) return std::nullopt;
  TokenReply reply;
  const auto id = members.find("id");
  if (id == members.end()) return std::nullopt;
  if (id->second.kind != Value::Kind::kNull) {
    reply.id = IdOf(id->second);
    if (!reply.id) return std::nullopt;
  }
  const auto ok = members.find("ok");
  if (ok == members.end() || ok->second.kind != Value::Kind::kBool)
    return std::nullopt;
  reply.ok = ok->second.flag;
  if (const auto token = members.find("token"); token != members.end()) {
    reply.has_token = true;
    if (token->second.kind == Value::Kind::kString)
      reply.token = token->second.text;
  }
  if (const auto link = members.find("link"); link != members.end()) {
    reply.has_link = true;
    if (link->second.kind == Value::Kind::kString)
      reply.link = link->second.text;
  }
  if (const auto persisted = members.find("persisted");
      persisted != members.end() &&
      persisted->second.kind == Value::Kind::kBool) {
    reply.persisted = persisted->second.flag;
  }
  if (const auto error = members.find("error");
      error != members.end() && error->second.kind == Value::Kind::kString) {
    reply.error = error->second.text;
  }
  return reply;
}

}  // namespace kestran
