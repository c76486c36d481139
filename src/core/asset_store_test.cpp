#include "asset_store.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "pack/fixture_store.h"
#include "pack/pack_digest.h"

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

TEST(AssetStoreTest, KeepsEachFilesBytesAfterTheFirstRead) {
  const AssetStore store = testing::MakeFixtureStore(
      {{"/app.js", "code"}, {"/bad.js", "x"}}, {"/bad.js"});
  const auto first = store.View("/app.js");
  const auto second = store.View("/app.js");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, "code");
  // The same kept bytes, not a second decoding.
  EXPECT_EQ(first->data(), second->data());
  // A damaged entry stays absent on every read.
  EXPECT_FALSE(store.View("/bad.js"));
  EXPECT_FALSE(store.View("/bad.js"));
  EXPECT_EQ(store.Keys(), (std::vector<std::string>{"/app.js", "/bad.js"}));
  EXPECT_GT(store.CompressedSize("/app.js").value_or(0), 0u);
  EXPECT_FALSE(store.CompressedSize("/none.js"));
}

// Answers may come from several threads at once; the first reads race to
// decode and publish, and every reader must see the same complete bytes.
TEST(AssetStoreTest, FirstReadsFromManyThreadsAgree) {
  const std::string big(200000, 'p');
  for (int round = 0; round < 20; ++round) {
    const AssetStore store =
        testing::MakeFixtureStore({{"/a.js", big}, {"/b.css", "b"}});
    std::vector<const char*> seen(8, nullptr);
    std::vector<std::thread> readers;
    for (size_t t = 0; t < seen.size(); ++t) {
      readers.emplace_back([&store, &seen, &big, t] {
        const auto bytes = store.View(t % 2 ? "/a.js" : "/b.css");
        if (t % 2 && bytes && *bytes == big) seen[t] = bytes->data();
        if (!(t % 2) && bytes && *bytes == "b") seen[t] = bytes->data();
      });
    }
    for (std::thread& reader : readers) reader.join();
    for (size_t t = 0; t < seen.size(); ++t) {
      ASSERT_NE(seen[t], nullptr) << "reader " << t;
      EXPECT_EQ(seen[t], seen[t % 2]) << "reader " << t;
    }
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
