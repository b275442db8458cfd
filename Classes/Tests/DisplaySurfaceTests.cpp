// Displays and their OpenGL ES surfaces on Mesa: which buffers a rebuild makes,
// what the engine is given, and what the screen shows after a present.
#include <gtest/gtest.h>

#include "Classes/DisplayManager.h"
#include "Classes/DisplaySurfaceGLES.h"
#include "Classes/OrreryAppController.h"
#include "Classes/RenderPluginDelegate.h"
#include "Classes/OrreryAppController.h"
#include "Classes/OrreryView.h"
#include "Platform/Foundation/NSAssertionHandler.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/DisplayDeviceCache.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Math/Color.h"

#include <GLES3/gl3.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace display_surface_tests
{
// A 10 x 6 point view at scale 2: a 20 x 12 pixel back buffer.
constexpr double kPointsW = 10, kPointsH = 6, kScale = 2;
// Written out in pixels, not computed: 10 x 2 and 6 x 2. A change to the point size or the scale
// above has to be carried over here, as well as into the literal "20x12" that some tests look for
// in the log.
constexpr uint32_t kSystemW = 20, kSystemH = 12;

// Holds the last frame shown. The presents count is not reset within a test, so a test that loops
// over cases compares it with a value taken just before the present.
struct Screen
{
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    int presents = 0;
};

// Runs on each present with the Screen registered in SetUp as user. The pixels are copied so that
// a test can read them after the present has returned. Rows are taken as tightly packed, four
// bytes to a pixel: a 20 x 12 frame is 960 bytes.
void Observe(void* user, const uint8_t* rgba, int width, int height)
{
    Screen* screen = static_cast<Screen*>(user);
    screen->rgba.assign(rgba, rgba + size_t(width) * size_t(height) * 4);
    screen->width = width;
    screen->height = height;
    ++screen->presents;
}

// Builds a real device and a display on a shared data context, then records what reaches the
// screen. A test usually calls recreateSurface, draws with ClearEngineSurface, calls present on
// the display and reads m_Screen. Nothing is drawable straight after SetUp: the engine's surfaces
// come from the rebuild each test asks for.
class DisplaySurfaceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Mesa keeps no shader cache under the home folder; a cache folder the test run
        // gives (its build folder) it may use.
        if (getenv("MESA_SHADER_CACHE_DIR") == nullptr)
        {
            setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        }
        // The mask is set before the first context is created. The API 2 test widens it in the
        // same way before it makes its own context.
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        m_DataContext = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
        ASSERT_NE(m_DataContext, nullptr);
        // The data context becomes the selected one before the view class, the device and the
        // display are set up, because the display's own context joins its sharegroup.
        OrrerySetSelectedRenderingAPIForTests(apiOpenGLES3, m_DataContext);
        OrreryRenderingView::InitializeForAPI(apiOpenGLES3);
        m_Device = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(kGfxRendererOpenGLES3x));
        ASSERT_NE(m_Device, nullptr);
        // The runtime gets a plain pointer; the fixture remains the owner and deletes the device
        // in TearDown.
        SetRealGfxDevice(m_Device);
        // Sets the global capability flags such as supportsMSAA and supportsDiscard. Tests that
        // override a flag call this again to put the driver's own values back.
        InitRenderingGLES();
        m_Display = std::make_unique<DisplayConnection>(UIScreen::mainScreen());
        m_View = std::make_shared<OrreryView>(CGRectMake(0, 0, kPointsW, kPointsH));
        m_View->setContentScaleFactor(kScale);
        m_Display->createWithWindow(std::make_shared<UIWindow>(CGRectMake(0, 0, kPointsW, kPointsH)), m_View);
        // The observer holds a raw pointer into this fixture, so TearDown has to unregister it
        // before the fixture is destroyed.
        EAGLSetPresentObserver(Observe, &m_Screen);
    }
    // Undoes SetUp in reverse: the observer first, then the display, the device, and last the data
    // context whose objects the display shared.
    void TearDown() override
    {
        EAGLSetPresentObserver(nullptr, nullptr);
        if (m_Display != nullptr && m_Display->surface() != nullptr)
        {
            // GL object names mean something only in a current context of their sharegroup, so the
            // display's context is made current while its buffers are destroyed. The inner scope
            // puts the earlier context back before the device goes.
            EAGLContextSetCurrentAutoRestore autoRestore(m_Display->surface());
            m_Display.reset();
        }
        // Covers a display that never got a surface; after the branch above it does nothing.
        m_Display.reset();
        // The global pointer is cleared before the delete, so that it never refers to a destroyed
        // device.
        SetRealGfxDevice(nullptr);
        delete m_Device;
        OrrerySetSelectedRenderingAPIForTests(apiNone, nullptr);
        OrreryRenderingView::InitializeForAPI(apiNone);
        m_DataContext.reset();
        EAGLContextSetCreatableAPIs(0);
    }

    // Looks the surface up through m_Display on each call. A pointer kept from it must not be used
    // once m_Display has been replaced, which is why the looping tests fetch it again for each
    // case.
    OrreryDisplaySurfaceGLES* Surface() { return m_Display->surfaceGLES(); }

    // What a frame of the engine does: draw into the engine's surfaces.
    void ClearEngineSurface(const ColorRGBAf& color)
    {
        // GL state belongs to a context, so the order matters: make the display's context current,
        // tell the device that the context under it changed, and only then bind the engine's
        // surfaces. The guard gives the caller its context back at the end.
        EAGLContextSetCurrentAutoRestore autoRestore(m_Display->surface());
        m_Device->OnContextChanged();
        OrrerySetRenderTarget(Surface()->engineColorBuffer, Surface()->engineDepthBuffer);
        // The viewport has the rendering size, not the back buffer's: 10 x 6 when a lower
        // resolution is in use, even though 20 x 12 pixels are shown.
        m_Device->SetViewport(RectT<int>(0, 0, int(Surface()->targetW), int(Surface()->targetH)));
        m_Device->Clear(kGfxClearAll, color, 1.0f, 0);
    }

    // Pixels lie row after row: in a frame 20 wide, pixel (7, 5) starts at byte (5 * 20 + 7) * 4 =
    // 428. There is no range check, so a present must have been recorded and x and y must lie
    // inside the recorded size.
    std::array<uint8_t, 4> ScreenPixel(int x, int y) const
    {
        std::array<uint8_t, 4> p{};
        const size_t at = (size_t(y) * size_t(m_Screen.width) + size_t(x)) * 4;
        for (int i = 0; i < 4; ++i)
            p[i] = m_Screen.rgba[at + i];
        return p;
    }

    std::shared_ptr<EAGLContext> m_DataContext;
    GfxDeviceGLES* m_Device = nullptr;
    std::unique_ptr<DisplayConnection> m_Display;
    std::shared_ptr<OrreryView> m_View;
    Screen m_Screen;
};

