#include "service/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace kestran::service {
namespace {

// Runs jobs on one thread that is never joined, so that it lives exactly as
// long as the process: PR_SET_PDEATHSIG fires when the thread that forked the
// child ends, and a worker thread that forked it could end long before the
// service does.
class ForkThread {
 public:
  static ForkThread& Get() {
    static ForkThread* instance =
        new ForkThread();  // never destroyed, on purpose
    return *instance;
  }

  void Run(const std::function<void()>& job) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return job_ == nullptr && finished_ == nullptr; });
    const std::function<void()>* mine = &job;
    job_ = mine;
    cv_.notify_all();
    cv_.wait(lock, [this, mine] { return finished_ == mine; });
    finished_ = nullptr;
    cv_.notify_all();
  }

 private:
  ForkThread() {
    std::thread([this] { Loop(); }).detach();
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait(lock,
               [this] { return job_ != nullptr && finished_ == nullptr; });
      const std::function<void()>* job = job_;
      (*job)();
      job_ = nullptr;
      finished_ = job;
      cv_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;  // one for both sides: few waiters, rare jobs
  const std::function<void()>* job_ = nullptr;
  const std::function<void()>* finished_ = nullptr;
};

// In the child between fork and exec only async-signal-safe calls are made;
// a failure is reported to the parent as an errno through `report_fd`.
[[noreturn]] void ExecChild(char* const* argv, int output_fd, int report_fd,
                            pid_t parent) {
  // Ask for SIGKILL when the parent goes, then check it has not gone already.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(output_fd, 1) < 0 ||
      dup2(output_fd, 2) < 0) {
    int err = errno;
    (void)!write(report_fd, &err, sizeof err);
    _exit(127);
  }
  // The service's own descriptors (listening sockets, the database) stay
  // with the service: close everything else above stderr except the report
  // pipe, which closes itself on exec.
  for (int fd = 3; fd < 4096; ++fd) {
    if (fd != report_fd) close(fd);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execvp(argv[0], argv);
  int err = errno;
  (void)!write(report_fd, &err, sizeof err);
  _exit(127);
}

}  // namespace

ChildProcess::~ChildProcess() { Stop(std::chrono::seconds(5)); }

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::string& output_path, std::string* error) {
  if (pid_ > 0) {
    *error = "already started";
    return false;
  }
  if (argv.empty()) {
    *error = "no program given";
    return false;
  }
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int output_fd = open(output_path.c_str(),
                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (output_fd < 0) {
    *error = "cannot open " + output_path + ": " + std::strerror(errno);
    return false;
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    close(output_fd);
    return false;
  }
  pid_t child = -1;
  int fork_errno = 0;
  const pid_t parent = getpid();
  ForkThread::Get().Run([&] {
    child = fork();
    if (child == 0) ExecChild(args.data(), output_fd, report[1], parent);
    if (child < 0) fork_errno = errno;
  });
  close(output_fd);
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    *error = std::string("fork: ") + std::strerror(fork_errno);
    return false;
  }
  // The pipe closes on a successful exec with nothing written; otherwise it
  // carries the child's errno.
  int child_errno = 0;
  ssize_t n;
  do {
    n = read(report[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof child_errno)) {
    waitpid(child, nullptr, 0);
    *error = "cannot run " + argv[0] + ": " + std::strerror(child_errno);
    return false;
  }
  pid_ = child;
  return true;
}

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  pid_t r = waitpid(pid_, nullptr, WNOHANG);
  if (r == pid_ || (r < 0 && errno == ECHILD)) {
    pid_ = -1;
    return false;
  }
  return true;
}

bool ChildProcess::Stop(std::chrono::milliseconds grace) {
  if (!Running()) return true;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Running()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return false;
}

}  // namespace kestran::service
