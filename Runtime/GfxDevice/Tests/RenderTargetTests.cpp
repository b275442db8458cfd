/*
 * Drives the base device's render target and render pass logic on a recording device. Setups are
 * built from small surfaces, and the outcome is read from captured log messages, recorded calls
 * and the current subpass number, which is -1 outside a pass. Refused setups must log their reason
 * and change nothing, while valid passes go from BeginRenderPass through NextSubPass to
 * EndRenderPass. The last tests cover id counters, back buffers and surfaces with dynamic scaling.
 */
#include "Runtime/GfxDevice/GfxRenderPass.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include "Runtime/Math/Color.h"

#include <gtest/gtest.h>

namespace
{
// Surfaces made through Color and Depth are remembered and destroyed in TearDown, while the device
// member is still alive. A test must not destroy such a surface itself unless the device is meant
// to refuse.
class RenderTargetTest : public testing::Test
{
protected:
    // Each colour surface gets a texture id of its own, which lets a test recognise it later when
    // it is bound as an input.
    RenderSurfaceHandle Color(int w, int h, int samples = 1)
    {
        RenderSurfaceHandle h1 = m_Device.CreateRenderColorSurface(TextureID(m_Device.CreateTextureID()), w, h, samples,
                                                                   1, kTexDim2D, kRTFormatDefault, 0);
        m_Surfaces.push_back(h1);
        return h1;
    }
    RenderSurfaceHandle Depth(int w, int h)
    {
        RenderSurfaceHandle h1 =
            m_Device.CreateRenderDepthSurface(TextureID(), w, h, 1, 1, kTexDim2D, kDepthFormatMin24bits_Stencil, 0);
        m_Surfaces.push_back(h1);
        return h1;
    }
    void TearDown() override
    {
        for (RenderSurfaceHandle& h : m_Surfaces)
            m_Device.DestroyRenderSurface(h);
    }
    static RenderPassSetup::Attachment Attach(RenderSurfaceHandle s, GfxRTLoadAction load, GfxRTStoreAction store)
    {
        RenderPassSetup::Attachment a;
        a.surface = s;
        a.loadAction = load;
        a.storeAction = store;
        return a;
    }

