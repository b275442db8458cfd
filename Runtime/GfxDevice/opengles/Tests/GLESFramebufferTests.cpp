// Render-target binding on Mesa: a target is bound only when something needs it,
// equal setups are dropped, target changes are counted, don't-care loads are
// invalidated and cleared once, and the back buffer's depth is dropped at the
// frame's end; checked through GL's bindings, the GL calls made and the pixels.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDeviceFixture.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gles_framebuffer_tests
{
// The default surface and every target made here share this size, so one viewport fits them all
// and 7 is the last valid pixel coordinate.
constexpr int kWidth = 8;
constexpr int kHeight = 8;
using Rgba = std::array<uint8_t, 4>;

// Counts glClear calls of the device while it lives (and still makes them), keeping the last mask.
class ClearCounter
{
public:
    explicit ClearCounter(ApiGLES& api) : m_Api(api), m_Real(api.glClear)
    {
        // Set before the hook goes in, because Count reads it on every call.
        s_Counter = this;
        api.glClear = &Count;
    }
    ~ClearCounter()
    {
        // The real function is put back before the pointer is cleared; in the other order a clear
        // in between would go through a null counter. The ApiGLES has to outlive this object.
        m_Api.glClear = m_Real;
        s_Counter = nullptr;
    }
    // Returns the calls made since the previous Take and starts again from zero, so each check
    // covers its own stretch. The last mask is not reset.
    int Take() { return std::exchange(m_Count, 0); }
    GLbitfield LastMask() const { return m_LastMask; }

private:
    // A GL entry point is a plain function pointer with no object attached, so the hook is static
    // and finds its counter through s_Counter.
    static void GL_APIENTRY Count(GLbitfield mask)
    {
        ++s_Counter->m_Count;
        s_Counter->m_LastMask = mask;
        s_Counter->m_Real(mask);
    }
    // One counter may live at a time. A second would save Count as its real function and then call
    // itself without end.
    static inline ClearCounter* s_Counter = nullptr;
    ApiGLES& m_Api;
    void(GL_APIENTRY* m_Real)(GLbitfield);
    int m_Count = 0;
    GLbitfield m_LastMask = 0;
};

// Surfaces made through Color() and Depth() are collected in m_Surfaces and destroyed in TearDown,
// so tests never free them. A default-constructed GfxRenderTargetSetup selects the back buffer
// throughout.
class GLESFramebufferTest : public GLESDeviceFixture
{
protected:
    void SetUp() override
    {
        GLESDeviceFixture::SetUp();
        ASSERT_TRUE(ContextGLES::ResizeDefaultSurface(kWidth, kHeight));
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        // The default surface, bound and known to be red.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    }
    void TearDown() override
    {
        // Tear-down goes from user to used: null programs are set before the program is freed, and
        // the back buffer is set before the surfaces are destroyed, so the device is not left with
        // a setup that names them. The base, which the device comes from, goes last.
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* params[kShaderTypeCount] = {};
        const uint8_t* data[kShaderTypeCount] = {};
        m_Device->SetShadersThreadable(programs, params, data);
        m_Program.reset();
        m_Device->SetRenderTargets(GfxRenderTargetSetup());
        for (RenderSurfaceHandle& surface : m_Surfaces)
            m_Device->DestroyRenderSurface(surface);
        GLESDeviceFixture::TearDown();
    }

    RenderSurfaceHandle Color(SurfaceCreateFlags flags = 0)
    {
        RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), kWidth, kHeight,
                                                                         1, 1, kTexDim2D, kRTFormatDefault, flags);
        m_Surfaces.push_back(surface);
        return surface;
    }
    // The default format has stencil, which is why the tests that drop a whole target count three
    // attachments.
    RenderSurfaceHandle Depth(DepthBufferFormat format = kDepthFormatMin24bits_Stencil)
    {
        RenderSurfaceHandle surface =
            m_Device->CreateRenderDepthSurface(TextureID(), kWidth, kHeight, 1, 1, kTexDim2D, format, 0);
        m_Surfaces.push_back(surface);
        return surface;
    }
    static GfxRenderTargetSetup Setup(RenderSurfaceHandle color, RenderSurfaceHandle depth = RenderSurfaceHandle())
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        // With an invalid colour handle the count is 0, so the setup does not claim a colour
        // target it lacks.
        setup.colorCount = color.IsValid() ? 1 : 0;
        setup.depth = depth;
        return setup;
    }

    // Asks GL itself, not the device, so a target that is set but not yet bound can be told apart
    // from a bound one.
    GLuint BoundDrawFramebuffer()
    {
        GLint name = 0;
        m_Device->GetApi().glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &name);
        return GLuint(name);
    }
    // A pixel of the set targets (binding them).
    Rgba Pixel(int x, int y) { return ScreenPixelGLES(*m_Device, x, y); }
    // A running total; the tests compare differences or reset the frame first.
    uint32_t RenderTargetChanges() { return m_Device->GetFrameStats().GetUpload().renderTargetChanges; }

    // A program whose full-screen triangle needs no vertex buffer, drawing white.
    void UseWhiteProgram()
    {
        // One source holds both stages, picked by the VERTEX and FRAGMENT defines. Vertices 0, 1
        // and 2 land at (-1, -1), (3, -1) and (-1, 3), a triangle large enough to cover the whole
        // clip square from -1 to 1.
        const char* text = "#ifdef VERTEX\n#version 300 es\nvoid main() {\n"
                           "  gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, "
                           "1.0);\n}\n#endif\n#ifdef FRAGMENT\n#version 300 es\n"
                           "layout(location = 0) out lowp vec4 SV_Target0;\n"
                           "void main() { SV_Target0 = vec4(1.0); }\n#endif\n";
        GfxProgramBlob blob;
        // Sized by strlen, so the blob holds the text without its terminating zero.
        blob.resize_initialized(std::strlen(text));
        std::memcpy(blob.data(), text, std::strlen(text));
        m_Output = std::make_unique<CreateGpuProgramOutput>(); // owns the parameters
        m_Program.reset(m_Device->CreateGpuProgram(kShaderGpuProgramGLES3, blob, *m_Output));
        ASSERT_TRUE(m_Program != nullptr && static_cast<GlslGpuProgramGLES*>(m_Program.get())->IsSupported());
        SetTestShadersGLES(*m_Device, m_Program.get(), m_Output->m_Params, m_Sheet, m_Values);
    }

    std::vector<RenderSurfaceHandle> m_Surfaces;
    std::unique_ptr<CreateGpuProgramOutput> m_Output;
    std::unique_ptr<GpuProgram> m_Program;
    ShaderPropertySheet m_Sheet;
    dynamic_array<uint8_t> m_Values;
};

