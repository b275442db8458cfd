// The display cache: stable indices while displays stay connected, at most
// eight entries, and one rendering-size question per display and list change.
#include <gtest/gtest.h>

#include "PlatformDependent/iPhonePlayer/DisplayDeviceCache.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

#include <map>
#include <vector>

namespace display_device_cache_tests
{
// Checks the display cache by playing the shell's part: tests send display lists, read entries
// back by index, and compare what the callbacks recorded. The callbacks are plain functions
// without a context argument, so their records live at namespace scope and SetUp clears them for
// each test. Sizes are requested when an entry is read, while script notifications wait until
// platform events are delivered. The last test follows the cached sizes on into the screen
// manager's rectangles.
std::map<void*, int> s_Asked;

// The width follows from the handle's address and lies between 100 and 1099: an address of 2345
// gives 100 + 345 = 445. The height is fixed, so tests can compare it with a plain 50.
void FakeRenderingResolution(void* display, int32_t* width, int32_t* height)
{
    ++s_Asked[display];
    *width = 100 + int32_t(reinterpret_cast<uintptr_t>(display) % 1000);
    *height = 50;
}

std::vector<std::vector<void*>> s_ScriptLists;
int s_FiredCount = 0;

void RecordDisplayList(void* const* displays, uint32_t count)
{
    // Copies the handles, so the test can inspect them after the callback has returned.
    s_ScriptLists.emplace_back(displays, displays + count);
}

void RecordFired()
{
    ++s_FiredCount;
}

class DisplayDeviceCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        OrreryShellCallbacks shell = {};
        shell.DisplayRenderingResolution = FakeRenderingResolution;
        OrreryInstallShellCallbacks(&shell);
        // Start from a cache whose entries are all free.
        OrreryUpdateDisplayList(nullptr, 0);
        // Runs after the list reset above, since a list change can leave an event pending that
        // would otherwise be delivered in the test.
        iphone::ClearPlatformEvents();
        s_Asked.clear();
        s_ScriptLists.clear();
        s_FiredCount = 0;
    }
    void TearDown() override
    {
        // The hooks go first, so the list reset below cannot reach the recorders.
        SetDisplayScriptingHooks(nullptr, nullptr);
        iphone::ClearPlatformEvents();
        OrreryUpdateDisplayList(nullptr, 0);
        OrreryInstallShellCallbacks(nullptr);
    }

    // Distinct fake handles; never dereferenced.
    void* Display(int n) { return &m_Handles[n]; }
    // Looks the handle up through the public getter, skipping free entries, and gives -1 when it
    // is not cached. Reading an entry can trigger a size request, so the tests that check s_Asked
    // do not use this helper.
    int IndexOf(void* display)
    {
        for (int i = 0; i < kMaxDisplayDevices; ++i)
        {
            auto* entry = static_cast<OrreryDisplayDevice*>(OrreryDisplayManager_GetDisplayDeviceAt(i));
            if (entry != nullptr && entry->nativeDisplay == display)
                return i;
        }
        return -1;
    }

    // Only the addresses matter. They are distinct and stay valid for the whole test, for n from 0
    // to 15.
    char m_Handles[16] = {};
};

TEST_F(DisplayDeviceCacheTest, RenderingSizeIsAskedOncePerListChange)
{
    void* list[] = {Display(0), Display(1)};
    OrreryUpdateDisplayList(list, 2);
    auto* main = static_cast<OrreryDisplayDevice*>(OrreryDisplayManager_GetDisplayDeviceAt(0));
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(Display(0), main->nativeDisplay);
    EXPECT_EQ(50, main->renderingHeight);
    OrreryDisplayManager_GetDisplayDeviceAt(0);
    OrreryDisplayManager_GetDisplayDeviceAt(1);
    OrreryDisplayManager_GetDisplayDeviceAt(1);
    // Each display was read twice, yet the shell was asked once: the second read is served from
    // the cache.
    EXPECT_EQ(1, s_Asked[Display(0)]);
    EXPECT_EQ(1, s_Asked[Display(1)]);

    OrreryInvalidateDisplayDataCache(Display(1));
    OrreryInvalidateDisplayDataCache(Display(9)); // not cached: nothing
    OrreryDisplayManager_GetDisplayDeviceAt(0);
    OrreryDisplayManager_GetDisplayDeviceAt(1);
    // Invalidating one display leaves the other's size valid, so only Display(1) is asked about
    // again.
    EXPECT_EQ(1, s_Asked[Display(0)]);
    EXPECT_EQ(2, s_Asked[Display(1)]);

    OrreryUpdateDisplayList(list, 2); // same list: still a change, every size is stale
    OrreryDisplayManager_GetDisplayDeviceAt(0);
    EXPECT_EQ(2, s_Asked[Display(0)]);
}

TEST_F(DisplayDeviceCacheTest, DisplaysKeepTheirIndexAndFreedEntriesAreReused)
{
    void* three[] = {Display(0), Display(1), Display(2)};
    OrreryUpdateDisplayList(three, 3);
    EXPECT_EQ(1, IndexOf(Display(1)));
    EXPECT_EQ(2, IndexOf(Display(2)));

    void* withoutMiddle[] = {Display(0), Display(2)};
    OrreryUpdateDisplayList(withoutMiddle, 2);
    // Removing Display(1) leaves a gap at index 1 instead of moving Display(2) down.
    EXPECT_EQ(nullptr, OrreryDisplayManager_GetDisplayDeviceAt(1)) << "a free entry is no display";
    EXPECT_EQ(2, IndexOf(Display(2))) << "the remaining display keeps its index";

    void* withNew[] = {Display(0), Display(2), Display(3)};
    OrreryUpdateDisplayList(withNew, 3);
    EXPECT_EQ(1, IndexOf(Display(3))) << "the new display takes the freed entry";
}

