/*
 * Drives TextureUploadManager with a real temporary file and a recording device. A test fills an
 * instruction, submits it for a fence, and then steps the manager until the fence completes: a
 * step issues reads through the async read manager, and a later step passes the bytes read on to
 * the device by way of a ring buffer. Nothing moves without these steps, so the tests decide when
 * work may happen. One further test covers how the path of a resource file is resolved.
 */
#include <gtest/gtest.h>

#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/AsyncTextureUpload.h"
#include "Runtime/Graphics/Texture/Tests/TextureTestDevice.h"
#include "Runtime/Graphics/Texture/TextureRecord.h"
#include "Runtime/File/ApplicationSpecificPaths.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace texture_async_upload_tests
{
// Owns the file system, read manager and temporary file that the uploads need. The file system is
// started only if none is running, and m_StartedFileSystem remembers this so that TearDown shuts
// down no file system that was there before.
class TextureAsyncUploadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (GetFileSystem() == nullptr)
            m_StartedFileSystem = FileSystem::Start();
        InitializeAsyncReadManager();
        char pattern[] = "/tmp/orrery-async-upload-XXXXXX";
        // mkstemp replaces the X characters in place and creates the file, so the name is copied
        // into m_Path afterwards. The descriptor is not needed and is closed at once.
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        m_Path = pattern;
        // 16 bytes of header, then 64 x 64 RGBA32 texels counting up.
        m_File.assign(16 + 64 * 64 * 4, 0);
        // The first texel byte is 16 * 13 = 208 modulo 256, while the header stays zero, so a read
        // that ignored the file offset would not match.
        for (size_t i = 16; i < m_File.size(); ++i)
            m_File[i] = uint8_t(i * 13);
        FILE* f = std::fopen(m_Path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(m_File.data(), 1, m_File.size(), f);
        std::fclose(f);
    }
    void TearDown() override
    {
        std::remove(m_Path.c_str());
        // The reader's open files belong to the file system's handler.
        CleanupAsyncReadManager();
        if (m_StartedFileSystem)
            FileSystem::Shutdown();
    }

    // Prepares an RGBA32 upload of a square texture but does not submit it, which lets a caller
    // alter the fields first. Offset 16 skips the header, and a size of 64 reads 64 * 64 * 4 =
    // 16384 bytes, exactly the rest of the file.
    FileAssetUploadInstruction* Queue2D(int size, const std::string& path, const char* name)
    {
        FileAssetUploadInstruction* i = m_Manager.CreateInstruction();
        i->textureID = m_Device.CreateTextureID();
        i->format = kTexFormatRGBA32;
        i->width = i->height = size;
        // Widening the first factor makes the whole product 64 bits wide.
        i->readSize = uint64_t(size) * size * 4;
        i->fileOffset = 16;
        i->path = path.c_str();
        i->name = name;
        i->packed = FileAssetUploadInstruction::Pack(1, 1, kTexDim2D, 0, 1, 0, 0, 0);
        return i;
    }
    // Steps until the fence completes (bounded).
    bool Finish(const AsyncFence& fence, int bufferMB = 1)
    {
        // Each round steps the manager and then waits for the read in progress, so the next step
        // can find its data ready. After 1000 rounds the loop gives up, and a stuck upload becomes
        // a failed test instead of a hang.
        for (int n = 0; n < 1000 && !m_Manager.HasCompleted(fence); ++n)
        {
            m_Manager.AsyncResourceUpload(m_Device, 1000, bufferMB, TextureID());
            m_Manager.WaitForActiveAsyncRead();
        }
        return m_Manager.HasCompleted(fence);
    }

    TextureTestDevice m_Device;
    TextureUploadManager m_Manager;
    std::string m_Path;
    std::vector<uint8_t> m_File;
    bool m_StartedFileSystem = false;
};

TEST_F(TextureAsyncUploadTest, StreamedPixelsReachTheDeviceBehindTheirFence)
{
    FileAssetUploadInstruction* i = Queue2D(64, m_Path, "streamed");
    const AsyncFence fence = m_Manager.UploadStreamingTexture(i);
    // Submitting only queues the instruction; the fence cannot be complete before the first step.
    EXPECT_FALSE(m_Manager.HasCompleted(fence));
    EXPECT_EQ(1, m_Manager.GetQueuedCount());
    ASSERT_TRUE(Finish(fence));
    ASSERT_EQ(1u, m_Device.uploads.size());
    EXPECT_EQ(64, m_Device.uploads[0].width);
    ASSERT_EQ(64u * 64 * 4, m_Device.uploads[0].bytes.size());
    EXPECT_TRUE(std::equal(m_Device.uploads[0].bytes.begin(), m_Device.uploads[0].bytes.end(), m_File.begin() + 16));
    // With every queued upload done, the ring is freed at the end of the next step.
    m_Manager.AsyncResourceUpload(m_Device, 2, 1, TextureID());
    EXPECT_EQ(0u, m_Manager.GetRingBufferSize());
    // A recycled instruction still answers its old fence.
    FileAssetUploadInstruction* again = m_Manager.CreateInstruction();
    EXPECT_EQ(i, again);
    EXPECT_TRUE(m_Manager.HasCompleted(fence));
    // A default fence stands for no work and counts as complete.
    EXPECT_TRUE(m_Manager.HasCompleted(AsyncFence()));
    // Two more uploads show that the manager still works once its ring has been freed.
    m_Manager.UploadStreamingTexture(Queue2D(4, m_Path, "other"));
    ASSERT_TRUE(Finish(m_Manager.UploadStreamingTexture(Queue2D(4, m_Path, "third"))));
}