// Runs every kind of use through the same steps: bind a red back buffer, set the target, see that
// GL has not moved, use it, see that GL has. The back buffer must still be red at the end, which
// shows that the use did not land there first.
TEST_F(GLESFramebufferTest, TargetsAreBoundOnlyWhenSomethingNeedsThem)
{
    RenderSurfaceHandle target = Color();
    RenderSurfaceHandle grabbed = Color();
    const GfxRenderTargetSetup setup = Setup(target);
    const GLuint framebuffer = m_Device->FramebufferFor(setup);
    ASSERT_NE(0u, framebuffer);
    struct Case
    {
        const char* name;
        // The lambdas capture the surfaces above by reference, so they are run within this test
        // only.
        std::function<void()> use;
        bool drawsWhite; // the target shows the use's own pixels
    };
    const Case cases[] = {
        {"a clear", [&] { m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0); }, true},
        {"a draw",
         [&]
         {
             UseWhiteProgram();
             m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
         },
         true},
        {"a screenshot",
         [&]
         {
             Rgba rgba{};
             m_Device->CaptureScreenshot(0, 0, 1, 1, rgba.data());
         },
         false},
        {"a readback",
         [&]
         {
             Rgba rgba{};
             ImageReference image(1, 1, 4, kTexFormatRGBA32, rgba.data());
             m_Device->ReadbackImage(image, 0, 0, 1, 1, 0, 0);
         },
         false},
        {"a grab", [&] { m_Device->GrabIntoRenderTexture(grabbed, RenderSurfaceHandle(), 0, 0, 1, 1); }, false},
        {"a plug-in", [&] { m_Device->BeforePluginRender(); }, false},
        {"a dispatch (which may sample what was drawn before)",
         [&]
         {
             // An empty kernel that touches no resources, so the binding seen afterwards comes
             // from the dispatch itself.
             const std::string source = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
             ComputeProgramHandle kernel =
                 m_Device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size());
             ASSERT_TRUE(kernel.IsValid());
             m_Device->DispatchComputeProgram(kernel, 1, 1, 1);
             m_Device->DestroyComputeProgram(kernel);
         },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Device->SetRenderTargets(GfxRenderTargetSetup());
        // The clear is a use too: it binds the back buffer and makes it red again, so each case
        // starts from the same state and BoundDrawFramebuffer below returns the back buffer's
        // name.
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        const GLuint backBuffer = BoundDrawFramebuffer();
        ASSERT_NE(framebuffer, backBuffer);

        m_Device->SetRenderTargets(setup);
        EXPECT_EQ(backBuffer, BoundDrawFramebuffer()) << "set, not bound";
        EXPECT_TRUE(m_Device->NeedsPrepare());
        c.use();
        EXPECT_EQ(framebuffer, BoundDrawFramebuffer());
        EXPECT_FALSE(m_Device->NeedsPrepare());
        if (c.drawsWhite)
        {
            EXPECT_EQ((Rgba{255, 255, 255, 255}), Pixel(1, 1));
        }
        // The bracket is closed after the checks, so the binding checked above is the one a
        // plug-in would find.
        if (std::strcmp(c.name, "a plug-in") == 0)
            m_Device->AfterPluginRender();
        // The back buffer never saw what was meant for the target.
        m_Device->SetRenderTargets(GfxRenderTargetSetup());
        EXPECT_EQ((Rgba{255, 0, 0, 255}), Pixel(1, 1));
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), c.name, __FILE__, __LINE__));
    }
}

