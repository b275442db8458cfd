// Readbacks of a render texture that a kernel wrote through an image, on Mesa:
// the framebuffer barrier comes first, once.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/Color.h"

#include <GLES3/gl32.h>

#include <array>
#include <string>
#include <vector>

namespace gles_readback_barrier_tests
{
using Rgba = std::array<uint8_t, 4>;

// Holds the kernel and the surface as members, so that TearDown frees them even when an ASSERT
// leaves the test early. Both are checked first, since the test may stop before creating them.
class GLESReadbackBarrierTest : public GLESDeviceFixture
{
protected:
    void TearDown() override
    {
        if (m_Kernel.IsValid())
            m_Device->DestroyComputeProgram(m_Kernel);
        if (m_Surface.object != nullptr)
            m_Device->DestroyRenderSurface(m_Surface);
        GLESDeviceFixture::TearDown();
    }

    ComputeProgramHandle m_Kernel;
    RenderSurfaceHandle m_Surface;
};

TEST_F(GLESReadbackBarrierTest, AReadbackOfWhatAKernelWroteWaitsForItsWrites)
{
    const TextureID id = m_Device->CreateTextureID();
    m_Surface = m_Device->CreateRenderColorSurface(id, 4, 4, 1, 1, kTexDim2D, kRTFormatDefault, 0);
    ASSERT_NE(nullptr, m_Surface.object);
    // A group is 4 invocations wide and the dispatch below runs 1 x 4 groups, so the 16
    // invocations write each pixel of the 4 x 4 surface once.
    const std::string source = "#version 310 es\nlayout(local_size_x = 4) in;\n"
                               "layout(rgba8, binding = 0) writeonly uniform highp image2D img;\n"
                               "void main() { imageStore(img, ivec2(gl_GlobalInvocationID.xy), vec4(0, 1, 0, 1)); }\n";
    m_Kernel = m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    ASSERT_TRUE(m_Kernel.IsValid());
    GfxRenderTargetSetup setup;
    setup.color[0] = m_Surface;
    setup.colorCount = 1;
    m_Device->SetRenderTargets(setup);
    // Red lies under the kernel's green, so a pixel the kernel's write did not reach would show.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);

    GLESBarrierRecorder recorder(m_Device->GetApi());
    ComputeResourceBindings bindings;
    bindings.outCount = 1;
    bindings.outTextures[0] = id;
    bindings.outTextureDimensions[0] = kTexDim2D;
    bindings.outBindPoints[0] = ComputeResourceBindings::kComputeBindingImage | 0u;
    m_Device->UpdateComputeResources(bindings);
    m_Device->DispatchComputeProgram(m_Kernel, 1, 4, 1);
    // Drops the barriers recorded up to the dispatch, so the next Take holds those of the readback
    // alone.
    recorder.Take();
    std::vector<Rgba> pixels(16);
    ImageReference image(4, 4, 16, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    const std::vector<GLbitfield> barriers = recorder.Take();
    ASSERT_EQ(1u, barriers.size());
    // Tests the one bit, because the barrier may carry others as well.
    EXPECT_NE(0u, barriers[0] & GL_FRAMEBUFFER_BARRIER_BIT);
    for (const Rgba& pixel : pixels)
        ASSERT_EQ((Rgba{0, 255, 0, 255}), pixel);
    // Nothing written since: no second barrier.
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    EXPECT_TRUE(recorder.Take().empty());
    EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "readback barrier", __FILE__, __LINE__));
}
} // namespace gles_readback_barrier_tests
