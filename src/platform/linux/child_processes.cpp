#include "platform/linux/child_processes.h"

#include <dirent.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace kestran {
namespace {

// The parent's id in /proc/<pid>/stat: the field after the state, which
// follows the command name in parentheses (the name may hold spaces).
pid_t ParentOf(const char* pid) {
  const std::string path = std::string("/proc/") + pid + "/stat";
  FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return 0;
  char buffer[512];
  const size_t size = std::fread(buffer, 1, sizeof(buffer) - 1, file);
  std::fclose(file);
  buffer[size] = '\0';
  const std::string stat(buffer, size);
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 4 >= stat.size()) return 0;
  return static_cast<pid_t>(std::atol(stat.c_str() + name_end + 4));
}

// One wait: the process descriptors still open, what to call at the end.
struct Wait {
  std::vector<guint> watches;  // one per process still running
  guint limit = 0;             // the time limit's source
  std::function<void()> done;

  void End() {
    for (guint source : watches) g_source_remove(source);
    if (limit != 0) g_source_remove(limit);
    auto call = std::move(done);
    delete this;
    if (call) call();
  }
};

struct Watch {
  Wait* wait;
  int fd;
};

}  // namespace

std::vector<pid_t> RunningChildren() {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    if (ParentOf(entry->d_name) == self) {
      children.push_back(static_cast<pid_t>(std::atol(entry->d_name)));
    }
  }
  closedir(proc);
  return children;
}

void WhenProcessesEnd(const std::vector<pid_t>& pids, unsigned limit_seconds,
                      std::function<void()> done) {
  auto* wait = new Wait{{}, 0, std::move(done)};
  for (pid_t pid : pids) {
    // A process descriptor becomes readable when the process ends, whoever
    // reaps it (GLib does, for the engine's processes).
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) continue;  // already gone
    wait->watches.push_back(g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, fd, G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
          auto* watch = static_cast<Watch*>(data);
          Wait* waiting = watch->wait;
          // This source ends now; End() must not remove it again.
          const guint self = g_source_get_id(g_main_current_source());
          auto& watches = waiting->watches;
          watches.erase(std::remove(watches.begin(), watches.end(), self),
                        watches.end());
          if (watches.empty()) waiting->End();
          return G_SOURCE_REMOVE;
        },
        new Watch{wait, fd},
        [](gpointer data) {
          auto* watch = static_cast<Watch*>(data);
          close(watch->fd);
          delete watch;
        }));
  }
  if (wait->watches.empty()) return wait->End();
  wait->limit = g_timeout_add_seconds(
      limit_seconds,
      [](gpointer data) -> gboolean {
        auto* waiting = static_cast<Wait*>(data);
        waiting->limit = 0;  // this source, which ends now
        waiting->End();
        return G_SOURCE_REMOVE;
      },
      wait);
}

}  // namespace kestran
