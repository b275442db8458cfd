#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemHandler.h"

namespace CachedFileCacherTestSupport
{
std::vector<std::string> g_FileCacherLines;

bool CaptureFileCacherLine(LogType, const char* format, va_list args)
{
    char buffer[2048];
    vsnprintf(buffer, sizeof(buffer), format, args);
    g_FileCacherLines.push_back(buffer);
    return false;
}

int CountFileCacherLines(const char* text)
{
    int count = 0;
    for (const std::string& line : g_FileCacherLines)
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// Files held in memory, read-only, with absolute paths as given.
class FileCacherTestHandler : public LocalFileSystemHandler
{
public:
    std::map<std::string, std::string> files;
    int reads = 0;

    bool Open(FileEntryData& entry, FilePermission, FileAutoBehavior) override
    {
        return files.count(entry.m_Path) != 0;
    }
    bool Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override
    {
        reads++;
        const std::string& data = files[entry.m_Path];
        const uint64_t available = position < data.size() ? data.size() - position : 0;
        *read = size < available ? size : available;
        memcpy(buffer, data.data() + position, static_cast<size_t>(*read));
        return true;
    }
    bool Read(FileEntryData&, uint64_t, void*, uint64_t*) override { return false; }
    bool Write(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileEntryData&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntryData&) override { return true; }
    bool Seek(FileEntryData&, int64_t, FileOrigin) override { return false; }
    uint64_t Position(FileEntryData&) override { return 0; }
    bool SetLength(FileEntryData&, uint64_t) override { return false; }
    uint64_t Size(FileEntryData& entry) override
    {
        auto it = files.find(entry.m_Path);
        return it != files.end() ? it->second.size() : 0;
    }
    bool CanHandle(const char*) const override { return true; }
    core::string ToAbsolute(const char* path) const override { return core::string(path); }
    bool IsAbsoluteFilePath(const char* path) const override { return path[0] == '/'; }
    void InitializeFileEntry(FileEntryData& entry) override { entry.m_Handler = entry.m_FileHandler = this; }
    void DestroyFileEntry(FileEntryData&) override {}
    const char* Name() const override { return "FileCacherTest"; }
    bool IsDir(FileEntryData&) override { return false; }
    bool CreateAsDir(FileEntryData&) override { return false; }
    bool Delete(FileEntryData&, bool) override { return false; }
    bool Lock(FileEntryData&, FileLockMode) override { return false; }
    bool Enumerate(const char*, FileEntryInfoList&, bool, void**, FileEnumerationFlag) override { return false; }
    bool Exists(FileEntryData& entry) override { return files.count(entry.m_Path) != 0; }
    core::string GetApplicationPath() const override { return core::string("/app"); }
    core::string GetApplicationFolder() const override { return core::string("/app"); }
    core::string GetApplicationManagedPath() const override { return core::string("/app"); }
    core::string GetApplicationContentsPath() const override { return core::string("/app"); }
    core::string GetUserAppCacheFolder() const override { return core::string("/cache"); }
    core::string GetUserAppDataFolder() const override { return core::string("/data"); }
    core::string GetUserConfigFolder() const override { return core::string("/config"); }
    bool GetAvailableDiskSpace(const char*, uint64_t& bytes) const override
    {
        bytes = 0;
        return false;
    }
};

class FileCacherReadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_FileCacherLines.clear();
        SetLogEntryHandler(CaptureFileCacherLine);
        handler = ORRERY_NEW(FileCacherTestHandler, kMemFile)();
        ASSERT_TRUE(FileSystem::Start(handler));
        std::string content(3 * 7168 + 100, '\0');
        for (size_t i = 0; i < content.size(); i++)
            content[i] = static_cast<char>(i * 31 + 7);
        handler->files["/Data/level0"] = content;
    }
    void TearDown() override
    {
        FileSystem::Shutdown();
        SetLogEntryHandler(nullptr);
    }
    uint8_t Byte(size_t i) { return static_cast<uint8_t>(handler->files["/Data/level0"][i]); }

    FileCacherTestHandler* handler = nullptr;
};
} // namespace CachedFileCacherTestSupport

using CachedFileCacherTestSupport::FileCacherReadTest;

