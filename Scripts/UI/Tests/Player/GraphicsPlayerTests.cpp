// The player on the data builder's graphics fixture, on the virtual clock and
// writing its frames: the text's glyphs lie inside its rectangle; the masked
// child shows only inside the mask's rectangle; the layout group's three images
// stand where its rule puts them; the filled image, set to a quarter by a script
// in Start, colours its left quarter only; and two runs write the same frames.
// Once warm, frames that move the fill amount allocate no more on the managed
// heap than frames that leave it alone, and keep no more in any allocator. The
// player runs in death-test children.
#include <gtest/gtest.h>

#include "Classes/Tests/TestPlayer.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Bindings/Camera/RenderingBindings.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/IMGUI/IMGUIBindings.h"
#include "Runtime/Scripting/Bindings/Input/InputBindings.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bindings/Services/ServiceBindings.h"
#include "Runtime/Scripting/Bindings/Texture/TextureBindings.h"
#include "Runtime/Scripting/Bindings/Transform/TransformBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/Tests/Player/PlayerFrames.h"
#include "Scripts/UI/UIAssembly.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/UIControlsFixture.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Heap.h"
#include "corvid/corvid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace graphics_player_tests
{
namespace oe = OrreryEngine;
using ui_player_frames::Frame;
const char* const kFolderVariable = "ORRERY_GRAPHICS_PLAYER_TEST_FOLDER";
const char* const kAssembly = "GraphicsPlayerTests.dll";
const char* const kNameSpace = "GraphicsPlayerTests";
// The screen's pixels, which the overlay canvas covers one to one.
const int kWidth = 1125, kHeight = 2436;
const float kFill = 0.25f;

// What the allocators hold: live blocks, bytes and peak bytes of each, read
// into storage reserved before the run so that reading them allocates nothing.
const size_t kCounterCapacity = 3 * 256;
void ReadAllocatorCounters(std::vector<size_t>& counters, std::vector<const char*>& names)
{
    counters.clear();
    names.clear();
    MemoryManager& manager = GetMemoryManager();
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        if (BaseAllocator* allocator = manager.GetAllocatorAt(i))
            for (const size_t counter : {size_t(allocator->GetNumberOfAllocations()),
                                         allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize()})
                if (counters.size() < counters.capacity())
                {
                    counters.push_back(counter);
                    if (names.size() < names.capacity())
                        names.push_back(allocator->GetName());
                }
}

// Updates before counting; then a stretch that leaves the fill alone, one that
// moves it every update (warming what a moving fill first needs) and one more
// that moves it, when the listener is asked to.
const int kWarmUpdates = 30, kCountedUpdates = 100, kLevelUpdates = 20;
enum Stretch
{
    kStill,
    kMovingWarm,
    kMoving,
    kStretches
};

struct Seen
{
    bool started = false, filledFound = false;
    bool moveFill = false;
    int updates = 0;
    bool managedDropped = false; // a collection ran while counting
    size_t managedLast = 0;
    // The managed bytes at the start of each stretch and at the end.
    size_t managed[kStretches + 1] = {};
    // The allocator counters read at each of the last updates of the two moving
    // stretches, and for each the lowest live blocks and bytes and the highest
    // peak. Blocks that worker threads hold for a moment make one reading
    // differ from the next; what frames keep raises the lowest.
    std::vector<size_t> counters;
    std::vector<const char*> counterNames; // the allocator each counter belongs to
    std::vector<size_t> levels[2];
    size_t countersRead[2] = {};
};
Seen& Listened()
{
    static Seen s_Seen;
    return s_Seen;
}

oe::UI::Image* ImageAt(const char* path)
{
    Transform* transform = FindActiveTransformWithPath(path);
    if (transform == nullptr)
        return nullptr;
    GameObject& go = transform->GetGameObject();
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i)))
            if (behaviour->GetScriptClassName() == "Image" && behaviour->IsInstanceAlive())
                return reinterpret_cast<oe::UI::Image*>(behaviour->GetInstance());
    return nullptr;
}

