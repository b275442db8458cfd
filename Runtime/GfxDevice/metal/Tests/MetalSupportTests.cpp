// The plug-in tables and the support classes loaded from the framework bundle.
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceFixture.h"

#include "Platform/Foundation/NSBundle.h"
#include "Runtime/GfxDevice/metal/MetalSupport.h"
#include "Runtime/PluginInterface/PluginInterface.h"

using namespace metal_test;

namespace
{
void* ShellMetalBundle()
{
    return NSBundle::bundleWithPath(MTLStandIn::kFrameworkPath);
}

IOrreryGraphicsMetal* Table(uint64_t high, uint64_t low)
{
    // The tables are registered on every lookup, so no test depends on another having run first.
    // An interface id is passed as two 64-bit halves.
    StaticInitializeIOrreryGraphicsMetal(nullptr);
    return reinterpret_cast<IOrreryGraphicsMetal*>(GetOrreryInterfaces()->GetInterfaceSplit(high, low));
}
} // namespace

TEST_F(MetalDeviceTest, BothInterfaceIdsHandOutTheSameTenFunctionsAndTheyAnswerNullOffMetal)
{
    IOrreryGraphicsMetal* table = Table(kOrreryGraphicsMetalGUIDHigh, kOrreryGraphicsMetalGUIDLow);
    IOrreryGraphicsMetal* v1 = Table(kOrreryGraphicsMetalV1GUIDHigh, kOrreryGraphicsMetalV1GUIDLow);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(v1, nullptr);
    // The loop below walks the table as an array of plain pointers, which only works while it
    // holds exactly ten of them. An added entry stops the build here before it could go unchecked.
    static_assert(sizeof(IOrreryGraphicsMetal) == 10 * sizeof(void*), "ten entries");
    void* const* a = reinterpret_cast<void* const*>(table);
    void* const* b = reinterpret_cast<void* const*>(v1);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_NE(a[i], nullptr) << i;
        EXPECT_EQ(a[i], b[i]) << i;
    }
    // No Metal device is the real device here.
    EXPECT_EQ(table->MetalDevice(), nullptr);
    EXPECT_EQ(table->CurrentCommandBuffer(), nullptr);
    EXPECT_EQ(table->CurrentRenderPassDescriptor(), nullptr);
    EXPECT_EQ(table->RenderBufferFromHandle(nullptr), nullptr);
}

TEST_F(MetalDeviceTest, PlugInsSeeTheDeviceTheOpenPassAndTheTexturesBehindASurface)
{
    GfxDeviceMetal& device = CreateDevice();
    IOrreryGraphicsMetal* metal = Table(kOrreryGraphicsMetalGUIDHigh, kOrreryGraphicsMetalGUIDLow);
    ASSERT_NE(metal, nullptr);
    EXPECT_EQ(metal->MetalDevice(), FixtureDevice());

    // Four samples give the surface two textures, the multisampled one and the one it resolves
    // into, which are told apart below by their sample counts.
    RenderSurfaceHandle color = Color(8, 8, 4);
    RenderSurfaceHandle depth = Depth(8, 8, 4);
    SetTarget(color, depth);
    // The clear opens the pass, so there is an encoder and a descriptor for the plug-in to find.
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_NE(metal->CurrentCommandBuffer(), nullptr);
    ASSERT_NE(metal->CurrentCommandEncoder(), nullptr);
    // The caller owns the returned descriptor and has to delete it, hence the unique_ptr.
    std::unique_ptr<MTLRenderPassDescriptor> pass(
        static_cast<MTLRenderPassDescriptor*>(metal->CurrentRenderPassDescriptor()));
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->colorAttachments[0].loadAction, MTLLoadActionClear);

    metal->EndCurrentCommandEncoder();
    EXPECT_EQ(metal->CurrentCommandEncoder(), nullptr);

    // The handle a plug-in holds is the surface pointer itself, so the same pointer comes back.
    RenderSurfaceBase* surface = metal->RenderBufferFromHandle(color.object);
    ASSERT_EQ(surface, color.object);
    MTLTexture* texture = static_cast<MTLTexture*>(metal->TextureFromRenderBuffer(surface));
    MTLTexture* resolved = static_cast<MTLTexture*>(metal->AAResolvedTextureFromRenderBuffer(surface));
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(texture->sampleCount(), 4u);
    EXPECT_EQ(resolved->sampleCount(), 1u);
    EXPECT_EQ(metal->StencilTextureFromRenderBuffer(surface), nullptr); // a colour surface has none
}

TEST_F(MetalDeviceTest, TheSupportClassesAreLoadedByNameFromTheShellsBundle)
{
    CreateDevice();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(metal::g_MetalClasses[i], nullptr) << metal::kMetalClassNames[i]; // the shell gave no bundle

    // The installed callbacks are copied and one entry is replaced, so the others keep working.
    OrreryShellCallbacks shell = *OrreryGetShellCallbacks();
    shell.MetalBundle = &ShellMetalBundle;
    OrreryInstallShellCallbacks(&shell);
    // The support has to be initialised again, since the classes were still null after
    // CreateDevice, when there was no bundle.
    InitMetalSupport();
    for (int i = 0; i < 16; ++i)
        EXPECT_NE(metal::g_MetalClasses[i], nullptr) << metal::kMetalClassNames[i];
    // Two different names must give two different classes; one class filled into all entries would
    // pass the loop above.
    EXPECT_NE(metal::g_MetalClasses[0], metal::g_MetalClasses[15]);
}
