#include "host/token_message.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "core/ascii.h"
#include "core/json_string.h"

namespace kestran {
namespace {

// JSON nested deeper than this is refused: the page's messages are flat, and
// a bound keeps hostile input from exhausting the stack.
constexpr int kMaxDepth = 16;

// The few kinds of top-level member value the messages need; everything
// else is parsed (so that the text is known to be JSON) and then ignored.
struct Value {
  enum class Kind { kNull, kBool, kNumber, kString, kOther } kind = Kind::kNull;
  double number = 0;
  std::string text;
};

// A strict reader of RFC 8259 JSON over UTF-8 text.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The members of the top-level object; false when the text is not exactly
  // one JSON object.
  bool TopObject(std::map<std::string, Value>* members) {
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

  // After '{' is seen at pos_. `members` may be null for nested objects.
  bool ObjectBody(int depth, std::map<std::string, Value>* members) {
    if (depth > kMaxDepth || !Take('{')) return false;
    SkipSpace();
    if (Take('}')) return true;
    for (;;) {
      SkipSpace();
      std::string name;
      if (!String(&name)) return false;
      SkipSpace();
      if (!Take(':')) return false;
      Value value;
      if (!AnyValue(depth + 1, &value)) return false;
      // As in the page's own JSON.parse, a later member replaces an earlier.
      if (members != nullptr) (*members)[name] = std::move(value);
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
    if (c == '"') {
      value->kind = Value::Kind::kString;
      return String(&value->text);
    }
    if (Word("true") || Word("false")) {
      value->kind = Value::Kind::kBool;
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
    const std::string digits(text_.substr(start, pos_ - start));
    char* end = nullptr;
    *number = std::strtod(digits.c_str(), &end);
    return end == digits.c_str() + digits.size();
  }

  static void AppendUtf8(std::uint32_t code, std::string* out) {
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

  // A "\u" escape, with a surrogate pair taken whole; a lone surrogate
  // cannot be stored as UTF-8 and makes the text invalid.
  bool UnicodeEscape(std::string* out) {
    std::uint32_t code = 0;
    if (!Hex4(&code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (!Word("\\u") || !Hex4(&low) || low < 0xDC00 || low > 0xDFFF)
        return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(code, out);
    return true;
  }

  bool String(std::string* out) {
    if (!Take('"')) return false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          out->push_back('"');
          break;
        case '\\':
          out->push_back('\\');
          break;
        case '/':
          out->push_back('/');
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u':
          if (!UnicodeEscape(out)) return false;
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
std::optional<std::int64_t> IdOf(const std::map<std::string, Value>& members) {
  const auto it = members.find("id");
  if (it == members.end() || it->second.kind != Value::Kind::kNumber)
    return std::nullopt;
  const double n = it->second.number;
  if (!(n >= 0 && n <= 9007199254740991.0) || std::floor(n) != n)
    return std::nullopt;
  return static_cast<std::int64_t>(n);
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
  std::map<std::string, Value> members;
  if (!Reader(json).TopObject(&members)) {
    return Refuse(std::nullopt, "tokenStore: the message is not a JSON object");
  }
  const std::optional<std::int64_t> id = IdOf(members);
  if (!id)
    return Refuse(std::nullopt,
                  "tokenStore: the message has no whole-number id");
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
  } else if (op->second.text == "save") {
    request.op = TokenOp::kSave;
    const auto token = members.find("token");
    if (token == members.end() || token->second.kind != Value::Kind::kString) {
      return Refuse(id, "tokenStore: save needs a text token");
    }
    // The protected store keeps C strings; a NUL would cut the token short.
    if (token->second.text.find('\0') != std::string::npos) {
      return Refuse(id, "tokenStore: the token contains a NUL character");
    }
    if (token->second.text.size() > kMaxTokenBytes) {
      return Refuse(id, "tokenStore: the token is too long");
    }
    request.token = std::move(token->second.text);
  } else {
    return Refuse(id,
                  "tokenStore: expected op \"read\", \"save\" or \"remove\"");
  }
  TokenRequestParse parse;
  parse.id = id;
  parse.request = std::move(request);
  return parse;
}

std::string TokenReadReply(std::int64_t id,
                           const std::optional<std::string>& token) {
  return "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"token\":" +
         (token ? JsonString(*token) : std::string("null")) + "}";
}

std::string TokenDoneReply(std::int64_t id) {
  return "{\"id\":" + std::to_string(id) + ",\"ok\":true}";
}

std::string TokenErrorReply(std::optional<std::int64_t> id,
                            std::string_view error) {
  return "{\"id\":" + IdText(id) +
         ",\"ok\":false,\"error\":" + JsonString(error) + "}";
}

}  // namespace kestran