class GraphicsListener : public oe::MonoBehaviour
{
public:
    void Start()
    {
        Listened().started = true;
        oe::UI::Image* filled = ImageAt("Canvas/Filled");
        Listened().filledFound = filled != nullptr;
        if (filled != nullptr)
            filled->set_fillAmount(kFill);
    }
    void Update()
    {
        Seen& seen = Listened();
        const int update = seen.updates - kWarmUpdates;
        if (!seen.moveFill || update > kStretches * kCountedUpdates)
            return;
        // The GPU finishes the frames drawn so far. The device's buffer pool
        // takes a buffer back only once the frame that drew it is done, so how
        // far the driver's threads lag decides how many buffers are free at
        // once and thus the pool's bookkeeping: under load it grew by a block
        // or two between the stretches. The load is the machine's, not the
        // frames'.
        GetGfxDevice().FinishRendering();
        ++seen.updates;
        if (update >= kMovingWarm * kCountedUpdates && update < kStretches * kCountedUpdates)
            if (oe::UI::Image* filled = ImageAt("Canvas/Filled"))
                filled->set_fillAmount(float(update % 10) / 10.0f);
        if (update < 0)
            return;
        const size_t managed = corvid::heap::BytesSinceCollection();
        seen.managedDropped = seen.managedDropped || (update > 0 && managed < seen.managedLast);
        seen.managedLast = managed;
        if (update % kCountedUpdates == 0)
            seen.managed[update / kCountedUpdates] = managed;
        const bool warmEnd = update >= kMoving * kCountedUpdates - kLevelUpdates && update < kMoving * kCountedUpdates;
        if (warmEnd || update >= kStretches * kCountedUpdates - kLevelUpdates)
        {
            ReadAllocatorCounters(seen.counters, seen.counterNames);
            const int stretch = warmEnd ? 0 : 1;
            std::vector<size_t>& levels = seen.levels[stretch];
            const bool first = seen.countersRead[stretch] == 0;
            for (size_t i = 0; i < seen.counters.size(); ++i)
                levels[i] = first        ? seen.counters[i]
                            : i % 3 == 2 ? std::max(levels[i], seen.counters[i])
                                         : std::min(levels[i], seen.counters[i]);
            seen.countersRead[stretch] = seen.counters.size();
        }
    }
};

void PopulateScripts(corvid::Image* image)
{
    CORVID_CLASS(image, GraphicsListener, kNameSpace, "GraphicsListener")
        .Parent<oe::MonoBehaviour>()
        .Method<&GraphicsListener::Start>("Start")
        .Method<&GraphicsListener::Update>("Update")
        .Register();
}

void RegisterScripts()
{
    corvid::AddAssembly(kAssembly, &PopulateScripts);
}

DataBuilderOptions GraphicsOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    options.assemblies.push_back(core::string(kAssembly));
    options.scripts.push_back({core::string("GraphicsListener"), core::string(kNameSpace), core::string(kAssembly), 0});
    options.litScene = false;
    options.audio = false;
    options.cameraClearFlags = 2;
    for (int c = 0; c < 3; ++c)
        options.cameraBackground[c] = 0.0f;
    options.cameraBackground[3] = 1.0f;
    options.uiGraphics = true;
    options.uiGraphicsListener = 0;
    return options;
}

[[noreturn]] void BuildGraphicsDataAndExit(const std::string& dataFolder)
{
    bool ok = InitializeEngineNoGraphics();
    if (ok && GetFileSystem() == nullptr)
        ok = FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)());
    ok = ok && RegisterEngineScriptAssemblies() && RegisterUIScriptAssembly();
    if (ok)
        RegisterScripts();
    const char* arguments[1] = {""};
    ok = ok && InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments);
    if (ok)
    {
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, Object::Produce<DelayedCallManager>());
        // What the factory's images and text call while they are made.
        RegisterCoreBindings();
        RegisterTransformBindings();
        RegisterTextureBindings();
        RegisterRenderingBindings();
        RegisterValueTypeBindings();
        RegisterInputBindings();
        RegisterIMGUIBindings();
        RegisterServiceBindings(); // the text's built-in font
    }
    ok = ok && BuildPlayerDataFolder(core::string(dataFolder.c_str()), GraphicsOptions());
    std::fflush(stdout);
    _exit(ok ? 0 : 3);
}

// A rectangle of frame pixels, right and bottom excluded.
struct Box
{
    int left, top, right, bottom;
    Box Grown(int by) const { return {left - by, top - by, right + by, bottom + by}; }
    bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
// The frame's box of a canvas rectangle given by its centre offset and size.
Box BoxOf(float centreX, float centreY, float width, float height)
{
    const float left = kWidth * 0.5f + centreX - width * 0.5f, top = kHeight * 0.5f - centreY - height * 0.5f;
    return {int(std::lround(left)), int(std::lround(top)), int(std::lround(left + width)),
            int(std::lround(top + height))};
}
Box BoxOf(UIGraphicsFixtureElement element)
{
    return BoxOf(kUIGraphicsCentres[element][0], kUIGraphicsCentres[element][1], kUIGraphicsSizes[element][0],
                 kUIGraphicsSizes[element][1]);
}

bool Near(const uint8_t* pixel, const float (&rgb)[3])
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(pixel[c]) - int(std::lround(rgb[c] * 255.0f))) > 3)
            return false;
    return true;
}
const float kBackground[3] = {0.0f, 0.0f, 0.0f};

