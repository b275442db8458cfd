// The player on the data builder's controls fixture, on the virtual clock, driven
// by the control input's fingers and keyboard and writing its frames: a tap on
// the button logs its click line once and, while the finger is held, the frames
// tint the button's graphic the pressed grey; a finger dragged along the slider
// moves its value; a tap on the input field opens the keyboard, whose "Hello"
// and done end the edit with "Hello"; a tap on the dropdown opens its three
// items and a tap outside the list closes it. The scene is stored with type
// trees and the fixture's older field names, which the player reads into the
// current fields. The player runs in a death-test child.
#include <gtest/gtest.h>

#include "Classes/Tests/TestPlayer.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/TimeManager.h"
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
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/UI/Dropdown.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/PointerInputModules.h"
#include "Scripts/UI/Slider.h"
#include "Scripts/UI/Tests/Player/PlayerFrames.h"
#include "Scripts/UI/Toggle.h"
#include "Scripts/UI/UIAssembly.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/UIControlsFixture.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace controls_player_tests
{
namespace oe = OrreryEngine;
// Passed with the path template to InheritedTestFolder. The player runs in a child process that
// repeats SetUp, and that child has to reach the same folder in which the data was built.
const char* const kFolderVariable = "ORRERY_CONTROLS_PLAYER_TEST_FOLDER";
const char* const kAssembly = "ControlsPlayerTests.dll";
const char* const kNameSpace = "ControlsPlayerTests";
// The screen: 375 x 812 points at 3 pixels a point; the overlay canvas covers its pixels.
const float kScale = 3.0f;
const int kWidth = 1125, kHeight = 2436;

// What the listener heard, in order, and what it saw of the dropdown each frame.
struct Heard
{
    // Filled by the listener's Log, in call order. The checks search these lines for an exact
    // match and also print them in their failure messages.
    std::vector<std::string> lines;
    int clicks = 0;
    std::vector<float> sliderValues;
    // A maximum over all updates, because the list is closed again before the checks run and a
    // last-seen count would be lost.
    int mostItemsShown = 0;
    // One entry per update in which the button's image is found. CheckPressedTintInFrames matches
    // these by index against the written frames, so an update must not add more than one.
    std::vector<float> buttonGreys;
    bool listOpenAtEnd = false;
    // The defaults are the failing answers: the checks want the first toggle on, the second off
    // and the module forced. If Start never runs, these values fail the checks instead of passing
    // them by accident.
    bool firstToggleOnAtStart = false, secondToggleOnAtStart = true, moduleForcedActive = false;
    bool started = false;
};
// One record per process, shared by the listener that writes it and the checks that read it. That
// works because RunPlayerChild runs both the player and the checks in the same child; the parent
// test process never sees these values.
Heard& Listened()
{
    static Heard s_Heard;
    return s_Heard;
}

// Finds the first live script of the named class on the object at a path, or gives null when the
// object or the script is absent. The cast to T is unchecked: only className guards it, so T must
// be that class or a base of it, as with Graphic for "Image".
template <class T> T* ScriptAt(const char* path, const char* className)
{
    Transform* transform = FindActiveTransformWithPath(path);
    if (transform == nullptr)
        return nullptr;
    GameObject& go = transform->GetGameObject();
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i)))
            if (behaviour->GetScriptClassName() == className && behaviour->IsInstanceAlive())
                return reinterpret_cast<T*>(behaviour->GetInstance());
    return nullptr;
}

