#include <pthread.h>

#include <cstring>

#include "platform/host_platform.h"

namespace kestran {
namespace {

constexpr size_t kStackBytes = 8 * 1024 * 1024;
// Linux keeps 15 characters of a thread's name.
constexpr char kThreadName[] = "make-gen-config";

// The thread's work: the page to build with, and where the result goes.
struct ConfigJob {
  const PageSource* page;
  ConfigThreadResult* result;
};

void* BuildConfig(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  ConfigThreadResult* result = job->result;
  HostConfigResult built = BuildHostConfigCatching(*job->page);
  result->config = std::move(built.config);
  result->error = std::move(built.error);
  return nullptr;
}

std::string Describe(int code) { return std::strerror(code); }

}  // namespace

ConfigThreadResult BuildConfigOnThread(const PageSource& page) {
  ConfigThreadResult result;
  ConfigJob job{&page, &result};
  pthread_attr_t attributes;
  int code = pthread_attr_init(&attributes);
  if (code == 0) code = pthread_attr_setstacksize(&attributes, kStackBytes);
  pthread_t thread;
  if (code == 0) code = pthread_create(&thread, &attributes, BuildConfig, &job);
  pthread_attr_destroy(&attributes);
  if (code != 0) {
    result.thread_failed = true;
    result.error = Describe(code);
    return result;
  }
  pthread_setname_np(thread, kThreadName);  // a name only helps debuggers
  pthread_join(thread, nullptr);
  return result;
}

}  // namespace kestran