TEST_F(TextureAsyncUploadTest, AFailedReadAdvancesTheFenceWithoutDeviceData)
{
    const std::string missing = m_Path + "-missing";
    const AsyncFence fence = m_Manager.UploadStreamingTexture(Queue2D(8, missing, "lost"));
    // The capture starts after submission, because the failure is logged while Finish steps the
    // manager.
    LogCapture log;
    // The fence has to complete even though the read failed, or whoever waits for it would never
    // go on.
    ASSERT_TRUE(Finish(fence));
    EXPECT_TRUE(m_Device.uploads.empty());
    EXPECT_TRUE(log.Contains(("async texture load: failed to load lost from " + missing).c_str()));
}

TEST_F(TextureAsyncUploadTest, AnUploadLargerThanTheRingWaitsThenTheRingGrows)
{
    // 1 MiB of ring; the second instruction needs 4 MiB + 4 bytes, so the ring is rebuilt at 8 MiB.
    const AsyncFence small = m_Manager.UploadStreamingTexture(Queue2D(64, m_Path, "small"));
    FileAssetUploadInstruction* big = Queue2D(1024, m_Path, "big");
    // The file holds just 16400 bytes, far fewer than asked for here. The test therefore looks at
    // the fences and the ring size, not at the pixels.
    big->readSize = 1024 * 1024 * 4;
    big->fileOffset = 0;
    const AsyncFence large = m_Manager.UploadStreamingTexture(big);
    ASSERT_TRUE(Finish(small));
    ASSERT_TRUE(Finish(large));
    // Finish keeps asking for 1 MB, so the growth comes from the instruction's size; 8 MiB is the
    // first power of two above 4 MiB + 4 bytes.
    EXPECT_EQ(8u * 1024 * 1024, m_Manager.GetLargestRingBufferSize());
}

TEST_F(TextureAsyncUploadTest, TheStepStopsAfterTheRequestedTexture)
{
    FileAssetUploadInstruction* first = Queue2D(4, m_Path, "first");
    // The ID is copied before submission, because the manager reuses instructions after they
    // finish.
    const TextureID firstID = first->textureID;
    const AsyncFence a = m_Manager.UploadStreamingTexture(first);
    const AsyncFence b = m_Manager.UploadStreamingTexture(Queue2D(4, m_Path, "second"));
    // Reads issued and done, then one step with budget left that asks for the first only.
    m_Manager.AsyncResourceUpload(m_Device, 0, 1, TextureID());
    for (int n = 0; n < 100; ++n)
        m_Manager.WaitForActiveAsyncRead();
    usleep(20000);
    m_Manager.AsyncResourceUpload(m_Device, 0, 1, TextureID());
    m_Manager.WaitForActiveAsyncRead();
    usleep(20000);
    // Both reads have had time to finish, so only the requested ID and fence keep this call from
    // uploading the second texture too. The ordinary steps below then complete it.
    m_Manager.SyncAsyncResourceUpload(m_Device, firstID, a, 1);
    EXPECT_TRUE(m_Manager.HasCompleted(a));
    EXPECT_FALSE(m_Manager.HasCompleted(b));
    ASSERT_TRUE(Finish(b));
}
// A record names its resource file as it lies beside the serialized files: a bare
// name is found in the Data folder whatever the working directory is.
TEST_F(TextureAsyncUploadTest, ABareResourceFileNameIsTakenFromTheDataFolderAndAnAbsolutePathStays)
{
    StreamingInfo stream;
    stream.path = "sharedassets0.assets.resS";
    EXPECT_EQ(AppendPathName(GetAppDataPath(), core::string("sharedassets0.assets.resS")),
              StreamedResourcePath(stream));
    // An absolute path must come back unchanged, without the Data folder in front.
    stream.path = "/tmp/somewhere/level0.resS";
    EXPECT_STREQ("/tmp/somewhere/level0.resS", StreamedResourcePath(stream).c_str());
}
} // namespace texture_async_upload_tests