// Fields not named here, such as srgb and wideColor, keep the defaults of RenderingSurfaceParams.
// A width and height of 0 or -1 ask for the back buffer's size.
RenderingSurfaceParams Params(int msaa, int w, int h, int disableDepth = 0)
{
    RenderingSurfaceParams params;
    params.msaaSampleCount = msaa;
    params.renderW = w;
    params.renderH = h;
    params.disableDepthAndStencil = disableDepth;
    return params;
}

TEST_F(DisplaySurfaceTest, EachLayoutBuildsItsBuffersAndTheScreenShowsTheEngineFrame)
{
    struct Case
    {
        const char* name;
        int msaa, renderW, renderH, disableDepth;
        bool target, multisample, depth, systemSurfaces, resolved;
    };
    // The expected flags follow from where the engine draws. A separate target exists only when
    // the rendering size differs from the back buffer. System surfaces exist when the engine draws
    // elsewhere, into a target or a multisample buffer. A resolved surface is needed only when
    // both apply, as the samples must first be resolved at 10 x 6 and then scaled to 20 x 12.
    const Case cases[] = {
        {"back-buffer size", 0, 0, 0, 0, false, false, true, false, false},
        {"lower resolution", 0, 10, 6, 0, true, false, true, true, false},
        {"multisampled at back-buffer size", 4, -1, -1, 0, false, true, true, true, false},
        {"multisampled at lower resolution", 4, 10, 6, 0, true, true, true, true, true},
        {"depth disabled", 0, 0, 0, 1, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new connection for each case, so that no buffer left from the previous layout can
        // satisfy the checks. It has no window; the view alone gives the size.
        m_Display = std::make_unique<DisplayConnection>(UIScreen::mainScreen());
        m_Display->createWithWindow(nullptr, m_View);
        m_Display->recreateSurface(Params(c.msaa, c.renderW, c.renderH, c.disableDepth));
        OrreryDisplaySurfaceGLES* s = Surface();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(kSystemW, s->systemW);
        EXPECT_EQ(kSystemH, s->systemH);
        // A positive request is used as it is, so 10 gives 10, while both 0 and -1 give 20.
        EXPECT_EQ(c.renderW > 0 ? uint32_t(c.renderW) : kSystemW, s->targetW);
        EXPECT_NE(0u, s->systemFB);
        EXPECT_EQ(c.target, s->targetFB != 0);
        EXPECT_EQ(c.target, s->targetColorRT != 0);
        EXPECT_EQ(c.multisample, s->msaaFB != 0);
        EXPECT_EQ(c.depth, s->depthRB != 0);
        ASSERT_NE(nullptr, s->engineColorBuffer);
        ASSERT_NE(nullptr, s->engineDepthBuffer);
        // The engine is handed a depth surface even when depth is disabled. That one is only a
        // placeholder, marked by kSurfaceCreateNotCreated, so the flag and not a null pointer
        // tells the two apart.
        EXPECT_EQ(c.depth, (s->engineDepthBuffer->flags & kSurfaceCreateNotCreated) == 0) << "dummy depth";
        EXPECT_EQ(c.systemSurfaces, s->systemColorBuffer != nullptr);
        EXPECT_EQ(c.systemSurfaces, s->systemDepthBuffer != nullptr);
        EXPECT_EQ(c.resolved, s->resolvedColorBuffer != nullptr);
        EXPECT_EQ(int(s->targetW), s->engineColorBuffer->width);

        ClearEngineSurface(ColorRGBAf(1, 0, 0, 1));
        const int before = m_Screen.presents;
        m_Display->present();
        // These are assertions that stop the test, because ScreenPixel would read outside the
        // recorded frame if the present were missing or the size were different.
        ASSERT_EQ(before + 1, m_Screen.presents);
        ASSERT_EQ(int(kSystemW), m_Screen.width);
        ASSERT_EQ(int(kSystemH), m_Screen.height);
        // The engine's frame fills the whole back buffer, whatever its own size.
        for (auto [x, y] : {std::pair<int, int>{0, 0}, {int(kSystemW) - 1, int(kSystemH) - 1}, {7, 5}})
            EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), ScreenPixel(x, y)) << x << "," << y;
    }
}

