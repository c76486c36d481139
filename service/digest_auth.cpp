#include "service/digest_auth.h"

#include <openssl/evp.h>

namespace kestran::service {

std::map<std::string, std::string> ParseDigestFields(
    const std::string& header) {
  std::map<std::string, std::string> fields;
  if (header.compare(0, 7, "Digest ") != 0) return fields;
  std::size_t i = 7;
  while (i < header.size()) {
    while (i < header.size() && (header[i] == ' ' || header[i] == ',')) ++i;
    std::size_t eq = header.find('=', i);
    if (eq == std::string::npos) break;
    std::string key = header.substr(i, eq - i);
    std::string value;
    i = eq + 1;
    if (i < header.size() && header[i] == '"') {
      std::size_t end = header.find('"', i + 1);
      if (end == std::string::npos) break;
      value = header.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      std::size_t end = header.find(',', i);
      if (end == std::string::npos) end = header.size();
      value = header.substr(i, end - i);
      i = end;
    }
    fields[key] = value;
  }
  return fields;
}

std::string Md5Hex(const std::string& text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), md, &len, EVP_md5(), nullptr) != 1)
    return {};
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    hex.push_back(kHex[md[i] >> 4]);
    hex.push_back(kHex[md[i] & 0xf]);
  }
  return hex;
}

namespace {

std::string Field(const std::map<std::string, std::string>& fields,
                  const char* name) {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

}  // namespace

std::string DigestResponse(const std::map<std::string, std::string>& challenge,
                           const DigestRequest& request) {
  const std::string realm = Field(challenge, "realm");
  const std::string nonce = Field(challenge, "nonce");
  const std::string ha1 =
      Md5Hex(request.user + ":" + realm + ":" + request.password);
  const std::string ha2 = Md5Hex(request.method + ":" + request.uri);
  if (Field(challenge, "qop").find("auth") == std::string::npos) {
    return Md5Hex(ha1 + ":" + nonce + ":" + ha2);  // RFC 2069's form
  }
  return Md5Hex(ha1 + ":" + nonce + ":" + request.nc + ":" + request.cnonce +
                ":auth:" + ha2);
}

std::string DigestAuthorization(
    const std::map<std::string, std::string>& challenge,
    const DigestRequest& request) {
  std::string header = "Digest username=\"" + request.user + "\", realm=\"" +
                       Field(challenge, "realm") + "\", nonce=\"" +
                       Field(challenge, "nonce") + "\", uri=\"" + request.uri +
                       "\", algorithm=MD5";
  if (Field(challenge, "qop").find("auth") != std::string::npos) {
    header +=
        ", qop=auth, nc=" + request.nc + ", cnonce=\"" + request.cnonce + "\"";
  }
  header += ", response=\"" + DigestResponse(challenge, request) + "\"";
  if (challenge.count("opaque") != 0)
    header += ", opaque=\"" + Field(challenge, "opaque") + "\"";
  return header;
}

}  // namespace kestran::service
