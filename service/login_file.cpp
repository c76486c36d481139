#include "service/login_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestran::service {

std::unique_ptr<LoginFile> LoginFile::Create(
    const std::string& dir,
    const std::vector<std::pair<std::string, std::string>>& entries,
    std::string* error) {
  std::string text;
  for (const auto& [key, value] : entries) {
    // A line break in a value would add a line of its own to the config.
    if (value.find_first_of("\r\n") != std::string::npos) {
      *error = "a login holds a line break";
      return nullptr;
    }
    text += key + "=" + value + "\n";
  }
  std::string path = dir + "/login-XXXXXX";
  // mkstemp makes the file with mode 0600 and never reuses an existing one.
  int fd = mkstemp(path.data());
  if (fd < 0) {
    *error = "cannot make a login file in " + dir + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<LoginFile> file(new LoginFile(path));
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error =
          "cannot write the login file: " + std::string(std::strerror(errno));
      close(fd);
      return nullptr;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) {
    *error =
        "cannot write the login file: " + std::string(std::strerror(errno));
    return nullptr;
  }
  return file;
}

LoginFile::~LoginFile() { unlink(path_.c_str()); }

}  // namespace kestran::service
