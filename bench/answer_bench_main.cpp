// answer_bench [--json] [rounds]: answers every file of the packed page
// through the core, as the private-scheme handler does, and prints per file
// the time of the first answer in this process (which decodes the file), the
// median time of `rounds` warm answers (default 2000), and the file's
// compressed and uncompressed size; then the page's totals.
//
// Table (default): a header line, then
//   <key> <first µs> <warm µs> <compressed bytes> <bytes>
// and a last line "page - - <compressed bytes> <bytes>".
// JSON (--json): one object,
//   {"origin":"...","rounds":N,"files":[{"key":"/app.js","firstMicros":1.2,
//    "warmMicros":0.8,"compressedBytes":8000,"bytes":30000},...],
//    "page":{"compressedBytes":...,"bytes":...}}
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "embedded_assets.h"
#include "request_answer.h"

namespace {

constexpr char kOrigin[] = "kestran://localhost";

struct FileFigures {
  std::string key;
  double first_micros;
  double warm_micros;
  size_t compressed_bytes;
  size_t bytes;
};

double MicrosOfOneAnswer(const std::string& url, size_t* body_size) {
  const std::string& configured = kestran::ConfiguredPolicy();
  const std::optional<std::string> policy =
      configured.empty() ? std::nullopt : std::optional(configured);
  const auto start = std::chrono::steady_clock::now();
  const kestran::Answer answer = kestran::AnswerRequest(
      kestran::EmbeddedAssetStore(), kOrigin, policy, url);
  const auto end = std::chrono::steady_clock::now();
  if (body_size != nullptr) *body_size = answer.body.size();
  return std::chrono::duration<double, std::micro>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  long rounds = 2000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--json") {
      json = true;
    } else if (std::strtol(arg.c_str(), nullptr, 10) > 0) {
      rounds = std::strtol(arg.c_str(), nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: answer_bench [--json] [rounds]\n");
      return 2;
    }
  }

  const kestran::AssetStore& store = kestran::EmbeddedAssetStore();
  std::vector<FileFigures> files;
  for (const std::string& key : store.Keys()) {
    const std::string url = kOrigin + key;
    FileFigures figures{key, 0, 0, store.CompressedSize(key).value_or(0), 0};
    figures.first_micros = MicrosOfOneAnswer(url, &figures.bytes);
    std::vector<double> warm;
    warm.reserve(static_cast<size_t>(rounds));
    for (long round = 0; round < rounds; ++round) {
      warm.push_back(MicrosOfOneAnswer(url, nullptr));
    }
    figures.warm_micros = Median(std::move(warm));
    files.push_back(figures);
  }

  size_t page_compressed = 0;
  size_t page_bytes = 0;
  for (const FileFigures& f : files) {
    page_compressed += f.compressed_bytes;
    page_bytes += f.bytes;
  }
  if (json) {
    std::printf("{\"origin\":\"%s\",\"rounds\":%ld,\"files\":[", kOrigin,
                rounds);
    for (size_t i = 0; i < files.size(); ++i) {
      const FileFigures& f = files[i];
      std::printf(
          "%s{\"key\":\"%s\",\"firstMicros\":%.1f,\"warmMicros\":%.1f,"
          "\"compressedBytes\":%zu,\"bytes\":%zu}",
          i ? "," : "", f.key.c_str(), f.first_micros, f.warm_micros,
          f.compressed_bytes, f.bytes);
    }
    std::printf("],\"page\":{\"compressedBytes\":%zu,\"bytes\":%zu}}\n",
                page_compressed, page_bytes);
  } else {
    std::printf("%-24s %10s %10s %12s %10s\n", "file", "first_us", "warm_us",
                "compressed", "bytes");
    for (const FileFigures& f : files) {
      std::printf("%-24s %10.1f %10.1f %12zu %10zu\n", f.key.c_str(),
                  f.first_micros, f.warm_micros, f.compressed_bytes, f.bytes);
    }
    std::printf("%-24s %10s %10s %12zu %10zu\n", "page", "-", "-",
                page_compressed, page_bytes);
  }
  return 0;
}