// Receives the controls' events and polls the scene, putting both into Listened(). Events go to
// lines, clicks and sliderValues; Start samples the deserialized state once and Update samples the
// tint and the dropdown's list, which the checks read after the player has ended.
class ControlsListener : public oe::MonoBehaviour
{
public:
    void Clicked()
    {
        Listened().clicks++;
        Log("Button clicked");
    }
    void SliderMoved(float value) { Listened().sliderValues.push_back(value); }
    // The field's events pass their text as an object.
    void EditEnded(corvid::Object* text)
    {
        // The cast is unchecked, so the event must pass a string. A null text is logged as an
        // empty one, giving "Edit ended: " with nothing after it.
        auto* typed = static_cast<corvid::String*>(text);
        Log("Edit ended: " + std::string(typed ? corvid::ToUTF8(typed).c_str() : ""));
    }
    void ToggleChanged(bool on) { Log(on ? "Toggle on" : "Toggle off"); }
    void Start()
    {
        Heard& heard = Listened();
        heard.started = true;
        auto* first = ScriptAt<oe::UI::Toggle>("Canvas/Toggle Group/Toggle On", "Toggle");
        auto* second = ScriptAt<oe::UI::Toggle>("Canvas/Toggle Group/Toggle Off", "Toggle");
        auto* module = ScriptAt<oe::EventSystems::StandaloneInputModule>("EventSystem", "StandaloneInputModule");
        // A control that is not found counts as a failure: a missing first toggle reads as off,
        // while a missing second toggle reads as on, the opposite of what the checks expect.
        heard.firstToggleOnAtStart = first != nullptr && first->get_isOn();
        heard.secondToggleOnAtStart = second == nullptr || second->get_isOn();
        heard.moduleForcedActive = module != nullptr && module->m_ForceModuleActive;
    }
    void Update()
    {
        // The tint the button's graphic is given, each frame (the pressed grey while the finger is held).
        if (auto* image = ScriptAt<oe::UI::Graphic>("Canvas/Button", "Image"))
            Listened().buttonGreys.push_back(image->get_canvasRenderer()->GetColor().r);
        auto* dropdown = ScriptAt<oe::UI::Dropdown>("Canvas/Dropdown", "Dropdown");
        // The list counts as open while the dropdown's list object converts to true; a missing
        // dropdown counts as closed.
        const bool open = dropdown != nullptr && oe::Object::op_Implicit(dropdown->m_ListObject);
        if (open && dropdown->m_ShownItems != nullptr)
            Listened().mostItemsShown = std::max(Listened().mostItemsShown, int(dropdown->m_ShownItems->Count()));
        // Overwritten on every update, so after the run it holds the state from the last one.
        Listened().listOpenAtEnd = open;
    }

private:
    static void Log(const std::string& line)
    {
        Listened().lines.push_back(line);
        std::printf("%s\n", line.c_str());
    }
};

// The class name and namespace registered here must match the script entry in ControlsOptions,
// which refers to the listener by the same strings.
void PopulateScripts(corvid::Image* image)
{
    CORVID_CLASS(image, ControlsListener, kNameSpace, "ControlsListener")
        .Parent<oe::MonoBehaviour>()
        .Method<&ControlsListener::Clicked>("Clicked")
        .Method<&ControlsListener::SliderMoved>("SliderMoved")
        .Method<&ControlsListener::EditEnded>("EditEnded")
        .Method<&ControlsListener::ToggleChanged>("ToggleChanged")
        .Method<&ControlsListener::Start>("Start")
        .Method<&ControlsListener::Update>("Update")
        .Register();
}

// Used by both children: the data builder calls it before starting the scripting runtime, and the
// player gets it through test_player::Run. Both therefore know the listener under the same
// assembly name.
void RegisterScripts()
{
    corvid::AddAssembly(kAssembly, &PopulateScripts);
}

DataBuilderOptions ControlsOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    options.assemblies.push_back(core::string(kAssembly));
    options.scripts.push_back({core::string("ControlsListener"), core::string(kNameSpace), core::string(kAssembly), 0});
    options.litScene = false;
    options.audio = false;
    options.cameraClearFlags = 2;
    // StoredUnderFormerKeys reads field names out of the stored trees. Without them it would find
    // none of the older names and the build child would exit with 4.
    options.sceneTypeTrees = true;
    options.uiControls = true;
    options.uiControlsListener = 0;
    return options;
}

