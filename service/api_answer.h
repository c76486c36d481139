// One answer of the wallet service's protocol: an HTTP status and a JSON
// body. Error answers carry their message in `error`.
#ifndef KESTRAN_SERVICE_API_ANSWER_H_
#define KESTRAN_SERVICE_API_ANSWER_H_

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace kestran::service {

struct ApiAnswer {
  int status = 200;
  nlohmann::json body = nlohmann::json::object();
  std::map<std::string, std::string> headers;  // beyond CORS and the type
};

inline ApiAnswer Ok(nlohmann::json body) { return {200, std::move(body), {}}; }

inline ApiAnswer ErrorAnswer(int status, std::string message) {
  return {status, nlohmann::json{{"error", std::move(message)}}, {}};
}

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_API_ANSWER_H_