TEST_F(DisplaySurfaceTest, ARebuildWithNothingChangedKeepsEveryBuffer)
{
    // The first rebuild sets the baseline: a 20 x 12 back buffer with a separate 10 x 6 target.
    // The connection is not replaced in this test, so s stays valid throughout.
    m_Display->recreateSurface(Params(0, 10, 6));
    OrreryDisplaySurfaceGLES* s = Surface();
    const uint32_t systemFB = s->systemFB, targetFB = s->targetFB, depthRB = s->depthRB;
    RenderSurfaceBase* color = s->engineColorBuffer;
    // With 0 the parameters match the first rebuild; with 1 only the colour flags differ. In both
    // passes the new value is recorded in the surface while the buffers stay.
    for (int srgb : {0, 1})
    {
        RenderingSurfaceParams params = Params(0, 10, 6);
        params.srgb = params.wideColor = srgb;
        m_Display->recreateSurface(params);
        EXPECT_EQ(systemFB, s->systemFB);
        EXPECT_EQ(targetFB, s->targetFB);
        EXPECT_EQ(depthRB, s->depthRB);
        EXPECT_EQ(color, s->engineColorBuffer);
        EXPECT_EQ(srgb, s->srgb);
    }
    // A new rendering size rebuilds the target and the depth buffer, not the back
    // buffer, and updates the engine's surface in place.
    m_Display->recreateSurface(Params(0, 5, 3));
    EXPECT_EQ(systemFB, s->systemFB);
    // The same pointer with a new width and height: engine code that holds the surface sees the
    // new size without being given another one.
    EXPECT_EQ(color, s->engineColorBuffer);
    EXPECT_EQ(5, s->engineColorBuffer->width);
    EXPECT_EQ(3, s->engineColorBuffer->height);
}

TEST_F(DisplaySurfaceTest, ARequestedResolutionIsBuiltAfterTheNextPresent)
{
    m_Display->recreateSurface(Params(0, 0, 0));
    // The request by itself builds nothing. The present first shows the finished 20 x 12 frame and
    // then rebuilds, so the target is 10 x 6 by the time present returns.
    m_Display->requestRenderingResolution(CGSizeMake(10, 6));
    ClearEngineSurface(ColorRGBAf(0, 0, 1, 1));
    m_Display->present();
    EXPECT_EQ(int(kSystemW), m_Screen.width) << "the frame is still shown at the old size";
    EXPECT_EQ(10u, Surface()->targetW);
    EXPECT_EQ(6u, Surface()->targetH);
    EXPECT_EQ(10.0, m_Display->requestedRenderingSize().width);
    EXPECT_NE(0u, Surface()->targetFB);
}