// The scene's stored trees name the older fields, not the current ones.
bool StoredUnderFormerKeys(const std::string& level)
{
    // Reference-counted, so both the failure path and the normal path release it. The names are
    // copied into a set first and stay usable after the release.
    SerializedFile* file = ORRERY_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
    ResourceImageGroup images;
    if (file->InitializeRead(core::string(level.c_str()), images, 7168, false, 0, 0, -1) != 0)
    {
        file->Release();
        std::fprintf(stderr, "%s cannot be read\n", level.c_str());
        return false;
    }
    std::set<std::string> names;
    // Collects the names of each stored type's top-level fields into one set; nested fields are
    // not visited, and types without a tree are skipped. Since the types are merged, a current
    // name in any one of them fails the second loop.
    for (const SerializedType& type : file->GetTypes())
        if (type.m_OldType != nullptr)
            for (TypeTreeIterator field = type.m_OldType->Root().Children(); !field.IsNull(); field = field.Next())
                names.insert(field.Name().c_str());
    file->Release();
    bool ok = true;
    // Each older name must be present and each current name absent. Without this the player test
    // could pass on data that already uses the current fields and would prove nothing about
    // reading the older ones. All mismatches are printed before returning.
    for (const char* former : {"m_AllowActivationOnMobileDevice", "onClick", "m_IsActive", "ignoreReversedGraphics"})
        if (names.count(former) == 0)
        {
            std::fprintf(stderr, "no stored tree names %s\n", former);
            ok = false;
        }
    for (const char* current : {"m_ForceModuleActive", "m_OnClick", "m_IsOn", "m_IgnoreReversedGraphics"})
        if (names.count(current) != 0)
        {
            std::fprintf(stderr, "a stored tree names %s\n", current);
            ok = false;
        }
    return ok;
}

[[noreturn]] void BuildControlsDataAndExit(const std::string& dataFolder)
{
    // Each step runs only if the ones before it succeeded. The script assemblies are registered
    // before the runtime starts, and the bindings after it but before the fixture is built, since
    // making the controls calls into them.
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
        // What the factory's controls call while they are made.
        RegisterCoreBindings();
        RegisterTransformBindings();
        RegisterTextureBindings();
        RegisterRenderingBindings();
        RegisterValueTypeBindings();
        RegisterInputBindings();
        RegisterIMGUIBindings();
        RegisterServiceBindings(); // the texts' built-in font
    }
    ok = ok && BuildPlayerDataFolder(core::string(dataFolder.c_str()), ControlsOptions());
    const bool former = ok && StoredUnderFormerKeys(dataFolder + "/level0");
    // _exit does not flush stdio buffers, so pending output would be lost without this.
    std::fflush(stdout);
    // Exit code 3 means that setup or the data build failed, 4 that the data was built but its
    // stored field names are wrong, and 0 that both are good. SetUp accepts only 0.
    _exit(!ok ? 3 : former ? 0 : 4);
}

// A control's centre in window points (origin top left) and in frame pixels (top row 0).
struct Spot
{
    float x, y;
};
Spot PixelOf(UIControlsFixtureControl control, float dx = 0.0f)
{
    // The fixture's centres are measured from the middle of the screen with y upwards, while frame
    // rows count downwards, hence the minus. A centre of (0, 100) gives 562.5 across and 1218 -
    // 100 = 1118 down. dx is in pixels, not points.
    return {kWidth * 0.5f + kUIControlsCentres[control][0] + dx, kHeight * 0.5f - kUIControlsCentres[control][1]};
}
// Builds one line of the input script, newline included, so that the pieces can simply be joined.
// Pixels are divided by kScale because the script takes points: pixel (562.5, 1118) becomes
// "187.50 372.67". An "ended" line carries no position, so control and dx have no effect on it.
std::string Touch(const char* phase, int finger, UIControlsFixtureControl control, float dx = 0.0f)
{
    const Spot pixel = PixelOf(control, dx);
    char line[96];
    if (std::string(phase) == "ended")
        std::snprintf(line, sizeof(line), "touch ended %d\n", finger);
    else
        std::snprintf(line, sizeof(line), "touch %s %d %.2f %.2f\n", phase, finger, pixel.x / kScale, pixel.y / kScale);
    return line;
}

