// The page-to-host token messages through the dispatcher, as a page (or a
// hostile one) might post them. Invariants: every message gets exactly one
// answer, which is a JSON object the page can read, in well-formed UTF-8;
// the answer carries the request's id whenever the message had a readable
// one, and null otherwise; a message with a known id keeps it whatever its
// token or op holds (lone surrogates, controls, any length); a token the
// store took reads back unchanged; another page never reaches the store.
// It runs under a locale with a decimal comma, as the host does once GTK has
// taken the user's locale.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_decoding.h"
#include "fuzz_check.h"
#include "host/memory_token_store.h"
#include "host/token_dispatch.h"
#include "host/token_message.h"

namespace {

using kestran::fuzz::Require;

// Dispatches `message` and gives its one answer, read back.
kestran::TokenReply Answer(kestran::TokenStore& store, bool private_origin,
                           std::string_view message) {
  std::vector<std::string> answers;
  kestran::DispatchTokenMessage(
      store, private_origin, message,
      [&answers](std::string json) { answers.push_back(std::move(json)); });
  Require(answers.size() == 1, "exactly one answer, at once");
  Require(kestran::IsValidUtf8(answers[0]), "the answer is well-formed UTF-8");
  const std::optional<kestran::TokenReply> reply =
      kestran::ParseTokenReply(answers[0]);
  Require(reply.has_value(), "the answer is an object the page can read");
  Require(reply->ok || reply->error.has_value(), "a failure says why");
  return *reply;
}

// The input as a whole message, from the page and from another page.
void CheckWholeMessage(std::string_view message) {
  const kestran::TokenRequestParse parse = kestran::ParseTokenRequest(message);
  kestran::MemoryTokenStore store;
  const kestran::TokenReply reply = Answer(store, true, message);
  Require(reply.id == parse.id, "the answer carries the readable id");
  Require(reply.ok == parse.request.has_value(),
          "only a request is answered with success");
  if (reply.ok && parse.request->op == kestran::TokenOp::kSave) {
    Require(reply.persisted == false, "memory says it is kept for the run");
    const kestran::TokenReply read =
        Answer(store, true, R"({"id":1,"op":"read"})");
    Require(read.ok && read.token == parse.request->token,
            "the saved token reads back unchanged");
  }

  kestran::MemoryTokenStore untouched;
  untouched.Save("kept", [](kestran::TokenSaved) {});
  const kestran::TokenReply refused = Answer(untouched, false, message);
  Require(!refused.ok && refused.id == parse.id,
          "another page is refused, with the readable id");
  const kestran::TokenReply read =
      Answer(untouched, true, R"({"id":1,"op":"read"})");
  Require(read.token == std::string("kept"), "another page changes nothing");
}

// The input as UTF-16 code units (byte pairs), every one escaped, so that
// lone surrogates, NUL and controls reach the token and op texts of an
// otherwise valid message.
std::string EscapedUnits(std::string_view input, std::u16string* units) {
  std::string escaped;
  static const char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i + 1 < input.size(); i += 2) {
    const auto unit =
        static_cast<char16_t>(static_cast<unsigned char>(input[i]) << 8 |
                              static_cast<unsigned char>(input[i + 1]));
    units->push_back(unit);
    escaped += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
      escaped += kHex[(unit >> shift) & 0xF];
  }
  return escaped;
}

void CheckKnownId(std::string_view input) {
  std::u16string units;
  const std::string text = EscapedUnits(input, &units);
  const std::int64_t id = 1 + static_cast<std::int64_t>(input.size());
  const std::string id_text = std::to_string(id);

  // As the token of a save.
  const std::string utf8 = kestran::Utf16ToWtf8(units);
  const bool storable = kestran::IsValidUtf8(utf8) &&
                        utf8.find('\0') == std::string::npos &&
                        utf8.size() <= kestran::kMaxTokenBytes;
  kestran::MemoryTokenStore store;
  const kestran::TokenReply saved = Answer(
      store, true,
      "{\"id\":" + id_text + ",\"op\":\"save\",\"token\":\"" + text + "\"}");
  Require(saved.id == id, "a save keeps its id whatever its token holds");
  Require(saved.ok == storable,
          "exactly the well-formed tokens within bounds are saved");
  if (storable) {
    const kestran::TokenReply read =
        Answer(store, true, R"({"id":2,"op":"read"})");
    Require(read.token == utf8, "the token reads back as it was posted");
  }

  // As the op, before the id.
  const kestran::TokenReply op =
      Answer(store, true, "{\"op\":\"" + text + "\",\"id\":" + id_text + "}");
  Require(op.id == id, "any op keeps the id");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Require(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr,
          "the locale de_DE.UTF-8 is there (scripts/install-deps makes it)");
  Require(std::localeconv()->decimal_point[0] == ',',
          "the locale's decimal mark is a comma");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckWholeMessage(input);
  CheckKnownId(input);
  return 0;
}
