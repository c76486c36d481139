#include "service/child_process.h"

#include <gtest/gtest.h>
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
  // Polls `done` every 20 ms for at most `bound`.
  template <typename F>
  static bool Within(milliseconds bound, F done) {
    const auto deadline = Clock::now() + bound;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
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

}  // namespace
}  // namespace kestran::service