// Setting a target is counted when it differs from the pending one or is forced, whether or not it
// ever reaches GL. Binding is a separate matter and waits for a use.
TEST_F(GLESFramebufferTest, TargetsSetOneAfterAnotherAreBoundOnceAndEveryChangeIsCounted)
{
    RenderSurfaceHandle a = Color(), b = Color(), c = Color();
    // Starts the count at zero for the total checked at the end: the steps add 1, 0, 1, 1, 1, 0
    // and 1, which makes 5.
    m_Device->GetFrameStats().ResetFrame();
    struct Step
    {
        RenderSurfaceHandle color;
        uint32_t flags;
        uint32_t changes; // counted by this step
        bool boundAtOnce;
    };
    const Step steps[] = {
        {a, 0, 1, false}, {a, 0, 0, false},                     // the pending setup again: dropped
        {b, 0, 1, false}, {c, 0, 1, false}, {c, 0x10, 1, true}, // forced: counted and bound now
        {c, 0, 0, false}, {a, 0, 1, false},
    };
    for (const Step& step : steps)
    {
        GfxRenderTargetSetup setup = Setup(step.color);
        setup.flags = step.flags;
        const uint32_t changes = RenderTargetChanges();
        const GLuint bound = BoundDrawFramebuffer();
        m_Device->SetRenderTargets(setup);
        EXPECT_EQ(step.changes, RenderTargetChanges() - changes);
        // Unless the step is forced, the binding has to be the one read before the call.
        EXPECT_EQ(step.boundAtOnce ? m_Device->FramebufferFor(setup) : bound, BoundDrawFramebuffer());
    }
    // Only the forced setup and the last one reached GL.
    EXPECT_EQ(m_Device->FramebufferFor(Setup(c)), BoundDrawFramebuffer());
    // The first use after the loop binds the pending target a. The earlier settings of a and b
    // were replaced before anything used them.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    EXPECT_EQ(m_Device->FramebufferFor(Setup(a)), BoundDrawFramebuffer());
    EXPECT_EQ((Rgba{0, 0, 255, 255}), Pixel(0, 0));
    EXPECT_EQ(5u, RenderTargetChanges());
}