    RecordingGfxDevice m_Device;
    std::vector<RenderSurfaceHandle> m_Surfaces;
};

TEST_F(RenderTargetTest, ADepthSurfaceInAColourSlotBindsNothing)
{
    GfxRenderTargetSetup setup;
    setup.color[0] = Color(64, 64);
    setup.color[1] = Depth(64, 64);
    setup.colorCount = 2;
    // Differs from the 0 expected below, so the test notices if a refused setup still changes the
    // active mip level.
    setup.mipLevel = 3;
    // Creating the surfaces was recorded too, so the log is emptied before the call under test.
    m_Device.ClearCalls();
    LogCapture log;
    m_Device.SetRenderTargets(setup);
    EXPECT_TRUE(log.Contains("SetRenderTargets: Cannot set a depth surface as a color render target"));
    // The check has to come before any binding: the valid colour in slot 0 must not be bound
    // either.
    EXPECT_TRUE(m_Device.CallNames({"SetRenderTargetsImpl"}).empty());
    EXPECT_EQ(0, m_Device.GetActiveMipLevel());

    GfxRenderTargetSetup colorAsDepth;
    colorAsDepth.depth = setup.color[0];
    m_Device.SetRenderTargets(colorAsDepth);
    EXPECT_TRUE(log.Contains("SetRenderTargets: Cannot set a color surface as a depth render target"));
}

TEST_F(RenderTargetTest, RenderPassChecksResolutionsInOrder)
{
    RenderPassSetup pass;
    pass.attachments.push_back(Attach(Color(1024, 768), kGfxRTLoadActionClear, kGfxRTStoreActionStore));
    pass.attachments.push_back(Attach(Color(512, 384), kGfxRTLoadActionClear, kGfxRTStoreActionStore));
    RenderPassSetup::SubPass sub;
    // The subpass uses both attachments, whose sizes differ. The message names attachment 1, the
    // one that departs from the size set by attachment 0.
    sub.colorAttachments = {0, 1};
    pass.subPasses.push_back(sub);
    LogCapture log;
    m_Device.BeginRenderPass(pass);
    EXPECT_TRUE(
        log.Contains("BeginRenderPass: Attachment resolutions must match: (1024x768) vs (512x384) in attachment 1"));
    EXPECT_EQ(-1, m_Device.GetCurrentSubPass());

    RenderPassSetup sized;
    // This attachment is 0x0 and the subpass does not use it. The pass must still begin, so the
    // 800x600 pair is not measured against it.
    sized.attachments.push_back(Attach(Color(0, 0), kGfxRTLoadActionLoad, kGfxRTStoreActionStore));
    sized.attachments.push_back(Attach(Color(800, 600), kGfxRTLoadActionLoad, kGfxRTStoreActionStore));
    sized.attachments.push_back(Attach(Color(800, 600), kGfxRTLoadActionLoad, kGfxRTStoreActionStore));
    sub.colorAttachments = {1, 2};
    sized.subPasses.push_back(sub);
    // Starts a new capture after the failed pass, so the count of 0 concerns only the second one.
    LogCapture clean;
    m_Device.BeginRenderPass(sized);
    EXPECT_EQ(0u, clean.Count());
    EXPECT_EQ(0, m_Device.GetCurrentSubPass());
    m_Device.EndRenderPass();
}

TEST_F(RenderTargetTest, RenderPassRefusesBadSetups)
{
    // Pairs a setup that has one thing wrong with the message it must cause.
    struct Case
    {
        const char* message;
        RenderPassSetup pass;
    };
    RenderPassSetup::SubPass sub;
    sub.colorAttachments = {0};
    std::vector<Case> cases;
    cases.push_back({"BeginRenderPass: No attachments specified", RenderPassSetup()});
    // Also the base for later cases: each copies it, with its single valid colour attachment, adds
    // a subpass and then breaks one thing.
    RenderPassSetup noSub;
    noSub.attachments.push_back(Attach(Color(8, 8), kGfxRTLoadActionLoad, kGfxRTStoreActionStore));
    cases.push_back({"BeginRenderPass: No subpasses specified", noSub});
    RenderPassSetup nullSurface = noSub;
    nullSurface.attachments[0].surface = RenderSurfaceHandle();
    nullSurface.subPasses.push_back(sub);
    cases.push_back({"BeginRenderPass: Attachment surface == NULL", nullSurface});
    RenderPassSetup colorDepth = noSub;
    colorDepth.subPasses.push_back(sub);
    // Attachment 0 is a colour surface, so naming it as depth is the error.
    colorDepth.depthAttachmentIndex = 0;
    cases.push_back({"BeginRenderPass: Cannot use color surface as depth attachment", colorDepth});
    RenderPassSetup depthColor;
    depthColor.attachments.push_back(Attach(Depth(8, 8), kGfxRTLoadActionLoad, kGfxRTStoreActionStore));
    depthColor.subPasses.push_back(sub);
    cases.push_back({"BeginRenderPass: Cannot use depth surface as color attachment", depthColor});
    RenderPassSetup samples;
    samples.attachments.push_back(Attach(Color(8, 8), kGfxRTLoadActionLoad, kGfxRTStoreActionStore));
    // Four samples against the default of one in the attachment before it; the sizes agree, so
    // only the sample count can be refused.
    samples.attachments.push_back(Attach(Color(8, 8, 4), kGfxRTLoadActionLoad, kGfxRTStoreActionStore));
    samples.subPasses.push_back(sub);
    cases.push_back({"BeginRenderPass: Attachment AA sample counts must match", samples});
    RenderPassSetup outOfRange = noSub;
    RenderPassSetup::SubPass far;
    // Index 5 with one attachment: only index 0 exists.
    far.colorAttachments = {5};
    outOfRange.subPasses.push_back(far);
    cases.push_back({"BeginRenderPass: Attachment index out of range", outOfRange});
    // All cases run on the same device, so a refused pass that was left half begun would disturb
    // the next one. The check for -1 catches that.
    for (const Case& c : cases)
    {
        LogCapture log;
        m_Device.BeginRenderPass(c.pass);
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_EQ(-1, m_Device.GetCurrentSubPass());
    }
}

// Two subpasses write attachment 0, but its clear must happen only once, or the second would wipe
// what the first drew. Attachment 1 is written first and then read as an input.
TEST_F(RenderTargetTest, EmulatedPassClearsOnlyInTheFirstWritingSubpass)
{
    RenderPassSetup pass;
    RenderPassSetup::Attachment color = Attach(Color(32, 32), kGfxRTLoadActionClear, kGfxRTStoreActionStore);
    // Only the first channel is set, which is where the (1,0,0,0) in the expected Clear comes
    // from.
    color.clearColor[0] = 1.0f;
    pass.attachments.push_back(color);
    pass.attachments.push_back(Attach(Color(32, 32), kGfxRTLoadActionDontCare, kGfxRTStoreActionDontCare));
    RenderPassSetup::SubPass first;
    first.colorAttachments = {0, 1};
    RenderPassSetup::SubPass second;
    second.colorAttachments = {0};
    second.inputAttachments = {1};
    pass.subPasses = {first, second};
    m_Device.ClearCalls();
    m_Device.BeginRenderPass(pass);
    m_Device.NextSubPass();
    const std::vector<std::string> calls = m_Device.CallNames({"SetRenderTargetsImpl", "Clear"});
    // The three calls are the binding for subpass 0, its clear, and the binding for subpass 1. A
    // fourth would mean that the second subpass cleared again.
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("Clear(1, (1,0,0,0), 0, 0)", calls[1]);
    EXPECT_EQ(0, m_Device.GetActiveMipLevel());
    // Subpass 1 loads attachment 0 and reads attachment 1 as the first input.
    const int offset = m_Device.GetPassContextProperties().FindTextureOffset(m_Device.GetFBInputName(0));
    // A negative offset means that the input was not found, so the test stops here instead of
    // using it for the lookup below.
    ASSERT_GE(offset, 0);
    EXPECT_EQ(pass.attachments[1].surface.object->textureID,
              m_Device.GetPassContextProperties().GetTexEnv(offset).m_TextureID);
    LogCapture log;
    // Moving past the last subpass is refused but does not end the pass, so EndRenderPass below
    // still succeeds. Only the second EndRenderPass finds no pass to end.
    m_Device.NextSubPass();
    EXPECT_TRUE(log.Contains("NextSubPass: Already at the last subpass"));
    m_Device.EndRenderPass();
    EXPECT_EQ(-1, m_Device.GetCurrentSubPass());
    m_Device.EndRenderPass();
    EXPECT_TRUE(log.Contains("EndRenderPass: Not inside a renderpass"));
}

TEST_F(RenderTargetTest, ResolveWithoutATargetIsReportedAtTheEnd)
{
    RenderPassSetup pass;
    // Four samples with a resolve store action, but no surface to resolve into yet.
    pass.attachments.push_back(Attach(Color(16, 16, 4), kGfxRTLoadActionLoad, kGfxRTStoreActionResolve));
    RenderPassSetup::SubPass sub;
    sub.colorAttachments = {0};
    pass.subPasses.push_back(sub);
    m_Device.BeginRenderPass(pass);
    // Capturing starts after BeginRenderPass, so the message found must come from the end of the
    // pass.
    LogCapture log;
    m_Device.EndRenderPass();
    EXPECT_TRUE(log.Contains("Error: Attempting to resolve render surface with no resolve target specified."));

    RenderSurfaceHandle resolved = Color(16, 16);
    // The handle refers to a shared surface object, so setting the link here also holds for the
    // unchanged pass that is begun again below.
    pass.attachments[0].surface.object->resolveSurface = resolved.object;
    m_Device.BeginRenderPass(pass);
    // Emptied after the pass has begun, so the single resolve counted below belongs to
    // EndRenderPass.
    m_Device.ClearCalls();
    m_Device.EndRenderPass();
    EXPECT_EQ(1u, m_Device.CallNames({"ResolveColorSurface"}).size());
}

TEST_F(RenderTargetTest, IdsCountUpAndBackBuffersAreNeverDestroyed)
{
    const TextureID first = m_Device.CreateTextureID();
    // The lower bound allows for ids already handed out. After that each id must be exactly one
    // above the last, so nothing else may create ids between the two calls.
    EXPECT_GE(first.m_ID, 11u);
    EXPECT_EQ(first.m_ID + 1, m_Device.CreateTextureID().m_ID);
    const ComputeBufferID buffer = m_Device.CreateComputeBufferID();
    EXPECT_GE(buffer.m_ID, 1u);
    EXPECT_EQ(buffer.m_ID + 1, m_Device.CreateComputeBufferID().m_ID);

    RenderSurfaceHandle backBuffer = Color(4, 4);
    // Marks an ordinary surface as a back buffer by hand; the destroy call must then leave the
    // object alone.
    backBuffer.object->backBuffer = 1;
    m_Device.DestroyRenderSurface(backBuffer);
    EXPECT_NE(nullptr, backBuffer.object);
    // Takes the mark off again, since TearDown would otherwise be refused as well and the surface
    // would stay behind.
    backBuffer.object->backBuffer = 0;
}

TEST_F(RenderTargetTest, ScalableSurfacesRegisterAndTheFrameRingWraps)
{
    ScalableBufferManager* manager = ScalableBufferManager::GetInstance();
    // Created directly on the device because the helpers take no flags. It is also absent from
    // m_Surfaces, so the test has to destroy it itself and TearDown does not do so twice.
    RenderSurfaceHandle scaled = m_Device.CreateRenderColorSurface(TextureID(), 64, 64, 1, 1, kTexDim2D,
                                                                   kRTFormatDefault, kSurfaceCreateDynamicScale);
    EXPECT_TRUE(manager->IsRegistered(scaled.object));
    // Carries both flags: the one against depth scaling wins, so the surface is not registered.
    RenderSurfaceHandle depth =
        m_Device.CreateRenderDepthSurface(TextureID(), 64, 64, 1, 1, kTexDim2D, kDepthFormatMin24bits_Stencil,
                                          kSurfaceCreateDynamicScale | kSurfaceCreateNoDepthScale);
    EXPECT_FALSE(manager->IsRegistered(depth.object));
    // Keeps the address for the question after the destroy. It serves only as a key and must not
    // be read through by then.
    RenderSurfaceBase* surface = scaled.object;
    m_Device.DestroyRenderSurface(scaled);
    EXPECT_FALSE(manager->IsRegistered(surface));
    m_Device.DestroyRenderSurface(depth);

    // Each call moves on to the next entry. This is call 1, the loop makes calls 2 to 5, and call
    // 6 must return the entry of call 1 again, as in a ring of five.
    ScalableBufferFrameData* firstEntry = manager->GetCurrentFrameData();
    for (int i = 0; i < 4; ++i)
        manager->GetCurrentFrameData();
    EXPECT_EQ(firstEntry, manager->GetCurrentFrameData());
}
} // namespace
