#include "platform/windows/dpapi_token_store.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>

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
    DeleteFileW(blob_.c_str());
    DeleteFileW((blob_ + L".new").c_str());
    RemoveDirectoryW(folder_.c_str());
  }

  TokenRead Read(DpapiTokenStore& store) {
    TokenRead result{StoreStatus::Error("not called"), std::nullopt};
    store.Read([&](TokenRead read) { result = std::move(read); });
    return result;
  }
  StoreStatus Save(DpapiTokenStore& store, const std::string& token) {
    StoreStatus result = StoreStatus::Error("not called");
    store.Save(token, [&](StoreStatus status) { result = std::move(status); });
    return result;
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

TEST_F(DpapiTokenStoreTest, SavedTokenReadsBackAndIsNeverOnDiskInTheClear) {
  DpapiTokenStore store(folder_);
  const std::string token = "tok-\xC3\xA9-0123456789abcdef";
  ASSERT_TRUE(Save(store, token).ok());
  EXPECT_EQ(BlobBytes().find("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(GetFileAttributesW((blob_ + L".new").c_str()),
            INVALID_FILE_ATTRIBUTES)
      << "the temporary file stayed";
  DpapiTokenStore second(folder_);  // a later start of the program
  const TokenRead read = Read(second);
  ASSERT_TRUE(read.status.ok());
  EXPECT_EQ(read.token, token);

  ASSERT_TRUE(Save(store, "replacement").ok());
  EXPECT_EQ(Read(store).token, "replacement");
}

TEST_F(DpapiTokenStoreTest, NothingSavedOrUnreadableBlobReadsAsNoToken) {
  DpapiTokenStore store(folder_);
  TokenRead read = Read(store);
  EXPECT_TRUE(read.status.ok());
  EXPECT_FALSE(read.token);

  ASSERT_TRUE(Save(store, "secret-token").ok());
  std::string bytes = BlobBytes();
  for (size_t at : {size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    WriteBlob(damaged);
    read = Read(store);
    EXPECT_TRUE(read.status.ok()) << "byte " << at;
    EXPECT_FALSE(read.token) << "byte " << at;
  }
  WriteBlob(bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(Read(store).token) << "cut short";
  WriteBlob("");
  EXPECT_FALSE(Read(store).token) << "empty";
}

TEST_F(DpapiTokenStoreTest, RemoveDeletesTheBlobAndSucceedsWhenNoneIsSaved) {
  DpapiTokenStore store(folder_);
  EXPECT_TRUE(Remove(store).ok());
  ASSERT_TRUE(Save(store, "secret-token").ok());
  EXPECT_TRUE(Remove(store).ok());
  EXPECT_EQ(GetFileAttributesW(blob_.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(Read(store).token);
}

TEST_F(DpapiTokenStoreTest, WithoutAFolderTheTokenLastsForTheRun) {
  DpapiTokenStore store(std::nullopt);
  ASSERT_TRUE(Save(store, "secret-token").ok());
  EXPECT_EQ(Read(store).token, "secret-token");
  EXPECT_TRUE(Remove(store).ok());
  EXPECT_FALSE(Read(store).token);
}

}  // namespace
}  // namespace kestran::win