TEST_F(GLESFramebufferTest, DontCareLoadsAreDroppedOnceWhenTheTargetIsBound)
{
    RenderSurfaceHandle color = Color(), depth = Depth();
    GfxRenderTargetSetup keep = Setup(color, depth);
    m_Device->SetRenderTargets(keep);
    // Fills the target with green, so contents that were loaded after all would show in the pixel
    // checks.
    m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    m_Device->SetRenderTargets(GfxRenderTargetSetup());
    // Binds the back buffer, so that setting the target again is a real change that stays pending
    // until it is used.
    m_Device->Prepare();

    ClearCounter clears(m_Device->GetApi());
    GfxRenderTargetSetup discard = keep;
    discard.colorLoadAction[0] = kGfxRTLoadActionDontCare;
    discard.depthLoadAction = kGfxRTLoadActionDontCare;
    // A running total, so each check below compares against a value read just before.
    uint64_t before = m_Device->GetInvalidatedAttachmentCount();
    m_Device->SetRenderTargets(discard);
    EXPECT_EQ(0u, m_Device->GetInvalidatedAttachmentCount() - before) << "nothing happens before it is bound";
    EXPECT_EQ(0, clears.Take());
    // Not loaded: invalidated and, on a tiled GPU, cleared to black.
    EXPECT_EQ((Rgba{0, 0, 0, 255}), Pixel(1, 1));
    EXPECT_EQ(3u, m_Device->GetInvalidatedAttachmentCount() - before) << "colour, depth and stencil";
    EXPECT_EQ(1, clears.Take());
    // Bound again after a plug-in changed the bindings: nothing is dropped again.
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    clears.Take();
    m_Device->BeforePluginRender();
    // Stands in for a plug-in that leaves another framebuffer bound behind the device's back.
    m_Device->GetApi().glBindFramebuffer(GL_FRAMEBUFFER, ContextGLES::GetDefaultFramebuffer());
    m_Device->AfterPluginRender();
    before = m_Device->GetInvalidatedAttachmentCount();
    // Blue has to survive the second bind: the don't-care load was spent on the first one, and
    // applying it again would erase what was rendered since.
    EXPECT_EQ((Rgba{0, 0, 255, 255}), Pixel(1, 1));
    EXPECT_EQ(0u, m_Device->GetInvalidatedAttachmentCount() - before);
    EXPECT_EQ(0, clears.Take());

    // Contents discarded before the target is bound are not loaded when it is.
    m_Device->SetRenderTargets(GfxRenderTargetSetup());
    m_Device->Prepare();
    m_Device->SetRenderTargets(keep);
    // This setup loads both attachments, so the discard alone causes what follows. It names the
    // colour surface, hence one attachment dropped and depth left as it was.
    RenderSurfaceHandle handle = color;
    m_Device->DiscardContents(handle);
    EXPECT_TRUE(m_Device->NeedsPrepare());
    before = m_Device->GetInvalidatedAttachmentCount();
    EXPECT_EQ((Rgba{0, 0, 0, 255}), Pixel(1, 1));
    EXPECT_EQ(1u, m_Device->GetInvalidatedAttachmentCount() - before) << "colour only";
    clears.Take();

    // A clear of the whole target right after setting it is the only clear; a smaller one is not.
    struct Case
    {
        const char* name;
        RectT<int> viewport;
        bool scissor;
        // 1 means the test's own clear did the work alone; 2 means a load-time clear came before
        // it. The latter is needed when the clear misses part of the target, since the pixels
        // outside would otherwise stay undefined.
        int clears;
    };
    const Case cases[] = {
        {"the whole target", RectT<int>(0, 0, kWidth, kHeight), false, 1},
        {"a smaller viewport", RectT<int>(0, 0, kWidth / 2, kHeight), false, 2},
        {"a scissor", RectT<int>(0, 0, kWidth, kHeight), true, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Device->SetRenderTargets(GfxRenderTargetSetup());
        m_Device->Prepare();
        // Narrowed before: the new target starts with all of it.
        m_Device->SetViewport(RectT<int>(0, 0, 1, 1));
        // A one-pixel viewport and scissor are left on the back buffer. If they carried over to
        // the next target, the full-size checks below would fail.
        m_Device->SetScissorRect(RectT<int>(0, 0, 1, 1));
        m_Device->DisableScissor();
        clears.Take();
        m_Device->SetRenderTargets(discard);
        EXPECT_EQ(RectT<int>(0, 0, kWidth, kHeight), m_Device->GetViewport());
        EXPECT_EQ(RectT<int>(0, 0, kWidth, kHeight), m_Device->GetScissorRect());
        m_Device->SetViewport(c.viewport);
        if (c.scissor)
            m_Device->SetScissorRect(RectT<int>(0, 0, 1, 1));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(1, 1, 0, 1), 1.0f, 0);
        EXPECT_EQ(c.clears, clears.Take());
        m_Device->DisableScissor();
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        // Pixel (0, 0) lies inside every viewport and scissor in the table, so the test's own
        // yellow is expected in all cases.
        EXPECT_EQ((Rgba{255, 255, 0, 255}), Pixel(0, 0));
    }
}

