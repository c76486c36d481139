// pack_assets: turns the page directory into the embedded asset store.
//
//   pack_assets <staged-page-dir> <store.cpp> <page-dir> NAME=value...
//
// Fills the settings into every HTML, script and style file, compresses each
// file, hashes the scripts for the content security policy, writes the
// store's C++ source and the processed files (exactly what the store holds)
// to <page-dir>. Any failure stops the build with a message on standard error.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "ascii.h"
#include "content_policy.h"
#include "pack/pack_digest.h"
#include "pack/placeholders.h"
#include "pack/store_source.h"

namespace fs = std::filesystem;

namespace {

bool ReadFile(const fs::path& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *out = buffer.str();
  return static_cast<bool>(in) || in.eof();
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool TakesSettings(const std::string& relative) {
  return kestran::EndsWith(relative, ".html") ||
         kestran::EndsWith(relative, ".js") ||
         kestran::EndsWith(relative, ".css");
}

int Fail(const std::string& message) {
  std::cerr << "pack_assets: " << message << "\n";
  return 1;
}

int Run(int argc, char** argv) {
  if (argc < 4) {
    return Fail(
        "usage: pack_assets <staged-page-dir> <store.cpp> <page-dir> "
        "NAME=value...");
  }
  const fs::path staged = argv[1];
  const fs::path source_out = argv[2];
  const fs::path page_out = argv[3];
  std::map<std::string, std::string> settings;
  for (int i = 4; i < argc; ++i) {
    const std::string pair = argv[i];
    const size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) {
      return Fail("setting is not NAME=value: " + pair);
    }
    settings[pair.substr(0, eq)] = pair.substr(eq + 1);
  }

  // The policy admits exactly the hosts the page was filled with.
  kestran::PolicyHosts hosts;
  const std::pair<const char*, std::string*> needed[] = {
      {"API_BASE", &hosts.api_base},
      {"FONT_CSS_BASE", &hosts.font_css_base},
      {"FONT_FILES_BASE", &hosts.font_files_base},
      {"ICON_CDN", &hosts.icon_cdn},
      {"QR_BASE", &hosts.qr_base}};
  for (const auto& [name, value] : needed) {
    const auto it = settings.find(name);
    if (it == settings.end())
      return Fail(std::string("missing setting ") + name);
    *value = it->second;
  }

  std::vector<fs::path> paths;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(staged, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file()) paths.push_back(it->path());
  }
  if (ec) return Fail("cannot read " + staged.string() + ": " + ec.message());
  std::sort(paths.begin(), paths.end());

  std::vector<kestran::PackedFile> packed;
  std::vector<std::string> script_hashes;
  for (const fs::path& path : paths) {
    const std::string relative =
        path.lexically_relative(staged).generic_string();
    std::string raw;
    if (!ReadFile(path, &raw)) return Fail("cannot read " + path.string());
    // Settings go into the page's own text files; pictures and fonts are
    // packed byte for byte, whatever bytes they happen to hold.
    std::string bytes = raw;
    if (TakesSettings(relative)) {
      auto filled = kestran::FillPlaceholders(raw, settings);
      if (auto* error = std::get_if<kestran::PlaceholderError>(&filled)) {
        return Fail(relative + ": " + error->message);
      }
      bytes = std::move(std::get<std::string>(filled));
    }
    auto compressed = kestran::BrotliCompress(bytes);
    if (!compressed) return Fail("cannot compress " + relative);
    if (kestran::EndsWith(relative, ".js")) {
      script_hashes.push_back(kestran::Sha256HashSource(bytes));
    }
    if (!WriteFile(page_out / relative, bytes)) {
      return Fail("cannot write " + (page_out / relative).string());
    }
    std::cout << "pack_assets: /" << relative << " " << bytes.size() << " -> "
              << compressed->size() << " bytes\n";
    packed.push_back({"/" + relative, std::move(*compressed)});
  }

  const std::string source = kestran::StoreSource(
      packed, script_hashes, kestran::BuildConfiguredPolicy(hosts));
  if (!WriteFile(source_out, source)) {
    return Fail("cannot write " + source_out.string());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
