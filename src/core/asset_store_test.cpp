#include "asset_store.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture_store.h"
#include "pack_digest.h"

namespace kestran {
namespace {

TEST(AssetStoreTest, ReadsExactKeysOnly) {
  const AssetStore store =
      testing::MakeFixtureStore({{"/app.js", "code"}, {"/empty.txt", ""}});
  EXPECT_EQ(store.Read("/app.js"), "code");
  EXPECT_EQ(store.Read("/empty.txt"), "");
  for (const char* miss : {"app.js", "/APP.JS", "/app.js/", "/app", ""}) {
    SCOPED_TRACE(miss);
    EXPECT_FALSE(store.Read(miss));
  }
}

TEST(AssetStoreTest, GrowsTheBufferForHighlyCompressedFiles) {
  // Compresses to a few bytes, so the first buffer is far too small.
  const std::string big(1 << 20, 'x');
  const AssetStore store = testing::MakeFixtureStore({{"/big.txt", big}});
  EXPECT_EQ(store.Read("/big.txt"), big);
}

TEST(AssetStoreTest, DamagedStreamsReadAsAbsent) {
  const std::string good = BrotliCompress("hello, page").value();
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 1)},
      {"trailing bytes", good + "x"},
      {"not brotli", "hello"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AssetStore store({{"/a", c.bytes}}, {}, {});
    EXPECT_FALSE(store.Read("/a"));
  }
}

TEST(AssetStoreTest, ScriptHashesAndPerDocumentExtras) {
  const AssetStore store(
      {}, {"'sha256-A'"},
      {{"/index.html", {}},
       {"/other.html", {{HashSource::Kind::kStyle, "'sha256-S'"}}}});
  EXPECT_EQ(store.ScriptHashes(), std::vector<std::string>{"'sha256-A'"});
  EXPECT_TRUE(store.ExtraHashes("/index.html").empty());
  EXPECT_TRUE(store.ExtraHashes("/unknown.html").empty());
  ASSERT_EQ(store.ExtraHashes("/other.html").size(), 1u);
  EXPECT_EQ(store.ExtraHashes("/other.html")[0].source, "'sha256-S'");
}

}  // namespace
}  // namespace kestran