TEST_F(DisplaySurfaceTest, AViewResizeRebuildsTheBackBuffer)
{
    m_Display->recreateSurface(Params(0, 0, 0));
    // 4 x 3 points at scale 2 give 8 x 6 pixels. The parameters are the same in both rebuilds, so
    // the view's size is the only thing that can trigger the new buffers, and the target follows
    // it.
    m_View->setBounds(CGRectMake(0, 0, 4, 3));
    m_Display->recreateSurface(Params(0, 0, 0));
    EXPECT_EQ(8u, Surface()->systemW);
    EXPECT_EQ(6u, Surface()->targetH);
    ClearEngineSurface(ColorRGBAf(0, 1, 0, 1));
    m_Display->present();
    EXPECT_EQ(8, m_Screen.width);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), ScreenPixel(7, 5));
}

// A render delegate installed on the controller hears each present once the
// frame is resolved; without one nothing is sent and presenting is unchanged.
TEST_F(DisplaySurfaceTest, TheRenderDelegateHearsEachResolvedFrame)
{
    // Declared before the controller, which keeps a pointer to it, and so destroyed after it.
    struct Recorder : RenderPluginDelegate
    {
        int resolved = 0;
        bool respondsToFrameResolved() const override { return true; }
        void onFrameResolved() override { ++resolved; }
    } recorder;
    m_Display->recreateSurface(Params(4, 0, 0)); // resolved from multisample
    OrreryAppController controller;
    // Presented with no delegate set: the screen counts this frame but the recorder does not,
    // hence 2 resolved frames against 3 presents at the end.
    m_Display->present();
    controller.setRenderDelegate(&recorder);
    m_Display->present();
    m_Display->present();
    EXPECT_EQ(recorder.resolved, 2);
    EXPECT_EQ(m_Screen.presents, 3);
}

TEST_F(DisplaySurfaceTest, WithoutMultisampleSupportNoSamplesAreStored)
{
    // Overrides a global flag, not a member of the fixture, so it would outlast this test; the
    // InitRenderingGLES call at the end restores it.
    supportsMSAA = false;
    m_Display->recreateSurface(Params(4, 0, 0));
    EXPECT_EQ(0, Surface()->msaaSamples);
    EXPECT_EQ(0u, Surface()->msaaFB);
    // Without support, both the request for 4 samples and the one for 2 are stored as 0. The
    // second rebuild therefore compares 0 with 0 and finds no change, so the depth buffer keeps
    // its name.
    const uint32_t depthRB = Surface()->depthRB;
    m_Display->recreateSurface(Params(2, 0, 0));
    EXPECT_EQ(depthRB, Surface()->depthRB) << "a new sample count alone rebuilds nothing";
    InitRenderingGLES();
}

