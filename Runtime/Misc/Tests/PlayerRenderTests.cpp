/*
 * Checks which device, display and overlay calls PlayerRender makes, in which order, and which
 * step presents the finished frame. A recording device, a recording screen and the hooked camera
 * and overlay callbacks all append to one list, so calls to different objects can be compared in
 * sequence. The fixture installs them in the global slots and resets the render state, which
 * starts with a frame waiting to be presented. Tests that count or compare later steps clear the
 * list between them.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Misc/PlayerRender.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Calls;

void Record(const std::string& call)
{
    g_Calls.push_back(call);
}

// Records what the frame asks of the device; the device can be made to stay lost.
class RenderDevice : public NullGfxDevice
{
public:
    bool valid = true;
    // The outcome of the next HandleInvalidState: it becomes both the return value and the new
    // valid, so false keeps the device lost on later frames as well.
    bool recovers = true;
    bool srgbWrite = true;

    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override
    {
        Record("HandleInvalidState");
        valid = recovers;
        return recovers;
    }
    void BeginFrame() override
    {
        // The base class is called too, since the frame state behind IsInsideFrame is checked
        // after drawing.
        Record("BeginFrame");
        NullGfxDevice::BeginFrame();
    }
    void EndFrame() override
    {
        Record("EndFrame");
        NullGfxDevice::EndFrame();
    }
    void PresentFrame() override { Record("PresentFrame"); }
    bool SetDisplayTarget(uint32_t display) override
    {
        Record("SetDisplayTarget(" + std::to_string(display) + ")");
        return true;
    }
    void SetStereoTarget(StereoscopicEye eye) override { Record("SetStereoTarget(" + std::to_string(int(eye)) + ")"); }
    void SetSRGBWrite(bool enable) override
    {
        // The value is kept as well as recorded, because the renderer switches it off for IMGUI
        // and afterwards sets it back to what it was.
        srgbWrite = enable;
        Record(enable ? "SRGBWrite(on)" : "SRGBWrite(off)");
    }
    bool GetSRGBWrite() override { return srgbWrite; }
    void SetInvertProjectionMatrix(bool invert) override { Record(invert ? "Invert(true)" : "Invert(false)"); }
};

class RecordingScreen : public ScreenManager
{
public:
    bool stereo = false;
    int displays = 1;
    // With -1 no index matches, so all displays below the count are active.
    int inactiveDisplay = -1;
    int GetDisplayCount() const override { return displays; }
    bool IsDisplayActive(int display) const override { return display < displays && display != inactiveDisplay; }
    void SetupDisplay(int display) override { Record("SetupDisplay(" + std::to_string(display) + ")"); }
    bool IsStereoscopic() const override { return stereo; }
    int GetWidth() const override { return 64; }
    int GetHeight() const override { return 64; }
};

class PlayerRenderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Calls.clear();
        ResetPlayerRenderState();
        // The tables and the screen pointer are copied before they are changed below. The device
        // is not saved; TearDown sets it to null.
        m_SavedServices = gPlayerLoopServices;
        m_SavedCallbacks = gPlayerLoopCallbacks;
        m_SavedScreen = GetScreenManagerPtr();
        SetMainGfxDevice(&device);
        SetScreenManagerPtr(&screen);
        gPlayerLoopServices.RenderCameras = [](int display)
        { Record("RenderCameras(" + std::to_string(display) + ")"); };
        gPlayerLoopCallbacks.UIEvents.CanvasManagerRenderOverlays = [](int display)
        { Record("Canvases(" + std::to_string(display) + ")"); };
        gPlayerLoopCallbacks.UIEvents.IMGUIRenderOverlays = [](int display)
        { Record("IMGUI(" + std::to_string(display) + ")"); };
    }
    void TearDown() override
    {
        // The screen and device are members of the fixture and die soon after this, so the global
        // pointers must be moved off them first.
        SetScreenManagerPtr(m_SavedScreen);
        SetMainGfxDevice(nullptr);
        gPlayerLoopServices = m_SavedServices;
        gPlayerLoopCallbacks = m_SavedCallbacks;
        ResetPlayerRenderState();
    }

    RenderDevice device;
    RecordingScreen screen;

private:
    PlayerLoopServices m_SavedServices{};
    PlayerLoopCallbacks m_SavedCallbacks{};
    ScreenManager* m_SavedScreen = nullptr;
};

TEST_F(PlayerRenderTest, EveryActiveDisplayIsDrawnInOrderAndTheMainDisplayIsCurrentAfterwards)
{
    // Displays 0 and 2 are drawn and 1 is skipped, which shows that an inactive display in the
    // middle does not end the loop.
    screen.displays = 3;
    screen.inactiveDisplay = 1;
    PlayerRender(false);
    // Each display gets cameras, canvases, then IMGUI with sRGB writing off. It returns to on
    // because the device started that way. The last SetupDisplay(0) makes the main display current
    // again after display 2.
    const std::vector<std::string> expected = {
        "BeginFrame",       "SetupDisplay(0)", "SetDisplayTarget(0)", "RenderCameras(0)", "Canvases(0)",
        "SRGBWrite(off)",   "IMGUI(0)",        "SRGBWrite(on)",       "SetupDisplay(2)",  "SetDisplayTarget(2)",
        "RenderCameras(2)", "Canvases(2)",     "SRGBWrite(off)",      "IMGUI(2)",         "SRGBWrite(on)",
        "SetupDisplay(0)"};
    EXPECT_EQ(expected, g_Calls);
    EXPECT_TRUE(IsFrameWaitingForPresent());
    EXPECT_TRUE(device.IsInsideFrame()) << "the loop's PresentAfterDraw step ends the frame";
}

TEST_F(PlayerRenderTest, StereoscopicOutputDrawsTheOverlaysIntoBothEyesAndEndsOnTheLeftEye)
{
    screen.stereo = true;
    // Starting from off tells restoring apart from simply switching on: the entry after each IMGUI
    // is off here, where the previous test has on. The clear that follows removes the entry made
    // by this call.
    device.SetSRGBWrite(false);
    g_Calls.clear();
    PlayerRender(false);
    // Cameras and canvases run once, while IMGUI is repeated after the switch to eye 1. Eye 0 is
    // selected again before the display is set up.
    const std::vector<std::string> expected = {
        "BeginFrame",     "SetupDisplay(0)", "SetDisplayTarget(0)", "RenderCameras(0)",   "Canvases(0)",
        "SRGBWrite(off)", "IMGUI(0)",        "SRGBWrite(off)",      "SetStereoTarget(1)", "SRGBWrite(off)",
        "IMGUI(0)",       "SRGBWrite(off)",  "SetStereoTarget(0)",  "SetupDisplay(0)"};
    EXPECT_EQ(expected, g_Calls);
}

TEST_F(PlayerRenderTest, ALostDeviceSkipsTheFrameWithOneLineAndTheNextFrameDrawsAgain)
{
    PresentAfterDraw(kPresentAfterDraw); // the frame waiting at start is presented
    ASSERT_FALSE(IsFrameWaitingForPresent());
    // Both flags are needed: an invalid device that recovers would go on to draw the frame.
    device.valid = false;
    device.recovers = false;
    g_Calls.clear();
    {
        LogCapture log;
        PlayerRender(true);
        EXPECT_EQ(1u, log.Count());
        EXPECT_EQ(1u,
                  log.CountContaining("Skipped rendering frame because GfxDevice is in invalid state (device lost)"));
    }
    EXPECT_EQ(std::vector<std::string>{"HandleInvalidState"}, g_Calls);
    EXPECT_FALSE(IsFrameWaitingForPresent()) << "nothing was drawn to present";

    // The device is still invalid from the previous frame, so HandleInvalidState is called again,
    // but this time it makes the device valid and drawing continues.
    device.recovers = true;
    g_Calls.clear();
    PlayerRender(true);
    ASSERT_FALSE(g_Calls.empty());
    EXPECT_EQ("HandleInvalidState", g_Calls.front());
    const std::vector<std::string> tail(g_Calls.end() - 4, g_Calls.end());
    // With true as its argument PlayerRender ends and presents the frame itself, so nothing is
    // left waiting.
    EXPECT_EQ((std::vector<std::string>{"EndFrame", "Invert(false)", "PresentFrame", "SetupDisplay(0)"}), tail);
    EXPECT_FALSE(IsFrameWaitingForPresent());
}

TEST_F(PlayerRenderTest, PresentModesDecideWhichStepPresents)
{
    struct Case
    {
        GfxPresentMode mode;
        std::vector<int> presentsAfterDraw; // presents by PresentAfterDraw, per frame
        std::vector<int> presentsBeforeUpdate;
    };
    // Frame 2 draws nothing (the device is lost): mode 1 still presents, mode 0 has nothing for frame 3.
    const Case cases[] = {{kPresentAfterDraw, {1, 1, 1, 1}, {0, 0, 0, 0}},
                          {kPresentBeforeUpdate, {1, 0, 0, 0}, {0, 0, 1, 0}}};
    for (const Case& c : cases)
    {
        // After the reset a frame is waiting. In mode 0 that one is presented after the draw of
        // frame 0, frame 1 draws without presenting, frame 2 presents that drawing before its
        // update and then draws nothing, and frame 3 finds nothing waiting. This gives 1, 0, 0, 0
        // after drawing and 0, 0, 1, 0 before updating.
        ResetPlayerRenderState();
        for (size_t frame = 0; frame < 4; ++frame)
        {
            // What the EarlyUpdate step does in mode 0: present the frame drawn last time.
            g_Calls.clear();
            if (c.mode == kPresentBeforeUpdate && IsFrameWaitingForPresent() && frame > 0)
                PresentAndSync();
            const int before = int(std::count(g_Calls.begin(), g_Calls.end(), "PresentFrame"));
            device.valid = frame != 2;
            device.recovers = frame != 2;
            PlayerRender(false);
            // Removes what the update and draw steps recorded, so the second count covers
            // PresentAfterDraw alone.
            g_Calls.clear();
            PresentAfterDraw(c.mode);
            const int after = int(std::count(g_Calls.begin(), g_Calls.end(), "PresentFrame"));
            EXPECT_EQ(c.presentsBeforeUpdate[frame], before) << int(c.mode) << " frame " << frame;
            EXPECT_EQ(c.presentsAfterDraw[frame], after) << int(c.mode) << " frame " << frame;
        }
    }
}

TEST_F(PlayerRenderTest, ThePresentHookBracketsEveryPresent)
{
    // The hook gets a non-zero argument before the present and zero after it. It is a separate
    // global that TearDown does not restore, so the test sets it back to null.
    g_PresentCallback = [](int before) { Record(before ? "hook(1)" : "hook(0)"); };
    PresentAndSync();
    g_PresentCallback = nullptr;
    EXPECT_EQ((std::vector<std::string>{"hook(1)", "Invert(false)", "PresentFrame", "hook(0)"}), g_Calls);
}
} // namespace
