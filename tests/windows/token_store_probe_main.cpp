// Test program: one operation of the DPAPI token store per process, so that
// a test can save in one process and read in another.
//
// Usage: token_store_probe <folder> save <token> | read | remove
// Prints "ok", "token <value>" or "none" on stdout; exits 1 with the store's
// message on stdout when the operation fails (a save that was not kept on
// disk included).
#include <cstdio>
#include <string>

#include "platform/windows/dpapi_token_store.h"
#include "platform/windows/win_text.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  kestran::win::DpapiTokenStore store(kestran::win::Widen(argv[1]));
  const std::string operation = argv[2];
  int status = 2;
  auto report = [&status](const kestran::StoreStatus& result) {
    std::printf("%s\n", result.ok() ? "ok" : result.message().c_str());
    status = result.ok() ? 0 : 1;
  };
  if (operation == "save" && argc == 4) {
    store.Save(argv[3], [&](kestran::TokenSaved saved) {
      if (saved.status.ok() && !saved.persisted) {
        std::printf("kept for this run only\n");
        status = 1;
        return;
      }
      report(saved.status);
    });
  } else if (operation == "read") {
    store.Read([&](kestran::TokenRead read) {
      if (!read.status.ok()) return report(read.status);
      if (read.token) {
        std::printf("token %s\n", read.token->c_str());
      } else {
        std::printf("none\n");
      }
      status = 0;
    });
  } else if (operation == "remove") {
    store.Remove(report);
  }
  return status;
}