// The pixels of `area` that are not `rgb`, away from its edges by a pixel of
// margin, skipping those `except` holds; with a description of the first.
int Mismatches(const Frame& frame, const Box& area, const float (&rgb)[3], std::string& first,
               const Box* except = nullptr)
{
    int count = 0;
    const Box inner = area.Grown(-1);
    for (int y = inner.top; y < inner.bottom; ++y)
        for (int x = inner.left; x < inner.right; ++x)
        {
            if (except != nullptr && except->Grown(1).Holds(x, y))
                continue;
            const uint8_t* pixel = frame.At(x, y);
            if (pixel != nullptr && Near(pixel, rgb))
                continue;
            if (count++ == 0 && pixel != nullptr)
                first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(pixel[0]) + " " +
                        std::to_string(pixel[1]) + " " + std::to_string(pixel[2]);
        }
    return count;
}

class GraphicsPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-graphics-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
        EXPECT_EXIT(BuildGraphicsDataAndExit(m_Folder->Path() + "/app/Data"), testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    std::string FramesFolder(int run) const { return m_Folder->Path() + "/frames-" + std::to_string(run); }

    [[noreturn]] void RunPlayerChild(int run)
    {
        std::filesystem::create_directories(FramesFolder(run));
        const std::vector<std::string> switches{"-applicationDir", m_Folder->Path() + "/app",
                                                "-dataRoot",       m_Folder->Path() + "/root-" + std::to_string(run),
                                                "-virtualClock",   "-write-frames",
                                                FramesFolder(run)};
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                    EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        UIControlInput::postScript("wait 0.1\nterminate\n");
        const int status = test_player::Run(switches, &RegisterScripts);
        testing_support::ChildChecks checks;
        checks.Expect(status == 0, "the player exits with 0");
        checks.Expect(Listened().started && Listened().filledFound, "the listener starts and finds the filled image");
        checks.Exit();
    }

    // Without frames, until the control script ends the run after the counted frames.
    [[noreturn]] void RunAllocationChild(bool checkAllocators)
    {
        const std::vector<std::string> switches{"-applicationDir", m_Folder->Path() + "/app", "-dataRoot",
                                                m_Folder->Path() + "/root-allocation", "-virtualClock"};
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                    EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        Listened().moveFill = true;
        Listened().counters.reserve(kCounterCapacity);
        Listened().counterNames.reserve(kCounterCapacity);
        for (std::vector<size_t>& levels : Listened().levels)
            levels.assign(kCounterCapacity, 0);
        UIControlInput::postScript("wait 12\nterminate\n");
        const int status = test_player::Run(switches, &RegisterScripts);
        testing_support::ChildChecks checks;
        const Seen& seen = Listened();
        checks.Expect(status == 0, "the player exits with 0");
        checks.Expect(seen.updates > kWarmUpdates + kStretches * kCountedUpdates,
                      "the listener saw every stretch: " + std::to_string(seen.updates) + " updates");
        const size_t still = seen.managed[kMovingWarm] - seen.managed[kStill];
        const size_t moving = seen.managed[kStretches] - seen.managed[kMoving];
        checks.Expect(!seen.managedDropped, "no collection ran while counting");
        checks.Expect(moving <= still,
                      "frames that move the fill allocate no more on the managed heap than still ones: " +
                          std::to_string(moving) + " bytes against " + std::to_string(still));
        if (checkAllocators)
        {
            checks.Expect(seen.countersRead[0] > 0 && seen.countersRead[0] == seen.countersRead[1],
                          "the allocators are counted");
            for (size_t i = 0; i < seen.countersRead[1]; ++i)
                checks.Expect(
                    seen.levels[1][i] <= seen.levels[0][i],
                    "allocator " + std::to_string(i / 3) + " (" +
                        (i < seen.counterNames.size() && seen.counterNames[i] ? seen.counterNames[i] : "?") + ")'s " +
                        (i % 3 == 0   ? "lowest live blocks"
                         : i % 3 == 1 ? "lowest bytes"
                                      : "peak bytes") +
                        " over the last updates of a warm moving fill, " + std::to_string(seen.levels[1][i]) +
                        ", are above the " + std::to_string(seen.levels[0][i]) + " of those a stretch before");
        }
        checks.Exit();
    }

    // The frames a run wrote, in order.
    std::vector<std::string> FrameFiles(int run) const
    {
        std::vector<std::string> files;
        for (size_t index = 0; std::filesystem::exists(ui_player_frames::FramePath(FramesFolder(run), index)); ++index)
            files.push_back(ui_player_frames::FramePath(FramesFolder(run), index));
        return files;
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

std::string Contents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(GraphicsPlayerTest, FramesShowTextMaskLayoutAndFillWhereTheyBelongAndRepeat)
{
    EXPECT_EXIT(RunPlayerChild(0), testing::ExitedWithCode(0), "");
    const std::vector<std::string> files = FrameFiles(0);
    ASSERT_GE(files.size(), 2u);
    const Frame frame = ui_player_frames::ReadFrame(files.back());
    ASSERT_EQ(uint32_t(kWidth), frame.width);
    ASSERT_EQ(uint32_t(kHeight), frame.height);
    std::string first;

    // The text: lit pixels inside its rectangle, none around it.
    const Box text = BoxOf(kUIGraphicsText);
    const Box around = text.Grown(50);
    int inside = 0;
    EXPECT_EQ(0, Mismatches(frame, around, kBackground, first, &text))
        << "a glyph outside the text's rectangle at " << first;
    for (int y = text.top; y < text.bottom; ++y)
        for (int x = text.left; x < text.right; ++x)
            inside += frame.At(x, y)[0] > 128 ? 1 : 0;
    EXPECT_GT(inside, 200) << "the text's glyphs are drawn";

    // The masked child: its colour inside the mask's rectangle, the background
    // over the rest of its own.
    const Box mask = BoxOf(kUIGraphicsMask);
    EXPECT_EQ(0, Mismatches(frame, mask, kUIGraphicsColours[kUIGraphicsMaskedChild], first))
        << "inside the mask at " << first;
    EXPECT_EQ(0, Mismatches(frame, BoxOf(kUIGraphicsMaskedChild).Grown(10), kBackground, first, &mask))
        << "the masked child outside the mask at " << first;

    // The group controls and expands its children: equal widths, spaced, the group's height.
    const Box group = BoxOf(kUIGraphicsGroup);
    const float cell =
        (kUIGraphicsSizes[kUIGraphicsGroup][0] - kUIGraphicsGroupSpacing * (kUIGraphicsGroupChildren - 1)) /
        kUIGraphicsGroupChildren;
    for (int c = 0; c < kUIGraphicsGroupChildren; ++c)
    {
        const int left = group.left + int(std::lround(c * (cell + kUIGraphicsGroupSpacing)));
        const Box box{left, group.top, left + int(std::lround(cell)), group.bottom};
        EXPECT_EQ(0, Mismatches(frame, box, kUIGraphicsGroupColours[c], first)) << "cell " << c << " at " << first;
        if (c + 1 < kUIGraphicsGroupChildren)
        {
            const Box gap{box.right, group.top, box.right + int(kUIGraphicsGroupSpacing), group.bottom};
            EXPECT_EQ(0, Mismatches(frame, gap, kBackground, first)) << "the gap after cell " << c << " at " << first;
        }
    }

    // The filled image: its left quarter only.
    const Box filled = BoxOf(kUIGraphicsFilled);
    const int split = filled.left + int(std::lround(kUIGraphicsSizes[kUIGraphicsFilled][0] * kFill));
    EXPECT_EQ(0, Mismatches(frame, {filled.left, filled.top, split, filled.bottom},
                            kUIGraphicsColours[kUIGraphicsFilled], first))
        << "the filled quarter at " << first;
    EXPECT_EQ(0, Mismatches(frame, {split, filled.top, filled.right, filled.bottom}, kBackground, first))
        << "past the filled quarter at " << first;

    // A second run writes the same frames.
    EXPECT_EXIT(RunPlayerChild(1), testing::ExitedWithCode(0), "");
    const std::vector<std::string> again = FrameFiles(1);
    ASSERT_EQ(files.size(), again.size());
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_TRUE(Contents(files[i]) == Contents(again[i])) << "frame " << i << " differs between runs";
}
TEST_F(GraphicsPlayerTest, MovingTheFillAllocatesNoMoreManagedMemoryThanStillFrames)
{
    EXPECT_EXIT(RunAllocationChild(false), testing::ExitedWithCode(0), "");
}

// Once a moving fill has run for a stretch (the driver's and the buffer pool's
// first needs met), the last updates of a second stretch of it find no
// allocator's lowest live blocks and bytes, nor its peak, above those of the
// last updates of the first.
TEST_F(GraphicsPlayerTest, MovingTheFillMovesNoAllocatorOnceWarm)
{
    EXPECT_EXIT(RunAllocationChild(true), testing::ExitedWithCode(0), "");
}
} // namespace graphics_player_tests
