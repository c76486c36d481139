#include "host/token_message.h"

#include <cmath>
#include <utility>

#include "core/json_reader.h"
#include "core/json_string.h"
#include "core/text_decoding.h"

namespace kestran {
namespace {

// Ids are whole numbers that JavaScript counts exactly.
std::optional<std::int64_t> IdOf(const JsonValue& value) {
  if (value.kind != JsonValue::Kind::kNumber) return std::nullopt;
  const double n = value.number;
  if (!(n >= 0 && n <= 9007199254740991.0) || std::floor(n) != n)
    return std::nullopt;
  return static_cast<std::int64_t>(n);
}

std::optional<std::int64_t> IdOf(const JsonMembers& members) {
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
  JsonMembers members;
  if (!ReadJsonObject(json, &members)) {
    return Refuse(std::nullopt, "tokenStore: the message is not a JSON object");
  }
  const std::optional<std::int64_t> id = IdOf(members);
  if (!id) {
    return Refuse(std::nullopt,
                  "tokenStore: the message has no whole-number id");
  }
  const auto op = members.find("op");
  if (op == members.end() || op->second.kind != JsonValue::Kind::kString) {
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
    if (token == members.end() ||
        token->second.kind != JsonValue::Kind::kString) {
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
  JsonMembers members;
  if (!ReadJsonObject(json, &members)) return std::nullopt;
  TokenReply reply;
  const auto id = members.find("id");
  if (id == members.end()) return std::nullopt;
  if (id->second.kind != JsonValue::Kind::kNull) {
    reply.id = IdOf(id->second);
    if (!reply.id) return std::nullopt;
  }
  const auto ok = members.find("ok");
  if (ok == members.end() || ok->second.kind != JsonValue::Kind::kBool)
    return std::nullopt;
  reply.ok = ok->second.flag;
  if (const auto token = members.find("token"); token != members.end()) {
    reply.has_token = true;
    if (token->second.kind == JsonValue::Kind::kString)
      reply.token = token->second.text;
  }
  if (const auto link = members.find("link"); link != members.end()) {
    reply.has_link = true;
    if (link->second.kind == JsonValue::Kind::kString)
      reply.link = link->second.text;
  }
  if (const auto persisted = members.find("persisted");
      persisted != members.end() &&
      persisted->second.kind == JsonValue::Kind::kBool) {
    reply.persisted = persisted->second.flag;
  }
  if (const auto error = members.find("error");
      error != members.end() &&
      error->second.kind == JsonValue::Kind::kString) {
    reply.error = error->second.text;
  }
  return reply;
}

}  // namespace kestran
