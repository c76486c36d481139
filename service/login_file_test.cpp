#include "service/login_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "service/test_dir.h"

namespace kestran::service {
namespace {

TEST(LoginFile, OnlyTheUserReadsItAndItIsGoneAfterUse) {
  TestDir dir;
  std::string error;
  std::string path;
  {
    auto file = LoginFile::Create(
        dir.path(), {{"rpc-login", "u:p"}, {"daemon-login", "d:q"}}, &error);
    ASSERT_NE(file, nullptr) << error;
    path = file->path();
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "rpc-login=u:p\ndaemon-login=d:q\n");
  }
  struct stat st {};
  EXPECT_NE(stat(path.c_str(), &st), 0);
}

TEST(LoginFile, RefusesALineBreakInAValueAndAMissingFolder) {
  TestDir dir;
  std::string error;
  EXPECT_EQ(LoginFile::Create(dir.path(), {{"rpc-login", "u:p\nx=y"}}, &error),
            nullptr);
  EXPECT_EQ(LoginFile::Create(dir.path() + "/missing", {{"rpc-login", "u:p"}},
                              &error),
            nullptr);
  EXPECT_NE(error.find("missing"), std::string::npos);
}

}  // namespace
}  // namespace kestran::service