TEST_F(DisplaySurfaceTest, TheContextGuardRestoresTheCallersContext)
{
    // Enough to give the surface its context; this test needs no buffers.
    m_Display->initRendering();
    std::shared_ptr<EAGLContext> other = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3);
    ASSERT_TRUE(EAGLContext::setCurrentContext(other));
    {
        EAGLContextSetCurrentAutoRestore autoRestore(m_Display->surface());
        EXPECT_EQ(Surface()->context.get(), EAGLContext::currentContext());
    }
    EXPECT_EQ(other.get(), EAGLContext::currentContext());
    {
        // The guard can be built from a context or from a surface, so the cast is needed to say
        // which kind of null is meant. A null surface leaves the current context as it is.
        EAGLContextSetCurrentAutoRestore nothing(static_cast<OrreryDisplaySurfaceBase*>(nullptr));
        EXPECT_EQ(other.get(), EAGLContext::currentContext());
    }
    // Leaves no context current, so the local one is not still in use when the test ends.
    EAGLContext::setCurrentContext(nullptr);
    // The display context shares the data context's objects.
    EXPECT_EQ(m_DataContext->sharegroup(), Surface()->context->sharegroup());
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string& text, const char* what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A limit can only be queried with a context current, so the guard switches to the given one for
// the call. The value starts at 0 because glGetIntegerv leaves it untouched on an error.
GLint DriverLimit(const std::shared_ptr<EAGLContext>& context, GLenum name)
{
    EAGLContextSetCurrentAutoRestore autoRestore(context);
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// A rendering size or sample count the driver cannot store is refused with an
// error naming it, once however often the rebuild is retried, and the frame is
// still shown, at the back buffer's size or without multisampling.
TEST_F(DisplaySurfaceTest, ASizeOrSampleCountTheDriverCannotStoreStillShowsTheFrame)
{
    // The lower of the two limits is used, so one more than it is too large for at least one kind
    // of storage on whichever driver runs the test.
    const int sizeLimit = int(std::min(DriverLimit(m_DataContext, GL_MAX_TEXTURE_SIZE),
                                       DriverLimit(m_DataContext, GL_MAX_RENDERBUFFER_SIZE)));
    const int sampleLimit = int(DriverLimit(m_DataContext, GL_MAX_SAMPLES));
    struct Case
    {
        const char* name;
        int msaa, renderW, renderH;
        const char* error;
        uint32_t targetW;
        bool target;
    };
    // The two kinds of refusal fall back differently. A size that is too large drops the whole
    // requested size: with 10 x (limit + 1) the width becomes 20, not 10, and no target is made.
    // Too many samples drop only the multisampling, so the 10 x 6 target stays.
    const Case cases[] = {
        {"a rendering resolution above the limit", 0, sizeLimit + 1, 6, "a rendering resolution of", kSystemW, false},
        {"a rendering height above the limit", 4, 10, sizeLimit + 1, "a rendering resolution of", kSystemW, false},
        {"more samples than the driver has", sampleLimit + 1, 10, 6, "samples cannot be stored", 10, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Display = std::make_unique<DisplayConnection>(UIScreen::mainScreen());
        m_Display->createWithWindow(nullptr, m_View);
        testing::internal::CaptureStderr();
        m_Display->recreateSurface(Params(c.msaa, c.renderW, c.renderH));
        // The identical retry is captured together with the first attempt, so a count of one shows
        // that the second attempt logged nothing.
        m_Display->recreateSurface(Params(c.msaa, c.renderW, c.renderH));
        const std::string log = testing::internal::GetCapturedStderr();
        // Counts the prefix shared by these errors, so an unexpected second error of another kind
        // fails the test as well.
        EXPECT_EQ(1u, Occurrences(log, "OpenGL ES display surface: ")) << log;
        EXPECT_EQ(1u, Occurrences(log, c.error)) << log;
        OrreryDisplaySurfaceGLES* s = Surface();
        EXPECT_EQ(c.targetW, s->targetW);
        EXPECT_EQ(c.target, s->targetFB != 0);
        ASSERT_NE(nullptr, s->engineColorBuffer);
        EXPECT_EQ(int(s->targetW), s->engineColorBuffer->width);
        EXPECT_EQ(int(s->targetH), s->engineColorBuffer->height);
        EXPECT_NE(0u, s->depthRB);

        ClearEngineSurface(ColorRGBAf(1, 0, 0, 1));
        const int before = m_Screen.presents;
        m_Display->present();
        ASSERT_EQ(before + 1, m_Screen.presents);
        ASSERT_EQ(int(kSystemW), m_Screen.width);
        for (auto [x, y] : {std::pair<int, int>{0, 0}, {int(kSystemW) - 1, int(kSystemH) - 1}})
            EXPECT_EQ((std::array<uint8_t, 4>{255, 0, 0, 255}), ScreenPixel(x, y)) << x << "," << y;
    }
}

// A view the driver cannot store a back buffer for (not laid out yet, or larger
// than a renderbuffer can be) keeps the buffers and engine surfaces already
// built; once it can be stored again, the rebuild proceeds as usual.
TEST_F(DisplaySurfaceTest, AViewTheDriverCannotStoreKeepsThePreviousBackBuffer)
{
    struct Case
    {
        const char* name;
        double pointsW, pointsH;
        const char* reason;
    };
    // At scale 2, 9000 points are 18000 pixels; the case relies on the driver's renderbuffer limit
    // being below that.
    const Case cases[] = {
        {"a view without size", 0, 0, "(the view has no size)"},
        {"a view above the renderbuffer limit", 9000, kPointsH, "(the largest renderbuffer is"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The view is shared by the cases and the previous one left it at 4 x 3 points, so the
        // full size is set again before the baseline is built.
        m_View->setBounds(CGRectMake(0, 0, kPointsW, kPointsH));
        m_Display = std::make_unique<DisplayConnection>(UIScreen::mainScreen());
        m_Display->createWithWindow(nullptr, m_View);
        m_Display->recreateSurface(Params(0, 0, 0));
        OrreryDisplaySurfaceGLES* s = Surface();
        const uint32_t systemFB = s->systemFB, systemColorRB = s->systemColorRB;
        RenderSurfaceBase* color = s->engineColorBuffer;
        ASSERT_NE(nullptr, color);

        m_View->setBounds(CGRectMake(0, 0, c.pointsW, c.pointsH));
        testing::internal::CaptureStderr();
        // Both attempts are refused, and the single log line must name the size that is kept as
        // well as the reason.
        m_Display->recreateSurface(Params(0, 0, 0));
        m_Display->recreateSurface(Params(0, 0, 0));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(1u, Occurrences(log, c.reason)) << log;
        EXPECT_EQ(1u, Occurrences(log, "the previous one of 20x12 is kept")) << log;
        EXPECT_EQ(systemFB, s->systemFB);
        EXPECT_EQ(systemColorRB, s->systemColorRB);
        EXPECT_EQ(kSystemW, s->systemW);
        EXPECT_EQ(kSystemH, s->targetH) << "the target follows the kept back buffer";
        EXPECT_EQ(color, s->engineColorBuffer);
        EXPECT_EQ(int(kSystemW), s->engineColorBuffer->width);

        // The kept surfaces must still be usable, not merely non-null: a frame drawn into them
        // after the refusal reaches the screen at 20 x 12.
        ClearEngineSurface(ColorRGBAf(0, 0, 1, 1));
        m_Display->present();
        ASSERT_EQ(int(kSystemW), m_Screen.width);
        EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), ScreenPixel(int(kSystemW) - 1, int(kSystemH) - 1));

        m_View->setBounds(CGRectMake(0, 0, 4, 3));
        m_Display->recreateSurface(Params(0, 0, 0));
        // s is still the same surface object: the refusal and the later rebuild to 8 x 6 both
        // happen within one connection.
        EXPECT_EQ(8u, s->systemW);
        EXPECT_EQ(8, s->engineColorBuffer->width);
    }
}

// A back buffer refused at the size it had takes the target, multisample and
// depth buffers with it (as a refusal without a previous buffer does); the next
// rebuild at the same size, when the driver stores it, builds them all again.
TEST_F(DisplaySurfaceTest, ABackBufferBuiltAgainAtTheSameSizeBringsBackEveryBuffer)
{
    m_Display->recreateSurface(Params(4, 10, 6));
    OrreryDisplaySurfaceGLES* s = Surface();
    ASSERT_NE(0u, s->depthRB);
    {
        EAGLContextSetCurrentAutoRestore autoRestore(m_Display->surface());
        // Reproduces the state after a refusal. With the back buffer destroyed, the two create
        // calls have nothing to build for and leave their buffers at 0, as the assertions below
        // confirm. The GL calls need the display's context, hence the guard.
        DestroySystemRenderingSurfaceGLES(s);
        CreateRenderingSurfaceGLES(s);
        CreateSharedDepthbufferGLES(s);
    }
    ASSERT_EQ(0u, s->systemFB);
    ASSERT_EQ(0u, s->depthRB);

    // Neither the parameters nor the view's size have changed since the first rebuild, so
    // comparing sizes is not enough here: the missing back buffer itself has to cause the rebuild.
    m_Display->recreateSurface(Params(4, 10, 6));
    EXPECT_NE(0u, s->systemFB);
    EXPECT_NE(0u, s->targetFB);
    EXPECT_NE(0u, s->msaaFB);
    EXPECT_NE(0u, s->depthRB);
    ASSERT_NE(nullptr, s->engineDepthBuffer);
    EXPECT_EQ(0u, s->engineDepthBuffer->flags & kSurfaceCreateNotCreated) << "a dummy depth surface";
    ClearEngineSurface(ColorRGBAf(0, 0, 1, 1));
    m_Display->present();
    EXPECT_EQ((std::array<uint8_t, 4>{0, 0, 255, 255}), ScreenPixel(3, 2));
}

// With no back buffer ever stored nothing is built, given to the engine or
// presented, and the first size the view gets builds the display as usual.
TEST_F(DisplaySurfaceTest, AViewWithoutSizeBuildsNothingUntilItHasOne)
{
    m_View->setBounds(CGRectMake(0, 0, 0, 0));
    // The second rebuild retries the same refusal: it is not logged again.
    const std::pair<RenderingSurfaceParams, size_t> rebuilds[] = {{Params(4, 0, 0), 1}, {Params(0, 10, 6), 0}};
    // The second pass asks for another sample count and rendering size, yet the refusal concerns
    // the 0 x 0 view, which is unchanged. So one line is expected first and none after.
    for (const auto& [params, lines] : rebuilds)
    {
        testing::internal::CaptureStderr();
        m_Display->recreateSurface(params);
        // Presenting without a back buffer has to be harmless: no frame reaches the observer, and
        // the count stays 0.
        m_Display->present();
        const std::string log = testing::internal::GetCapturedStderr();
        OrreryDisplaySurfaceGLES* s = Surface();
        EXPECT_EQ(0u, s->systemFB);
        EXPECT_EQ(0u, s->targetFB);
        EXPECT_EQ(0u, s->msaaFB);
        EXPECT_EQ(0u, s->depthRB);
        EXPECT_EQ(nullptr, s->engineColorBuffer);
        EXPECT_EQ(nullptr, s->engineDepthBuffer);
        EXPECT_EQ(nullptr, s->systemColorBuffer);
        EXPECT_EQ(0, m_Screen.presents);
        EXPECT_EQ(lines,
                  Occurrences(log, "a back buffer of 0x0 cannot be stored (the view has no size); nothing is shown"))
            << log;
    }
    m_View->setBounds(CGRectMake(0, 0, kPointsW, kPointsH));
    m_Display->recreateSurface(Params(4, 10, 6));
    OrreryDisplaySurfaceGLES* s = Surface();
    EXPECT_NE(0u, s->systemFB);
    EXPECT_NE(0u, s->targetFB);
    EXPECT_NE(0u, s->msaaFB);
    ASSERT_NE(nullptr, s->resolvedColorBuffer);
    ClearEngineSurface(ColorRGBAf(0, 1, 0, 1));
    m_Display->present();
    // The total is 1 because neither present in the loop above was shown.
    EXPECT_EQ(1, m_Screen.presents);
    EXPECT_EQ((std::array<uint8_t, 4>{0, 255, 0, 255}), ScreenPixel(3, 2));
}

// A context of API 2 stores multisample buffers only through the APPLE call, and
// only where discards exist: without them multisampling is refused with an error
// (once) and the frame is drawn without it, where an unstored multisample buffer
// used to leave the screen black.
TEST_F(DisplaySurfaceTest, AnAPI2ContextWithoutDiscardsRendersWithoutMultisampling)
{
    EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
    // Creates the surface first, since the next line replaces the context it holds. The new one
    // joins the data context's sharegroup, so objects are still shared.
    m_Display->initRendering();
    Surface()->context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2, m_DataContext->sharegroup());
    ASSERT_NE(nullptr, Surface()->context);
    // The rendering flags come back for the tests after this one, whatever fails here.
    struct RestoreRenderingFlags
    {
        // A destructor is used because a failing ASSERT returns from the test at once and would
        // skip a plain call at the end.
        ~RestoreRenderingFlags() { InitRenderingGLES(); }
    } restore;
    supportsDiscard = false;
    testing::internal::CaptureStderr();
    m_Display->recreateSurface(Params(4, 10, 6));
    m_Display->recreateSurface(Params(4, 10, 6));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1u, Occurrences(log, "this context cannot store multisample buffers; rendering without multisampling"))
        << log;
    OrreryDisplaySurfaceGLES* s = Surface();
    EXPECT_EQ(0u, s->msaaFB);
    EXPECT_EQ(0, s->msaaSamples);
    // Only the multisampling is given up; the lower-resolution target is still built and the
    // engine draws straight into it.
    EXPECT_NE(0u, s->targetFB);
    ClearEngineSurface(ColorRGBAf(1, 1, 0, 1));
    m_Display->present();
    ASSERT_EQ(1, m_Screen.presents);
    EXPECT_EQ((std::array<uint8_t, 4>{255, 255, 0, 255}), ScreenPixel(0, 0));
}