TEST_F(DisplayDeviceCacheTest, ANinthDisplayIsNotCached)
{
    void* nine[9];
    for (int i = 0; i < 9; ++i)
        nine[i] = Display(i);
    OrreryUpdateDisplayList(nine, 9);
    EXPECT_EQ(uint32_t(kMaxDisplayDevices), GetDisplayDeviceCache().count);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(i, IndexOf(Display(i)));
    // All eight entries are taken in list order, which leaves none for the display at position 8.
    EXPECT_EQ(-1, IndexOf(Display(8)));

    // The freed entry goes to the first new display in list order.
    nine[3] = Display(10);
    // Dropping Display(3) frees entry 3, and both Display(10) and the still uncached Display(8)
    // could take it. Display(10) stands at list position 3, ahead of Display(8) at position 8, so
    // it wins.
    OrreryUpdateDisplayList(nine, 9);
    EXPECT_EQ(-1, IndexOf(Display(3)));
    EXPECT_EQ(3, IndexOf(Display(10)));
    EXPECT_EQ(-1, IndexOf(Display(8)));
}

TEST_F(DisplayDeviceCacheTest, OutOfRangeIndicesGiveNoDisplay)
{
    void* one[] = {Display(0)};
    OrreryUpdateDisplayList(one, 1);
    EXPECT_EQ(nullptr, OrreryDisplayManager_GetDisplayDeviceAt(-1));
    // An index equal to the count is the first one past the end.
    EXPECT_EQ(nullptr, OrreryDisplayManager_GetDisplayDeviceAt(int(GetDisplayDeviceCache().count)));
    EXPECT_EQ(nullptr, OrreryDisplayManager_GetDisplayDeviceAt(1 << 30));
    OrreryUpdateDisplayList(one, -3); // a negative count is an empty list
    // Display(0) held this entry until the update, so null shows that the negative count emptied
    // the cache.
    EXPECT_EQ(nullptr, OrreryDisplayManager_GetDisplayDeviceAt(0));
    // The updates alone request no sizes, and none of the reads here reached a connected display.
    EXPECT_TRUE(s_Asked.empty());
}

TEST_F(DisplayDeviceCacheTest, ScriptsHearOfTheNewListAtTheNextFrame)
{
    SetDisplayScriptingHooks(RecordDisplayList, RecordFired);
    void* two[] = {Display(0), Display(1)};
    OrreryUpdateDisplayList(two, 2);
    void* second[] = {Display(1)};
    // Second change before any frame: it frees entry 0 while Display(1) stays at index 1. Scripts
    // should see only this final state.
    OrreryUpdateDisplayList(second, 1);
    EXPECT_EQ(0, s_FiredCount) << "nothing inside the shell's call";
    iphone::DeliverPlatformEvents();
    iphone::DeliverPlatformEvents();
    // Two list changes were merged into one notification, and the second delivery found nothing
    // left to send.
    EXPECT_EQ(1, s_FiredCount);
    ASSERT_EQ(1u, s_ScriptLists.size());
    // An assertion that stops the test, because the next lines index into the list.
    ASSERT_GE(s_ScriptLists[0].size(), 2u);
    EXPECT_EQ(nullptr, s_ScriptLists[0][0]) << "a free entry is listed as null";
    EXPECT_EQ(Display(1), s_ScriptLists[0][1]);
}

TEST_F(DisplayDeviceCacheTest, PointerAndActivityAnswers)
{
    // Nonzero starting values, so the zeros below prove that the call writes both outputs.
    float x = 5, y = 5;
    EXPECT_EQ(0, OrreryDisplayManager_RelativeMouseAt(3, 4, &x, &y));
    EXPECT_EQ(0.0f, x);
    EXPECT_EQ(0.0f, y);
    EXPECT_EQ(1, OrreryDisplayManager_DisplayActiveAt(0));
    EXPECT_EQ(0, OrreryDisplayManager_DisplayActiveAt(1));
    EXPECT_EQ(1, OrreryDisplayManager_Initialize());
}
TEST_F(DisplayDeviceCacheTest, EachDisplaysRectangleIsItsRenderingSizeAndThePrimaryTheScreens)
{
    // g_ViewInfo is shared by the whole program, so it is saved here and restored at the end.
    const ViewInfo saved = g_ViewInfo;
    g_ViewInfo.screenWidth = 1125;
    g_ViewInfo.screenHeight = 2436;
    void* list[] = {Display(0), Display(1)};
    OrreryUpdateDisplayList(list, 2);
    ScreenManagerIPhone screen;
    // Reading the entry gets its rendering size filled in. The fake's width depends on an address,
    // so the expected width is taken from this record.
    const auto* external = static_cast<OrreryDisplayDevice*>(OrreryDisplayManager_GetDisplayDeviceAt(1));
    ASSERT_NE(nullptr, external);
    struct Case
    {
        int display;
        Rectf expected;
    } cases[] = {
        {0, Rectf(0, 0, 1125, 2436)}, // the screen, not the display record
        {1, Rectf(0, 0, float(external->renderingWidth), 50)},
        {2, Rectf(0, 0, 0, 0)}, // not connected
        {-1, Rectf(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        const Rectf rect = screen.GetRect(c.display);
        EXPECT_EQ(c.expected.x, rect.x) << c.display;
        EXPECT_EQ(c.expected.y, rect.y) << c.display;
        EXPECT_EQ(c.expected.width, rect.width) << c.display;
        EXPECT_EQ(c.expected.height, rect.height) << c.display;
    }
    g_ViewInfo = saved;
}
} // namespace display_device_cache_tests
