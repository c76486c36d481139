#include "json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>

#include "ascii.h"
#include "text_decoding.h"

namespace kestran {
namespace {

// JSON nested deeper than this is refused: the messages read are flat, and a
// bound keeps hostile input from exhausting the stack.
constexpr int kMaxDepth = 16;

// A reader of RFC 8259 JSON. It is strict about the syntax but not about
// the text inside strings: a string whose content is not well-formed is read
// to its end and marked, so the rest of the object can still be read.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The members of the top-level object; false when the text is not exactly
  // one JSON object.
  bool TopObject(JsonMembers* members) {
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
  bool ObjectBody(int depth, JsonMembers* members) {
    if (depth > kMaxDepth || !Take('{')) return false;
    SkipSpace();
    if (Take('}')) return true;
    for (;;) {
      SkipSpace();
      JsonValue name;
      if (!String(&name)) return false;
      SkipSpace();
      if (!Take(':')) return false;
      JsonValue value;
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
      JsonValue ignored;
      if (!AnyValue(depth + 1, &ignored)) return false;
      SkipSpace();
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }

  bool AnyValue(int depth, JsonValue* value) {
    SkipSpace();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') {
      value->kind = JsonValue::Kind::kOther;
      return ObjectBody(depth, nullptr);
    }
    if (c == '[') {
      value->kind = JsonValue::Kind::kOther;
      return ArrayBody(depth);
    }
    if (c == '"') return String(value);
    if (Word("true") || Word("false")) {
      value->kind = JsonValue::Kind::kBool;
      value->flag = c == 't';
      return true;
    }
    if (Word("null")) {
      value->kind = JsonValue::Kind::kNull;
      return true;
    }
    value->kind = JsonValue::Kind::kNumber;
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
  bool String(JsonValue* value) {
    if (!Take('"')) return false;
    value->kind = JsonValue::Kind::kString;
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

}  // namespace

bool ReadJsonObject(std::string_view text, JsonMembers* members) {
  return Reader(text).TopObject(members);
}

}  // namespace kestran
