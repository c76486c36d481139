#include "platform/windows/dpapi_token_store.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace kestran::win {
namespace {

// A fresh folder under the system's temporary folder for each test.
class DpapiTokenStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    folder_ = std::wstring(base) + L"kestran-token-test-" +
              std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    blob_ = folder_ + L"\\" + DpapiTokenStore::kBlobName;
  }
  void TearDown() override {
    for (const std::wstring& name : Files())
      DeleteFileW((folder_ + L"\\" + name).c_str());
    RemoveDirectoryW(folder_.c_str());
  }

  // The names of the files in the folder, sorted.
  std::vector<std::wstring> Files() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder_ + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
  }
  // The files moved aside, by their names.
  std::vector<std::wstring> Aside() {
    std::vector<std::wstring> names;
    for (const std::wstring& name : Files()) {
      if (name.rfind(DpapiTokenStore::kUnreadablePrefix, 0) == 0)
        names.push_back(name);
    }
    return names;
  }
  std::string FileBytes(const std::wstring& name) {
    std::ifstream in((folder_ + L"\\" + name).c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TokenRead Read(DpapiTokenStore& store) {
    TokenRead result{StoreStatus::Error("not called"), std::nullopt};
    store.Read([&](TokenRead read) { result = std::move(read); });
    return result;
  }
  StoreStatus Save(DpapiTokenStore& store, const std::string& token,
                   bool persisted = true) {
    TokenSaved result{StoreStatus::Error("not called"), !persisted};
    store.Save(token, [&](TokenSaved saved) { result = std::move(saved); });
    if (result.status.ok()) {
      EXPECT_EQ(result.persisted, persisted);
    }
    return result.status;
  }
  StoreStatus Remove(DpapiTokenStore& store) {
    StoreStatus result = StoreStatus::Error("not called");
    store.Remove([&](StoreStatus status) { result = std::move(status); });
    return result;
  }
  std::string BlobBytes() {
    std::ifstream in(blob_.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteBlob(const std::string& bytes) {
    std::ofstream out(blob_.c_str(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  std::wstring folder_;
  std::wstring blob_;
};

// A session's life in the token folder, one step after another. After each
// step the store and a fresh one (a later start of the program) read what the
// folder holds, and the folder holds exactly the blob or nothing: no
// temporary file beside it, and never the token in the clear. Another
// process reading the blob is tests/windows/token_store_test.py.
TEST_F(DpapiTokenStoreTest, TheSessionAcrossStarts) {
  const std::string kToken = "tok-\xC3\xA9-0123456789abcdef";
  struct Step {
    const char* name;
    enum Op { kNothing, kSave, kRemove, kWriteEmpty } op;
    std::string token;                 // saved by kSave
    std::optional<std::string> reads;  // what both stores read after it
    bool blob;                         // whether the blob is on disk
  };
  const Step kSteps[] = {
      {"nothing saved", Step::kNothing, "", std::nullopt, false},
      {"remove when nothing is saved", Step::kRemove, "", std::nullopt, false},
      {"save", Step::kSave, kToken, kToken, true},
      {"replace", Step::kSave, "replacement", "replacement", true},
      {"remove", Step::kRemove, "", std::nullopt, false},
      {"remove again", Step::kRemove, "", std::nullopt, false},
      {"save after a remove", Step::kSave, "third", "third", true},
      {"an empty file holds no session", Step::kWriteEmpty, "", std::nullopt,
       true},
  };
  DpapiTokenStore store(folder_);
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    switch (step.op) {
      case Step::kNothing:
        break;
      case Step::kSave:
        ASSERT_TRUE(Save(store, step.token).ok());
        EXPECT_EQ(BlobBytes().find(step.token), std::string::npos)
            << "the token is in the blob in the clear";
        break;
      case Step::kRemove:
        ASSERT_TRUE(Remove(store).ok());
        break;
      case Step::kWriteEmpty:
        WriteBlob("");
        break;
    }
    DpapiTokenStore later(folder_);
    for (DpapiTokenStore* reader : {&store, &later}) {
      const TokenRead read = Read(*reader);
      ASSERT_TRUE(read.status.ok()) << read.status.message();
      EXPECT_EQ(read.token, step.reads);
    }
    EXPECT_EQ(Files(),
              step.blob ? std::vector<std::wstring>{DpapiTokenStore::kBlobName}
                        : std::vector<std::wstring>{});
  }
}

// A blob that cannot be unprotected is a read error, not "nothing saved",
// and stays where it is, so that trying again reads the same bytes.
TEST_F(DpapiTokenStoreTest, AnUnreadableBlobIsAReadErrorAndStaysInPlace) {
  DpapiTokenStore store(folder_);
  ASSERT_TRUE(Save(store, "secret-token").ok());
  const std::string bytes = BlobBytes();
  // The blob's version, its encrypted part and its signature. (Windows also
  // signs the header between them; Wine does not, so header bytes are left
  // out here.)
  ASSERT_GT(bytes.size(), 30u);
  std::vector<std::pair<std::string, std::string>> cases;
  for (size_t at :
       {size_t{0}, bytes.size() - 30, bytes.size() - 10, bytes.size() - 1}) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    cases.push_back({"byte " + std::to_string(at), damaged});
  }
  cases.push_back({"cut short", bytes.substr(0, bytes.size() / 2)});
  cases.push_back({"not a blob", "garbage"});
  for (const auto& [name, damaged] : cases) {
    SCOPED_TRACE(name);
    WriteBlob(damaged);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const TokenRead read = Read(store);
      EXPECT_FALSE(read.status.ok());
      EXPECT_NE(read.status.message().find("cannot be unprotected"),
                std::string::npos)
          << read.status.message();
      EXPECT_FALSE(read.token);
      EXPECT_EQ(BlobBytes(), damaged) << "left in place";
    }
  }
  EXPECT_TRUE(Aside().empty());
}

TEST_F(DpapiTokenStoreTest, ASaveMovesAnUnreadableBlobAsideNeverOverIt) {
  DpapiTokenStore store(folder_);
  WriteBlob("damaged-1");
  ASSERT_TRUE(Save(store, "fresh-1").ok());
  EXPECT_EQ(Read(store).token, "fresh-1");
  // Twice within a second: each kept under a name of its own.
  WriteBlob("damaged-2");
  ASSERT_TRUE(Save(store, "fresh-2").ok());
  EXPECT_EQ(Read(store).token, "fresh-2");

  const std::vector<std::wstring> aside = Aside();
  ASSERT_EQ(aside.size(), 2u);
  std::vector<std::string> kept;
  for (const std::wstring& name : aside) {
    // session-token.unreadable-20261217T101500Z[-n].bin
    const std::wstring stamp =
        name.substr(std::wstring(DpapiTokenStore::kUnreadablePrefix).size());
    EXPECT_TRUE(stamp.size() >= 20 && stamp[8] == L'T' && stamp[15] == L'Z');
    EXPECT_EQ(name.substr(name.size() - 4), L".bin");
    kept.push_back(FileBytes(name));
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"damaged-1", "damaged-2"}));

  // A readable blob is simply replaced.
  ASSERT_TRUE(Save(store, "fresh-3").ok());
  EXPECT_EQ(Aside().size(), 2u);
}

TEST_F(DpapiTokenStoreTest, ARemovalMovesAnUnreadableBlobAsideNeverDeletesIt) {
  DpapiTokenStore store(folder_);
  WriteBlob("damaged");
  EXPECT_TRUE(Remove(store).ok());
  EXPECT_EQ(GetFileAttributesW(blob_.c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(Aside().size(), 1u);
  EXPECT_EQ(FileBytes(Aside()[0]), "damaged");
  const TokenRead read = Read(store);
  EXPECT_TRUE(read.status.ok());
  EXPECT_FALSE(read.token);
}

TEST_F(DpapiTokenStoreTest, WithoutAFolderTheTokenLastsForTheRun) {
  DpapiTokenStore store(std::nullopt);
  ASSERT_TRUE(Save(store, "secret-token", /*persisted=*/false).ok());
  EXPECT_EQ(Read(store).token, "secret-token");
  EXPECT_TRUE(Remove(store).ok());
  EXPECT_FALSE(Read(store).token);
}

}  // namespace
}  // namespace kestran::win
