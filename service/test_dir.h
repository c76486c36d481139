// A fresh private folder per test, removed with everything in it afterwards,
// so that test runs beside each other never share a file.
#ifndef KESTRAN_SERVICE_TEST_DIR_H_
#define KESTRAN_SERVICE_TEST_DIR_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace kestran::service {

class TestDir {
 public:
  TestDir() {
    std::string pattern = ::testing::TempDir() + "kestran-service-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
      ADD_FAILURE() << "mkdtemp " << pattern;
    path_ = pattern;
  }
  ~TestDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_TEST_DIR_H_