// A present the system refuses is reported, and logged once until one succeeds.
TEST_F(DisplaySurfaceTest, AFailedPresentIsReportedAndLoggedOnce)
{
    m_Display->recreateSurface(Params(0, 0, 0));
    // PresentGLES is called directly because the test needs its result. This successful call is
    // the one present still counted after the two failures.
    EXPECT_TRUE(PresentGLES(Surface()));
    {
        // The back buffer loses its storage (the layer went away under it).
        EAGLContextSetCurrentAutoRestore autoRestore(m_Display->surface());
        // The deallocation is given only the context, not a buffer, so it acts on the renderbuffer
        // bound at that moment.
        glBindRenderbuffer(GL_RENDERBUFFER, Surface()->systemColorRB);
        DeallocateRenderBufferStorageFromEAGLLayer(Surface()->context.get());
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PresentGLES(Surface()));
    EXPECT_FALSE(PresentGLES(Surface()));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1u, Occurrences(log, "presenting the back buffer of 20x12 failed")) << log;
    EXPECT_EQ(1, m_Screen.presents);

    // The size is changed on purpose: a rebuild at the same size would keep the existing back
    // buffer, which no longer has storage. At 8 x 6 a new one is made.
    m_View->setBounds(CGRectMake(0, 0, 4, 3));
    m_Display->recreateSurface(Params(0, 0, 0));
    EXPECT_TRUE(PresentGLES(Surface()));
    EXPECT_EQ(2, m_Screen.presents);
}

