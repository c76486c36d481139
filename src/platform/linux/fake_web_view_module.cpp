// Stand-ins for the web-view module that the loader must refuse: built once
// without the entry (NO_ENTRY) and once answering for another build
// (OTHER_BUILD).
#include "platform/linux_web_view/web_view_module.h"

#ifndef NO_ENTRY
namespace {

void AddNothing(GtkWindow*, const kestran::HostConfig&, kestran::TokenStore&,
                kestran::PendingLink&) {}
void AnnounceNothing(GtkWindow*) {}

const kestran::WebViewModule kModule{"another build", &AddNothing,
                                     &AnnounceNothing};

}  // namespace

extern "C" __attribute__((visibility("default"))) const kestran::WebViewModule*
kestran_web_view_module() {
  return &kModule;
}
#else
extern "C" __attribute__((visibility("default"))) int kestran_other_symbol() {
  return 0;
}
#endif
