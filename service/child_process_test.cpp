#include "service/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kestran::service {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Polls `done` every 20 ms for at most `bound`.
template <typename F>
bool Within(milliseconds bound, F done) {
  const auto deadline = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

// A file of its own per test and run, so that parallel runs never meet.
class ChildProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kestran-child-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    output_ = dir_ + "/out";
  }
  void TearDown() override {
    std::remove(output_.c_str());
    rmdir(dir_.c_str());
  }
  std::string Output() {
    std::ifstream in(output_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
  std::string output_;
};

TEST_F(ChildProcessTest, StopEndsAChildThatHonoursSigterm) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start({"sleep", "30"}, output_, &error)) << error;
  EXPECT_TRUE(child.Running());
  const auto start = Clock::now();
  EXPECT_TRUE(child.Stop(milliseconds(5000)));
  EXPECT_LT(Clock::now() - start, milliseconds(4000));
  EXPECT_FALSE(child.Running());
  EXPECT_TRUE(child.Stop(milliseconds(10)));  // a second stop does nothing
}

TEST_F(ChildProcessTest, StopKillsAChildThatIgnoresSigtermAfterTheGrace) {
  ChildProcess child;
  std::string error;
  // The shell says "ready" once SIGTERM is ignored; sleep keeps that.
  ASSERT_TRUE(child.Start(
      {"sh", "-c", "trap '' TERM; echo ready; exec sleep 30"}, output_, &error))
      << error;
  ASSERT_TRUE(
      Within(milliseconds(5000), [&] { return Output() == "ready\n"; }));
  EXPECT_FALSE(child.Stop(milliseconds(200)));
  EXPECT_FALSE(child.Running());
  const pid_t pid = child.pid();
  EXPECT_EQ(pid, -1);
}

TEST_F(ChildProcessTest, ReapsAChildThatEndedByItself) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(
      child.Start({"sh", "-c", "echo out; echo err >&2"}, output_, &error))
      << error;
  EXPECT_TRUE(Within(milliseconds(5000), [&] { return !child.Running(); }));
  EXPECT_EQ(Output(), "out\nerr\n");
}

TEST_F(ChildProcessTest, AMissingProgramIsAnError) {
  ChildProcess child;
  std::string error;
  EXPECT_FALSE(child.Start({"kestran-no-such-program"}, output_, &error));
  EXPECT_NE(error.find("kestran-no-such-program"), std::string::npos) << error;
  EXPECT_FALSE(child.Running());
  EXPECT_FALSE(child.Start({}, output_, &error));
}

TEST_F(ChildProcessTest, StartsFromManyThreadsAtOnce) {
  // Every start goes through one forking thread; starts must not wait on
  // each other's children.
  constexpr int kThreads = 8;
  ChildProcess children[kThreads];
  bool started[kThreads] = {};
  std::thread threads[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    threads[i] = std::thread([&, i] {
      std::string error;
      started[i] = children[i].Start({"sleep", "30"}, output_, &error);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_TRUE(started[i]);
    EXPECT_TRUE(children[i].Running());
  }
  for (ChildProcess& c : children) EXPECT_TRUE(c.Stop(milliseconds(5000)));
}

// Read from /proc: true when `pid` is gone or a zombie.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  std::size_t paren = line.rfind(')');
  return paren + 2 < line.size() && line[paren + 2] == 'Z';
}

TEST(ChildProcessDeathTest, AChildDiesWithTheServiceEvenOnACrash) {
  // A fresh copy of this test program starts a child, writes its pid and
  // dies of SIGKILL, as a crash leaves no time to stop anything. The copy
  // runs this test from the top too: the pid file's name reaches it in the
  // environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr char kVar[] = "KESTRAN_TEST_CHILD_PID_FILE";
  std::string dir;
  if (getenv(kVar) == nullptr) {
    char tmpl[] = "/tmp/kestran-child-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv(kVar, (dir + "/pid").c_str(), 1);
  }
  const std::string pid_file = getenv(kVar);
  EXPECT_EXIT(
      {
        ChildProcess child;
        std::string error;
        if (!child.Start({"sleep", "30"}, "/dev/null", &error)) _exit(1);
        std::ofstream(pid_file) << child.pid() << std::endl;
        raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  unsetenv(kVar);
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  std::remove(pid_file.c_str());
  rmdir(dir.c_str());
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(Within(milliseconds(5000), [&] { return Ended(pid); }))
      << "the child outlived its parent";
}

}  // namespace
}  // namespace kestran::service
