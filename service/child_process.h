// A child process of the service (monerod, monero-wallet-rpc): started with
// its output sent to a file, stopped with SIGTERM and then SIGKILL after a
// bound, and always reaped.
//
// Children die with the service even when it crashes: each asks the kernel
// for SIGKILL when its parent goes (PR_SET_PDEATHSIG). The kernel means the
// parent *thread*, so every child is forked from one thread that lives as
// long as the process. Not thread-safe: one owner per ChildProcess.
#ifndef KESTRAN_SERVICE_CHILD_PROCESS_H_
#define KESTRAN_SERVICE_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace kestran::service {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Stops the child (see Stop) with a short grace.
  ~ChildProcess();

  // Starts `argv` (argv[0] is looked up in PATH) with stdin from /dev/null
  // and stdout and stderr appended to `output_path`. Returns false and sets
  // `*error` when it cannot start, the program's absence included.
  bool Start(const std::vector<std::string>& argv,
             const std::string& output_path, std::string* error);

  // True while the child runs; reaps it once it has ended.
  bool Running();

  // Sends SIGTERM, waits up to `grace` for the child to end, then sends
  // SIGKILL, and reaps it. Returns true when it ended within the grace.
  // Does nothing when no child runs.
  bool Stop(std::chrono::milliseconds grace);

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace kestran::service

#endif  // KESTRAN_SERVICE_CHILD_PROCESS_H_