TEST_F(GLESFramebufferTest, StencilIsClearedOnlyWhereTheTargetHasOne)
{
    RenderSurfaceHandle color = Color();
    struct Case
    {
        const char* name;
        RenderSurfaceHandle depth;
        bool stencil;
    };
    const Case cases[] = {
        {"depth and stencil", Depth(kDepthFormatMin24bits_Stencil), true},
        {"depth only", Depth(kDepthFormatMin16bits_NoStencil), false},
    };
    ClearCounter clears(m_Device->GetApi());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Device->SetRenderTargets(Setup(color, c.depth));
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // The same clear of everything is asked for in both cases; the stencil bit has to
        // disappear when the surface has no stencil.
        EXPECT_EQ(GLbitfield(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (c.stencil ? GL_STENCIL_BUFFER_BIT : 0)),
                  clears.LastMask());
    }
    // The back buffer's depth is cleared with its stencil.
    m_Device->SetRenderTargets(GfxRenderTargetSetup());
    m_Device->Clear(kGfxClearDepthStencil, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(GLbitfield(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT), clears.LastMask());
}

// A single draw here sets off queued mip generation, the bind of its target and the load-time
// clear. Each of these touches GL state the draw depends on, so the test checks that textures,
// active unit and write mask come out as they were set.
TEST_F(GLESFramebufferTest, ADrawAfterTheLoadTimeClearKeepsItsWriteMasksAndTextures)
{
    RenderSurfaceHandle color = Color();
    // What the draw samples on unit 0, bound before the draw binds its target.
    const TextureID sampled = MakeImageTextureGLES(*m_Device, 1, 1);
    const TextureGLES* record = m_Device->FindTexture(sampled);
    ASSERT_NE(nullptr, record);
    // A render texture with mips to make after rendering, still queued when the next target is bound.
    constexpr SurfaceCreateFlags kMipChain = 0x2, kAutoMips = 0x80;
    RenderSurfaceHandle mipped = Color(kMipChain | kAutoMips);
    m_Device->SetRenderTargets(Setup(mipped));
    // Binding the mipped target queues its mips; they are made once another target takes its
    // place.
    m_Device->Prepare();
    ASSERT_EQ(1u, m_Device->GetPendingMipGenCount());

    GfxRenderTargetSetup discard = Setup(color);
    discard.colorLoadAction[0] = kGfxRTLoadActionDontCare;
    m_Device->SetRenderTargets(discard);
    GfxBlendState redOnly;
    redOnly.renderTarget[0].writeMask = 8;
    m_Device->SetBlendState(m_Device->CreateBlendState(redOnly));
    UseWhiteProgram();
    m_Device->BindTextureUnit(0, record->texture, GL_TEXTURE_2D);
    // A unit other than the one holding the texture is made active, so both have to be right after
    // mip generation: the active unit and what is bound to unit 0.
    m_Device->ActiveTextureUnit(3);

    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(0u, m_Device->GetPendingMipGenCount()) << "made when the draw bound its target";
    GLint unit = 0, texture = 0;
    m_Device->GetApi().glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(GLint(GL_TEXTURE3), unit);
    // The binding can be queried only for the active unit. Unit 3 is made active again afterwards,
    // because the device still counts on it.
    m_Device->GetApi().glActiveTexture(GL_TEXTURE0);
    m_Device->GetApi().glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    m_Device->GetApi().glActiveTexture(GL_TEXTURE3);
    EXPECT_EQ(GLint(record->texture), texture);
    // Black from the load-time clear, then only red written.
    EXPECT_EQ((Rgba{255, 0, 0, 255}), Pixel(1, 1));
    // Ends the red-only mask before the tear-down. The pixel above depended on the load-time clear
    // ignoring that mask: green, blue and alpha were set to 0, 0 and 255 although the draw itself
    // could write only red.
    m_Device->SetBlendState(m_Device->CreateBlendState(GfxBlendState()));
    m_Device->DeleteTexture(sampled);
}