TEST_F(FileCacherReadTest, ReadsThroughBlocksAndDirectReads)
{
    FileCacherRead cacher(kMemSerialization, core::string("/Data/level0"), 7168, false);
    EXPECT_EQ(cacher.GetFileLength(), 3u * 7168u + 100u);
    EXPECT_EQ(cacher.GetPathName(), "/Data/level0");

    uint8_t *start = nullptr, *end = nullptr;
    EXPECT_TRUE(cacher.LockCacheBlock(3, &start, &end)); // the short last block
    EXPECT_EQ(end - start, 100);
    EXPECT_EQ(start[99], Byte(3 * 7168 + 99));
    cacher.UnlockCacheBlock(3);

    CachedReader reader;
    reader.InitRead(cacher, 7000, 3 * 7168 + 100 - 7000);
    std::vector<uint8_t> out(3 * 7168 + 100 - 7000);
    reader.Read(out.data(), out.size());
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_EQ(out[i], Byte(7000 + i)) << i;
    EXPECT_EQ(reader.End(), 3u * 7168u + 100u);
    EXPECT_EQ(CachedFileCacherTestSupport::CountFileCacherLines("corrupted"), 0);
}

TEST_F(FileCacherReadTest, FileShorterThanItsSizeIsCorruptionNotStaleBytes)
{
    FileCacherRead cacher(kMemSerialization, core::string("/Data/level0"), 7168, false);
    handler->files["/Data/level0"].resize(7168 + 10); // the file shrank under the reader
    CachedReader reader;
    reader.InitRead(cacher, 7160, 100);
    std::vector<uint8_t> out(100, 0xCD);
    reader.Read(out.data(), out.size());
    for (uint8_t b : out)
        ASSERT_EQ(b, 0u);
    reader.End();
    EXPECT_EQ(CachedFileCacherTestSupport::CountFileCacherLines(
                  "The file '/Data/level0' is corrupted! Remove it and launch orrery again!"),
              1);
}

TEST_F(FileCacherReadTest, DirectReadPastTheFileIsRefused)
{
    FileCacherRead cacher(kMemSerialization, core::string("/Data/level0"), 7168, false);
    std::vector<uint8_t> out(200, 0xCD);
    EXPECT_FALSE(cacher.DirectRead(out.data(), 3 * 7168, 200));
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(CachedFileCacherTestSupport::CountFileCacherLines("m_FileSize - position < size"), 1);
}

TEST_F(FileCacherReadTest, HeldBlockIsNotReadAgain)
{
    FileCacherRead cacher(kMemSerialization, core::string("/Data/level0"), 7168, false);
    uint8_t *start = nullptr, *end = nullptr;
    for (int block : {0, 0, 1, 1})
    {
        ASSERT_TRUE(cacher.LockCacheBlock(block, &start, &end));
        EXPECT_EQ(start[5], Byte(block * 7168 + 5));
        cacher.UnlockCacheBlock(block);
    }
    EXPECT_EQ(handler->reads, 2);
}

TEST_F(FileCacherReadTest, MissingFileReadsNothing)
{
    FileCacherRead cacher(kMemSerialization, core::string("/Data/missing"), 7168, false);
    EXPECT_EQ(cacher.GetFileLength(), 0u);
    CachedReader reader;
    reader.InitRead(cacher, 0, 16);
    uint32_t value = 3;
    reader.Read(value);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(CachedFileCacherTestSupport::CountFileCacherLines("corrupted"), 1);
}

TEST_F(FileCacherReadTest, ResourceImageLoadsTheWholeFile)
{
    ResourceImage image(core::string("/Data/level0"));
    ASSERT_EQ(image.GetImageSize(), 3u * 7168u + 100u);
    EXPECT_EQ(*image.GetImageData(7200), Byte(7200));
    EXPECT_EQ(image.GetImageData(image.GetImageSize()), nullptr);

    ResourceImage missing(core::string("/Data/missing.resS"));
    EXPECT_EQ(missing.GetImageSize(), 0u);
    EXPECT_EQ(missing.GetImageData(0), nullptr);
    EXPECT_EQ(CachedFileCacherTestSupport::CountFileCacherLines("Resource image couldn't be loaded completely"), 0);
}