TEST(DisplayManagerTest, ScreensReachTheEngineMainFirstAndAtMostEight)
{
    DisplayManager* manager = DisplayManager::Instance();
    std::vector<UIScreen*> external;
    // Eight external screens plus the main one make nine, one more than can be passed to the
    // engine. The widths run from 100 to 107, so the first screen is the 100 x 50 one checked
    // below.
    for (int i = 0; i < 8; ++i)
        external.push_back(UIScreen::connectExternalScreen(CGRectMake(0, 0, 100 + i, 50), 1));
    EXPECT_EQ(9, manager->displayCount());
    EXPECT_TRUE(manager->displayAvailable(external.back()));
    const OrreryDisplayDeviceCache& cache = GetDisplayDeviceCache();
    int listed = 0;
    bool lastListed = false;
    // The manager knows all nine displays, but the cache passed to the engine has room for
    // kMaxDisplays. Entries are counted by their non-null native display, and the screen connected
    // last must not be among them.
    for (uint32_t i = 0; i < cache.count; ++i)
    {
        listed += cache.entries[i].nativeDisplay != nullptr;
        lastListed |= cache.entries[i].nativeDisplay == external.back();
    }
    EXPECT_EQ(DisplayManager::kMaxDisplays, listed);
    EXPECT_EQ(UIScreen::mainScreen(), cache.entries[0].nativeDisplay);
    EXPECT_FALSE(lastListed) << "the ninth screen is not passed";
    // Headless, an external display's resolution is its mode's, and nothing is built.
    int32_t w = -1, h = -1;
    OrreryDisplayManager_DisplayRenderingResolution(external[0], &w, &h);
    EXPECT_EQ(100, w);
    EXPECT_EQ(50, h);
    EXPECT_EQ(nullptr, manager->display(external[0])->surface());
    for (UIScreen* screen : external)
        UIScreen::disconnectExternalScreen(screen);
    EXPECT_EQ(1, manager->displayCount());
    EXPECT_EQ(nullptr, manager->display(external[0]));
    // Set to a value no resolution can have, so that outputs left untouched can be told from
    // outputs written as 0.
    w = h = -1;
    OrreryDisplayManager_DisplayRenderingResolution(external[0], &w, &h);
    EXPECT_EQ(-1, w) << "an unregistered screen leaves the outputs alone";
}

