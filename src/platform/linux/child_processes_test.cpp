// Waiting for this process's children to end, as a close does for the web
// engine's processes.
#include "platform/linux/child_processes.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace kestran {
namespace {

// A child that waits until it is told to end (by SIGTERM).
pid_t StartChild() {
  const pid_t pid = fork();
  if (pid == 0) {
    pause();
    _exit(0);
  }
  return pid;
}

bool Contains(const std::vector<pid_t>& pids, pid_t pid) {
  return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// Runs the main loop until `done` is set; a hang fails the test instead.
void RunUntil(const bool& done) {
  const gint64 give_up = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!done && g_get_monotonic_time() < give_up) {
    g_main_context_iteration(nullptr, TRUE);
  }
}

TEST(ChildProcesses, DoneOnceWhenEveryChildHasEnded) {
  const pid_t first = StartChild();
  const pid_t second = StartChild();
  const std::vector<pid_t> running = RunningChildren();
  EXPECT_TRUE(Contains(running, first));
  EXPECT_TRUE(Contains(running, second));

  int calls = 0;
  bool done = false;
  WhenProcessesEnd({first, second}, 60, [&] {
    ++calls;
    done = true;
  });
  kill(first, SIGTERM);
  waitpid(first, nullptr, 0);
  // One of two ended: the wait goes on.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(calls, 0);
  kill(second, SIGTERM);
  RunUntil(done);
  waitpid(second, nullptr, 0);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(Contains(RunningChildren(), first));
}

TEST(ChildProcesses, GoneProcessesCountAsEnded) {
  const pid_t child = StartChild();
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  int calls = 0;
  WhenProcessesEnd({child}, 60, [&] { ++calls; });
  EXPECT_EQ(calls, 1);
}

TEST(ChildProcesses, TheLimitEndsAWaitForAStuckChild) {
  const pid_t child = StartChild();
  int calls = 0;
  bool done = false;
  WhenProcessesEnd({child}, 1, [&] {
    ++calls;
    done = true;
  });
  RunUntil(done);
  EXPECT_EQ(calls, 1);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kestran
