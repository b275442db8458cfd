// Buffer uploads in the frame statistics, on Mesa: creation with data, whole
// updates and written ranges count their bytes as vertex or index uploads.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"

#include <cstring>
#include <vector>

namespace gles_buffer_stats_tests
{
// Drives buffer creation, whole updates and ranged writes, and after each step compares the
// frame's running upload count and byte total. The counters add up over a frame, so a test resets
// them before the calls it measures. Buffers collect in the fixture and are deleted before the
// base teardown.
class GLESBufferStatsTest : public GLESDeviceFixture
{
protected:
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        GLESDeviceFixture::TearDown();
    }
    std::vector<GfxBuffer*> m_Buffers;
};

// Both modes go through the same calls and must give the same numbers, whichever way the data
// reaches the buffer.
TEST_F(GLESBufferStatsTest, UploadsCountTheirBytesByTarget)
{
    const uint8_t data[64] = {};
    const struct
    {
        const char* name;
        GfxBufferTarget target;
        GfxBufferMode mode;
    } cases[] = {
        {"vertices", kGfxBufferTargetVertex, kGfxBufferModeImmutable},
        {"indices", kGfxBufferTargetIndex, kGfxBufferModeImmutable},
        {"mapped vertices", kGfxBufferTargetVertex, kGfxBufferModeDynamic},
        {"mapped indices", kGfxBufferTargetIndex, kGfxBufferModeDynamic},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GfxDeviceStats& stats = m_Device->GetFrameStats();
        // Without this, each case would start from the totals of the one before.
        stats.ResetFrame();
        const bool vertex = c.target == kGfxBufferTargetVertex;
        // Captures stats by reference, so each call reads the current counter of the group under
        // test.
        auto uploads = [&] { return vertex ? stats.GetUpload().vertexUploads : stats.GetUpload().indexUploads; };
        auto bytes = [&] { return vertex ? stats.GetUpload().vertexUploadBytes : stats.GetUpload().indexUploadBytes; };

        CreateTestBufferGLES(*m_Device, m_Buffers, sizeof(data), c.target, nullptr, c.mode);
        EXPECT_EQ(0u, uploads()) << "no data, no upload";
        GfxBuffer* buffer = CreateTestBufferGLES(*m_Device, m_Buffers, sizeof(data), c.target, data, c.mode);
        EXPECT_EQ(1u, uploads());
        EXPECT_EQ(64u, bytes());
        m_Device->UpdateBuffer(buffer, data, 0);
        EXPECT_EQ(2u, uploads());
        EXPECT_EQ(128u, bytes());
        // Reserves 32 bytes at offset 16 but reports 24 as written. The total grows by the
        // reported size, 128 + 24 = 152, not by the reserved 32.
        void* written = m_Device->BeginBufferWrite(buffer, 16, 32);
        ASSERT_NE(nullptr, written);
        std::memset(written, 7, 24);
        m_Device->EndBufferWrite(buffer, 24);
        EXPECT_EQ(3u, uploads());
        // The zero check that follows catches an upload counted under the wrong target.
        EXPECT_EQ(152u, bytes());
        // The other group stays as it was.
        EXPECT_EQ(0u, vertex ? stats.GetUpload().indexUploads : stats.GetUpload().vertexUploads);
    }
}

TEST_F(GLESBufferStatsTest, AWriteCountsNoMoreThanTheBufferHoldsPastItsOffset)
{
    GfxBuffer* buffer = CreateTestBufferGLES(*m_Device, m_Buffers, 64, kGfxBufferTargetVertex);
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    // Reset after creation, so only the write below is counted.
    stats.ResetFrame();
    ASSERT_NE(nullptr, m_Device->BeginBufferWrite(buffer, 48, 0));
    // Only 64 - 48 = 16 bytes remain past the offset, so the claimed 1000 is counted as 16.
    m_Device->EndBufferWrite(buffer, 1000);
    EXPECT_EQ(1u, stats.GetUpload().vertexUploads);
    EXPECT_EQ(16u, stats.GetUpload().vertexUploadBytes);
    // An end without a begin writes and counts nothing.
    m_Device->EndBufferWrite(buffer, 8);
    // The count stays at 1 because the first end already closed the write.
    EXPECT_EQ(1u, stats.GetUpload().vertexUploads);
}
} // namespace gles_buffer_stats_tests