TEST(DisplayManagerTest, ProgrammingErrorsAreReported)
{
    NSAssertionHandler* handler = NSAssertionHandler::currentHandler();
    // Makes sure the manager exists, whichever test ran first, so that the Initialize call below
    // is the error being tested. The failure count belongs to a shared handler and is therefore
    // compared with its starting value.
    DisplayManager::Instance();
    uint64_t failures = handler->failureCount();
    DisplayManager::Initialize();
    EXPECT_EQ(failures + 1, handler->failureCount());
    EXPECT_EQ("[DisplayManager Initialize] called after creating handler", handler->lastFailureDescription());
    DisplayConnection main(UIScreen::mainScreen());
    // The main screen's view has to come in through createWithWindow. The call is reported as a
    // failure and creates no view, as the last check confirms.
    main.createView(true);
    EXPECT_EQ(failures + 2, handler->failureCount());
    EXPECT_EQ("DisplayConnection for mainScreen should be created with createWithWindow:andView:",
              handler->lastFailureDescription());
    EXPECT_EQ(nullptr, main.view());
}

TEST(DisplayManagerTest, ScreenScaleFactor)
{
    EXPECT_EQ(1.0f, OrreryScreenScaleFactor(nullptr));
    UIScreen* screen = UIScreen::connectExternalScreen(CGRectMake(0, 0, 10, 10), 2.5);
    ASSERT_NE(nullptr, screen);
    // No target DPI is set: the native scale.
    EXPECT_FLOAT_EQ(2.5f, OrreryScreenScaleFactor(screen));
    // The new view takes its scale from the screen, and screenSize is in pixels: 10 points at 2.5
    // give 25.
    DisplayManager::Instance()->display(screen)->createView(false, false);
    EXPECT_EQ(2.5, DisplayManager::Instance()->display(screen)->view()->contentScaleFactor());
    EXPECT_EQ(25.0, DisplayManager::Instance()->display(screen)->screenSize().width);
    // The manager is shared by all tests in the process; a screen left connected would upset the
    // display counts of 9 and 1 expected above.
    UIScreen::disconnectExternalScreen(screen);
}
} // namespace display_surface_tests
