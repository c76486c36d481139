// The page as this build packed it. Implemented by code that the asset packer
// generates from the staged page and the page settings (target kestran_assets).
//
// Both objects are built on first use (thread-safe) and never change.
#ifndef KESTRAN_CORE_EMBEDDED_ASSETS_H_
#define KESTRAN_CORE_EMBEDDED_ASSETS_H_

#include <string>

#include "asset_store.h"

namespace kestran {

// The page's files and their policy hash data.
const AssetStore& EmbeddedAssetStore();

// The configured content security policy; empty when none is configured.
const std::string& ConfiguredPolicy();

}  // namespace kestran

#endif  // KESTRAN_CORE_EMBEDDED_ASSETS_H_
