// The RPC logins of the Monero processes the service starts, handed over in a
// config file rather than on the command line.
//
// A command line is readable by every local user (ps, /proc/<pid>/cmdline),
// and a wallet RPC's login is all it takes to spend from that wallet. Monero's
// programs read `--config-file` once, at start, so the logins go in a file
// that only this user can read, inside the service's private state folder,
// and the file is removed as soon as the process answers.
#ifndef KESTRAN_SERVICE_LOGIN_FILE_H_
#define KESTRAN_SERVICE_LOGIN_FILE_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kestran::service {

class LoginFile {
 public:
  // Writes "key=value" lines (e.g. {"rpc-login", "user:password"}) to a new
  // file in `dir`, mode 0600. Returns null with `*error` set on failure.
  static std::unique_ptr<LoginFile> Create(
      const std::string& dir,
      const std::vector<std::pair<std::string, std::string>>& entries,
      std::string* error);

  LoginFile(const LoginFile&) = delete;
  LoginFile& operator=(const LoginFile&) = delete;
  // Removes the file.
  ~LoginFile();

  const std::string& path() const { return path_; }

 private:
  explicit LoginFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_LOGIN_FILE_H_