TEST_F(GLESFramebufferTest, WhatAPlugInBindsIsReplacedByTheDevicesTargetViewportAndScissorAtTheNextDraw)
{
    RenderSurfaceHandle target = Color();
    m_Device->SetRenderTargets(Setup(target));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    UseWhiteProgram();
    m_Device->BeforePluginRender();
    const ApiGLES& gl = m_Device->GetApi();
    // Everything a plug-in might leave behind: another framebuffer, a one-pixel viewport and an
    // enabled one-pixel scissor.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, ContextGLES::GetDefaultFramebuffer());
    gl.glViewport(0, 0, 1, 1);
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glScissor(0, 0, 1, 1);
    m_Device->AfterPluginRender();
    UseWhiteProgram(); // the plug-in bracket forgot the bound program
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    GLint viewport[4] = {};
    gl.glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::array<GLint, 4>{0, 0, kWidth, kHeight}),
              (std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}));
    // The far corner lies outside the plug-in's viewport and scissor, so white here shows that
    // both were replaced.
    EXPECT_EQ((Rgba{255, 255, 255, 255}), Pixel(kWidth - 1, kHeight - 1));
    m_Device->SetRenderTargets(GfxRenderTargetSetup());
    // Pixel (0, 0) lies inside the plug-in's rectangle, where a draw into the wrong framebuffer
    // would have landed.
    EXPECT_EQ((Rgba{255, 0, 0, 255}), Pixel(0, 0)) << "the default surface was not drawn into";
}

TEST_F(GLESFramebufferTest, EveryFrameStartsWithoutLoadingAndEndsWithoutStoringTheBackBuffersDepth)
{
    RenderSurfaceHandle target = Color();
    // Runs twice so that the second frame starts from what EndFrame left. Red is on the back
    // buffer at each start, from SetUp or from the previous frame, so black shows that it was not
    // loaded.
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        m_Device->BeginFrame();
        uint64_t before = m_Device->GetInvalidatedAttachmentCount();
        EXPECT_EQ((Rgba{0, 0, 0, 255}), Pixel(1, 1)) << "not loaded";
        EXPECT_EQ(3u, m_Device->GetInvalidatedAttachmentCount() - before) << "colour, depth and stencil";
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        before = m_Device->GetInvalidatedAttachmentCount();
        // Depth and stencil are of no use once the frame is over, while colour is still to be
        // shown, so two attachments are dropped and not three.
        m_Device->EndFrame();
        EXPECT_EQ(2u, m_Device->GetInvalidatedAttachmentCount() - before) << "depth and stencil";
        EXPECT_EQ((Rgba{255, 0, 0, 255}), Pixel(1, 1)) << "colour is kept";
    }
    // A frame that ends in a render texture keeps its depth.
    m_Device->BeginFrame();
    m_Device->SetRenderTargets(Setup(target));
    // Binds the target before the count is read, so that anything dropped by the bind is not laid
    // to EndFrame.
    m_Device->Prepare();
    const uint64_t before = m_Device->GetInvalidatedAttachmentCount();
    m_Device->EndFrame();
    EXPECT_EQ(0u, m_Device->GetInvalidatedAttachmentCount() - before);
}
} // namespace gles_framebuffer_tests