// The width and height a PNG file's header gives; 0 x 0 for a file that is no PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path)
{
    unsigned char header[24] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A file shorter than 24 bytes fails here, as does one that cannot be opened, and both give 0
    // x 0. The 24 bytes cover the signature, the first chunk's length and type, and the width and
    // height.
    const bool read = file != nullptr && std::fread(header, 1, sizeof(header), file) == sizeof(header);
    if (file != nullptr)
        std::fclose(file);
    if (!read || std::memcmp(header + 1, "PNG", 3) != 0 || std::memcmp(header + 12, "IHDR", 4) != 0)
        return {0, 0};
    // PNG stores its integers with the highest byte first. A width of 1125 is stored as 0, 0, 4,
    // 101, which gives 4 * 256 + 101.
    auto word = [&](int at)
    { return uint32_t(header[at]) << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]; };
    return {word(16), word(20)};
}

// The red, green and blue at spots of a written frame; empty where the frame cannot
// be read, -1 for a spot outside it.
struct Rgb
{
    int r = -1, g = -1, b = -1;
};
std::vector<Rgb> FramePixels(const std::string& path, const std::vector<Spot>& spots)
{
    const ui_player_frames::Frame frame = ui_player_frames::ReadFrame(path);
    if (frame.Empty())
        return {};
    // One entry per spot, in the order asked for, each starting at -1. Spots outside the frame
    // keep that value, so callers can index the result by spot.
    std::vector<Rgb> pixels(spots.size());
    for (size_t i = 0; i < spots.size(); ++i)
        if (const uint8_t* at = frame.At(int(spots[i].x), int(spots[i].y)))
            pixels[i] = {at[0], at[1], at[2]};
    return pixels;
}

class ControlsPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // In this style the child process starts the test program afresh and runs the test again
        // up to its own death-test statement, instead of continuing from a fork of the parent. The
        // engine thus starts in a new process for the build and again for the player.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-controls-XXXXXX"));
        // A fatal failure here leaves SetUp and keeps the test body from running without a folder.
        ASSERT_FALSE(m_Folder->Path().empty());
        EXPECT_EXIT(BuildControlsDataAndExit(m_Folder->Path() + "/app/Data"), testing::ExitedWithCode(0), "");
    }
    void TearDown() override { m_Folder.reset(); }

    std::string FramesFolder() const { return m_Folder->Path() + "/frames"; }

    [[noreturn]] void RunPlayerChild()
    {
        // Made before the player starts, because the frames are written into it.
        std::filesystem::create_directories(FramesFolder());
        const std::vector<std::string> switches{
            "-applicationDir", m_Folder->Path() + "/app", "-dataRoot",   m_Folder->Path() + "/root",
            "-virtualClock",   "-write-frames",           FramesFolder()};
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                    EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        // The whole input is composed up front, with a separate finger number for each gesture.
        // The button is held for 0.2 so that several updates can see the pressed tint, and the
        // waits after each gesture give the control time to react. They add up to 1.75 before the
        // final terminate.
        std::string script = "wait 0.1\n";
        script += Touch("began", 1, kUIControlsButton) + "wait 0.2\n" + Touch("ended", 1, kUIControlsButton);
        // The finger moves 60 pixels, which is 20 points, to the right of the slider's centre. The
        // release carries no position, so the last value comes from the drag.
        script += "wait 0.1\n" + Touch("began", 2, kUIControlsSlider) + "wait 0.05\n" +
                  Touch("moved", 2, kUIControlsSlider, 60.0f) + "wait 0.05\n" + Touch("ended", 2, kUIControlsSlider);
        script += "wait 0.05\n" + Touch("began", 3, kUIControlsInputField) + "wait 0.05\n" +
                  Touch("ended", 3, kUIControlsInputField);
        script += "wait 0.1\nkeyboard type Hello\nwait 0.05\nkeyboard done\nwait 0.1\n";
        script += Touch("began", 4, kUIControlsDropdown) + "wait 0.05\n" + Touch("ended", 4, kUIControlsDropdown);
        // The 0.3 before this tap leaves the opened list on screen long enough for Update to count
        // its items. The tap lands 400 pixels right of the scroll view's centre to miss the list.
        script += "wait 0.3\n" + Touch("began", 5, kUIControlsScrollView, 400.0f) + "wait 0.05\n" +
                  Touch("ended", 5, kUIControlsScrollView, 400.0f);
        script += "wait 0.5\nterminate\n";
        // Must come before Run, which returns only when the player has ended; the terminate line
        // is what ends it.
        UIControlInput::postScript(script.c_str());
        const int status = test_player::Run(switches, &RegisterScripts);

        testing_support::ChildChecks checks;
        const Heard& heard = Listened();
        checks.Expect(status == 0, "the player exits with 0");
        checks.Expect(heard.started, "the listener starts");
        checks.Expect(heard.firstToggleOnAtStart && !heard.secondToggleOnAtStart,
                      "the toggle stored under its former key starts on, the other off");
        checks.Expect(heard.moduleForcedActive, "the input module's former key is read into m_ForceModuleActive");
        std::string lines;
        for (const std::string& line : heard.lines)
            lines += line + "; ";
        checks.Expect(heard.clicks == 1, "one click line: " + lines);
        // With no slider event the value is -1, which falls outside the accepted range and fails
        // the check.
        const float lastValue = heard.sliderValues.empty() ? -1.0f : heard.sliderValues.back();
        checks.Expect(lastValue > 0.6f && lastValue <= 1.0f,
                      "the slider follows the finger to the right: " + std::to_string(lastValue));
        bool hello = false;
        for (const std::string& line : heard.lines)
            hello = hello || line == "Edit ended: Hello";
        checks.Expect(hello, "the keyboard's text ends the edit: " + lines);
        checks.Expect(heard.mostItemsShown == 3,
                      "the dropdown opens its three items: " + std::to_string(heard.mostItemsShown));
        checks.Expect(!heard.listOpenAtEnd, "a tap outside the list closes it");
        std::string greys;
        bool pressedGrey = false;
        for (float grey : heard.buttonGreys)
        {
            greys += std::to_string(grey).substr(0, 5) + " ";
            // The pressed grey is 200 / 255 = 0.78431374. The small tolerance separates it from
            // the greys passed through while the tint fades.
            pressedGrey = pressedGrey || std::fabs(grey - 0.78431374f) < 0.002f;
        }
        checks.Expect(!heard.buttonGreys.empty() && heard.buttonGreys.front() > 0.99f && pressedGrey &&
                          heard.buttonGreys.back() > 0.95f,
                      "the button is tinted white, then the pressed grey while held, then white again: " + greys);
        CheckPressedTintInFrames(checks);
        // Ends the child with the outcome of the checks, which the parent's EXPECT_EXIT compares
        // with 0. Nothing placed after it would run.
        checks.Exit();
    }

    // The frames show the button's graphic over the clear colour, darkened by the
    // pressed tint in the frames drawn while its graphic holds the pressed grey, and
    // as bright again at the end. The spot lies left of the label.
    void CheckPressedTintInFrames(testing_support::ChildChecks& checks)
    {
        const float pressed = 0.78431374f;
        const std::vector<float>& greys = Listened().buttonGreys;
        std::vector<Rgb> button, beside;
        // Reads frames from number 0 until one cannot be read, so a gap in the numbering ends the
        // sequence. The spot 60 pixels left of the centre lies on the button and the one at 120
        // lies beside it.
        for (size_t frame = 0;; ++frame)
        {
            const std::vector<Rgb> pixels =
                FramePixels(ui_player_frames::FramePath(FramesFolder(), frame),
                            {PixelOf(kUIControlsButton, -60.0f), PixelOf(kUIControlsButton, -120.0f)});
            if (pixels.empty())
                break;
            button.push_back(pixels[0]);
            beside.push_back(pixels[1]);
        }
        std::string seen;
        for (const Rgb& pixel : button)
            seen += std::to_string(pixel.r) + " ";
        checks.Expect(button.size() > 2, "frames were written and read: " + seen);
        // The code below uses front() and back(), which need at least one frame, and the lag
        // search needs a few frames to compare.
        if (button.size() <= 2)
            return;
        // Serves as the white reference: later frames are expected to show this colour multiplied
        // by the tint.
        const Rgb bright = button.front();
        // All three channels must agree within 2 levels, which absorbs rounding. With a bright
        // value of 255 and the pressed grey, 200 is expected and 198 to 202 pass.
        auto near = [](const Rgb& pixel, float r, float g, float b)
        { return std::fabs(pixel.r - r) <= 2.0f && std::fabs(pixel.g - g) <= 2.0f && std::fabs(pixel.b - b) <= 2.0f; };
        checks.Expect(bright.r >= 250 && bright.g >= 250 && bright.b >= 250 &&
                          !near(beside.front(), bright.r, bright.g, bright.b),
                      "the first frame shows the white button over the clear colour (" + std::to_string(bright.r) +
                          " beside " + std::to_string(beside.front().r) + ")");
        // The frames follow the tint the graphic is given, update for update, at one
        // fixed lag (a frame is written a little after the update that tinted it).
        std::string tints;
        for (float grey : greys)
            tints += std::to_string(grey).substr(0, 5) + " ";
        // Tries lags 0 to 3 and keeps the smallest that fits every compared frame. At lag 1, frame
        // 0 is held against tint 1, frame 1 against tint 2 and so on. While lag stays -1, no
        // candidate has fitted.
        int lag = -1, darkFrames = 0;
        for (size_t candidate = 0; candidate <= 3 && lag < 0; ++candidate)
        {
            // At least three tints must remain after the shift; otherwise a large lag could fit by
            // comparing next to nothing.
            bool follows = greys.size() > candidate + 2;
            int dark = 0;
            for (size_t frame = 0; follows && frame < button.size() && frame + candidate < greys.size(); ++frame)
            {
                const float grey = greys[frame + candidate];
                follows = near(button[frame], bright.r * grey, bright.g * grey, bright.b * grey);
                // Counts the compared frames whose tint is the pressed grey. The count is kept
                // only if the whole candidate fits, and it must be above 0, so a run that stayed
                // white throughout does not pass.
                dark += std::fabs(grey - pressed) < 0.002f ? 1 : 0;
            }
            if (follows)
                lag = int(candidate), darkFrames = dark;
        }
        checks.Expect(lag >= 0 && darkFrames > 0,
                      "the frames show the button darkened by the pressed tint while the finger is held (" +
                          std::to_string(darkFrames) + " frames at lag " + std::to_string(lag) + "): pixels " + seen +
                          "; tints " + tints);
        checks.Expect(near(button.back(), bright.r, bright.g, bright.b),
                      "the last frame shows the button as bright as the first: " + seen);
    }

    // Has to outlive both children: the first builds the data in it, the second writes its frames
    // there, and the test body then reads the first frame.
    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(ControlsPlayerTest, TouchesAndTheKeyboardDriveTheFixturesControls)
{
    // Runs the player and its checks in the child. The parent learns only the exit code, then
    // reads the first frame's size from the shared folder.
    EXPECT_EXIT(RunPlayerChild(), testing::ExitedWithCode(0), "");

    // The frames were written at the screen's size.
    EXPECT_EQ(std::make_pair(uint32_t(kWidth), uint32_t(kHeight)), PngSize(FramesFolder() + "/frame-00000.png"));
}
} // namespace controls_player_tests
