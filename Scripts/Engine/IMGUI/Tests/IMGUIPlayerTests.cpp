// The player on the virtual clock, writing its frames, with a scene whose
// script draws from "OnGUI": a button in the built-in skin, a boxed layout
// panel and a one-pixel divider drawn as the game's line utility draws it
// (the GUI matrix scaled and rotated about pivots, one 1 x 1 texture). Fingers
// on the control input reach the button as mouse events. The player runs in
// death-test children; the first checks what its script saw and the frames,
// the parent compares the frames of two runs.
#include <gtest/gtest.h>

#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/IMGUI/GUILayout.h"
#include "Scripts/Engine/IMGUI/GUILayoutEntries.h"
#include "Scripts/Engine/IMGUI/IMGUIClasses.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <png.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace imgui_player_tests
{
namespace oe = OrreryEngine;
const char* const kFolderVariable = "ORRERY_IMGUI_PLAYER_TEST_FOLDER";
const char* const kAssembly = "IMGUIPlayerTests.dll";
const char* const kNameSpace = "IMGUIPlayerTests";

// GUI pixels, origin top left; the screen is 375 x 812 points at 3 pixels a point.
const oe::Rect kButton(90.0f, 300.0f, 330.0f, 210.0f);
// The button's centre in points, and a point well right of it.
const char* const kTouches = "wait 0.3\n"
                             "touch began 1 85 135\nwait 0.3\ntouch ended 1\nwait 0.3\n"
                             "touch began 2 85 135\nwait 0.2\ntouch moved 2 250 135\nwait 0.2\ntouch ended 2\n"
                             "wait 0.3\nterminate\n";

// What the fixture saw, by repaint (script objects hold only registered fields).
struct Seen
{
    int repaints = 0;
    std::vector<int> held;   // repaints in which a control was hot
    std::vector<int> clicks; // the repaint count when the button clicked
    int width = 0, height = 0;
};
Seen& Fixture()
{
    static Seen s_Seen;
    return s_Seen;
}
// Static storage, which the collector scans.
oe::Texture2D* g_LineTexture = nullptr;
constexpr float kPanelWidth = 300.0f, kPanelHeight = 120.0f;

// The line's 1 x 1 white texture, made on first use.
oe::Texture2D* Line()
{
    if (g_LineTexture == nullptr)
    {
        g_LineTexture = oe::Texture2D::New(1, 1);
        g_LineTexture->SetPixel(0, 0, oe::Color(1.0f, 1.0f, 1.0f, 1.0f));
        g_LineTexture->Apply(true, false);
    }
    return g_LineTexture;
}

oe::GUILayoutOptions* Options(float width, float height)
{
    auto* options = corvid::NewArray<oe::GUILayoutOption*>(2);
    options->Data()[0] = oe::GUILayout::Width(width);
    options->Data()[1] = oe::GUILayout::Height(height);
    return options;
}

// A line from a to b, `width` pixels wide, in the GUI's content colour: the
// GUI scaled about (a.x, a.y + 0.5) to the line's length and width, rotated
// about a to its angle, and a 1 x 1 texture drawn at a.
void DrawLine(oe::Vector2 a, oe::Vector2 b, float width)
{
    const oe::Matrix4x4 matrix = oe::GUI::get_matrix();
    const oe::Color colour = oe::GUI::get_color();
    oe::Texture2D* texture = Line();
    oe::GUI::set_color(oe::GUI::get_contentColor());
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    float angle = length > 0.0f ? float(std::acos(double(dx / length)) * 180.0 / M_PI) : 0.0f;
    if (a.y > b.y)
        angle = -angle;
    oe::GUIUtility::ScaleAroundPivot(oe::Vector2(length, width), oe::Vector2(a.x, a.y + 0.5f));
    oe::GUIUtility::RotateAroundPivot(angle, a);
    oe::GUI::DrawTexture(oe::Rect(a.x, a.y, 1.0f, 1.0f), texture);
    oe::GUI::set_matrix(matrix);
    oe::GUI::set_color(colour);
}

class GUIFixture : public oe::MonoBehaviour
{
public:
    void OnGUI()
    {
        Seen& seen = Fixture();
        const bool repaint = oe::Event::get_current()->get_type() == int32_t(oe::EventType::repaint);
        // Without text: the data builder writes no built-in font yet.
        if (oe::GUI::ButtonText(kButton, corvid::NewString("")))
            seen.clicks.push_back(seen.repaints);
        // The panel: a boxed column of fixed size holding one white block, both placed by the layout.
        oe::GUILayout::BeginVerticalStyled(oe::GUIContent::get_none(), oe::GUI::get_skin()->get_box(),
                                           Options(kPanelWidth, kPanelHeight));
        oe::GUIContent* block = oe::GUIContent::New();
        block->set_image(Line());
        oe::GUI::DrawTexture(oe::GUILayoutUtility::GetRect(block, oe::GUIStyle::get_none(), Options(200.0f, 40.0f)),
                             Line());
        oe::GUILayout::EndVertical();
        const int32_t width = oe::Screen::get_width(), height = oe::Screen::get_height();
        DrawLine(oe::Vector2(float(width / 2), float(height)), oe::Vector2(float(width / 2), 0.0f), 1.0f);
        if (!repaint)
            return;
        if (oe::GUIUtility::get_hotControl() != 0)
            seen.held.push_back(seen.repaints);
        ++seen.repaints;
        seen.width = width;
        seen.height = height;
    }
};

void PopulateScripts(corvid::Image* image)
{
    CORVID_CLASS(image, GUIFixture, kNameSpace, "GUIFixture")
        .Parent<oe::MonoBehaviour>()
        .Method<&GUIFixture::OnGUI>("OnGUI")
        .Register();
}

void RegisterScripts()
{
    corvid::AddAssembly(kAssembly, &PopulateScripts);
}

// Scene 0 without the lit scene: the camera clears to a solid colour, and one
// object carries the fixture.
const std::array<int, 3> kBackground{51, 102, 204};
DataBuilderOptions FixtureOptions()
{
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    options.litScene = false;
    options.cameraClearFlags = 2;
    for (int i = 0; i < 3; ++i)
        options.cameraBackground[i] = float(kBackground[size_t(i)]) / 255.0f;
    options.assemblies.push_back(core::string(kAssembly));
    options.scripts.push_back({core::string("GUIFixture"), core::string(kNameSpace), core::string(kAssembly), 0});
    DataBuilderGameObject panel;
    panel.name = "Panel";
    panel.behaviours.push_back({0, true});
    options.sceneObjects = {{panel}};
    return options;
}

struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // top row first

    std::array<int, 3> At(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

bool ReadPNG(const std::string& path, Image& out)
{
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGBA;
    out.width = int(png.width);
    out.height = int(png.height);
    out.rgba.resize(PNG_IMAGE_SIZE(png));
    const bool ok = png_image_finish_read(&png, nullptr, out.rgba.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

std::string FramePath(const std::string& folder, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%05d.png", index);
    return folder + name;
}

bool Near(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 2)
            return false;
    return true;
}

std::string Text(const std::array<int, 3>& c)
{
    return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
}

std::string List(const std::vector<int>& values)
{
    std::string text;
    for (int value : values)
        text += std::to_string(value) + " ";
    return text;
}

// The runs of consecutive values, as (first, last).
std::vector<std::array<int, 2>> Runs(const std::vector<int>& values)
{
    std::vector<std::array<int, 2>> runs;
    for (int value : values)
    {
        if (!runs.empty() && runs.back()[1] + 1 == value)
            runs.back()[1] = value;
        else
            runs.push_back({value, value});
    }
    return runs;
}

class IMGUIPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        m_Folder.reset(new testing_support::InheritedTestFolder(kFolderVariable, "/tmp/orrery-imgui-player-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
    }
    void TearDown() override { m_Folder.reset(); }

    std::string Frames(const char* run) const { return m_Folder->Path() + "/" + run; }

    // Runs the player over the fixture with the touches, writing frames to `run`.
    int RunPlayer(const char* run)
    {
        mkdir(Frames(run).c_str(), 0755);
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                    EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        UIControlInput::postScript(kTouches);
        return test_player::Run({"-applicationDir", m_Folder->Path() + "/app", "-dataRoot",
                                 m_Folder->Path() + "/root-" + run, "-virtualClock", "-write-frames", Frames(run)},
                                &RegisterScripts);
    }

    [[noreturn]] void CheckRunChild()
    {
        const int status = RunPlayer("first");
        const Seen& seen = Fixture();
        testing_support::ChildChecks checks;
        checks.Expect(status == 0, "the player exits with 0");
        // One press ended on the button, one moved off it first: two held stretches, one click between them.
        const std::vector<std::array<int, 2>> held = Runs(seen.held);
        checks.Expect(held.size() == 2 && held[0][1] - held[0][0] >= 4 && held[0][0] > 4,
                      "the button is held through each press: " + List(seen.held));
        checks.Expect(seen.clicks.size() == 1, "one click in all: " + List(seen.clicks));
        if (held.size() != 2 || seen.clicks.size() != 1)
            checks.Exit();
        checks.Expect(seen.clicks[0] > held[0][1] && seen.clicks[0] <= held[1][0],
                      "the click comes with the first release: " + List(seen.clicks) + "held " + List(seen.held));
        checks.Expect(seen.width == 1125 && seen.height == 2436,
                      "the GUI spans the screen: " + std::to_string(seen.width) + "x" + std::to_string(seen.height));

        // Frames are written one per presented frame, in the order of the repaints.
        const int before = held[0][0] / 2, pressed = (held[0][0] + held[0][1]) / 2,
                  after = (held[0][1] + held[1][0]) / 2;
        const std::array<int, 3> kButtonFill{88, 88, 88}, kButtonActive{64, 64, 64}, kWhite{255, 255, 255};
        const int fillX = int(kButton.x) + 12, fillY = int(kButton.y) + 12;
        const std::pair<int, std::array<int, 3>> looks[] = {
            {before, kButtonFill}, {pressed, kButtonActive}, {after, kButtonFill}};
        for (const auto& [repaint, look] : looks)
        {
            Image image;
            if (!ReadPNG(FramePath(Frames("first"), repaint), image))
            {
                checks.Expect(false, "frame " + std::to_string(repaint) + " was written");
                continue;
            }
            const std::string frame = "frame " + std::to_string(repaint) + ": ";
            checks.Expect(Near(image.At(fillX, fillY), look) &&
                              Near(image.At(int(kButton.get_xMax()) - 12, fillY), look),
                          frame + "the button shows its " + (repaint == pressed ? "active" : "normal") + " tile, not " +
                              Text(image.At(fillX, fillY)));
            checks.Expect(Near(image.At(int(kButton.x) - 3, fillY), kBackground) &&
                              Near(image.At(fillX, int(kButton.get_yMax()) + 3), kBackground),
                          frame + "the background around the button stays clear");
            // The divider: column W/2 from top to bottom, its neighbours three pixels off untouched by it.
            int line = 0, beside = 0;
            for (int y = 0; y < image.height; ++y)
            {
                line += Near(image.At(image.width / 2, y), kWhite) ? 1 : 0;
                beside +=
                    Near(image.At(image.width / 2 - 3, y), kWhite) || Near(image.At(image.width / 2 + 3, y), kWhite);
            }
            checks.Expect(line == image.height && beside == 0,
                          frame + "the divider fills column W/2 (" + std::to_string(line) + " of " +
                              std::to_string(image.height) + " rows) and no column 3 beside it (" +
                              std::to_string(beside) + ")");
            // The panel: its box from the layout's margin on, the white block inside its padding.
            const std::array<int, 3> box = image.At(int(kPanelWidth) - 20, int(kPanelHeight) - 20);
            checks.Expect(!Near(box, kBackground) && box[2] < 120, frame + "the panel's box is drawn: " + Text(box));
            checks.Expect(Near(image.At(100, 30), kWhite),
                          frame + "the panel's block is drawn: " + Text(image.At(100, 30)));
            checks.Expect(Near(image.At(int(kPanelWidth) + 20, 60), kBackground),
                          frame + "the panel ends at its width: " + Text(image.At(int(kPanelWidth) + 20, 60)));
        }
        checks.Exit();
    }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(IMGUIPlayerTest, AButtonPanelAndDividerDrawInTheSkinAndATapClicksOnce)
{
    EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder->Path() + "/app/Data", FixtureOptions()),
                testing::ExitedWithCode(0), "");
    EXPECT_EXIT(CheckRunChild(), testing::ExitedWithCode(0), "");
    // The same run again writes the same frames.
    EXPECT_EXIT(
        {
            const int status = RunPlayer("second");
            std::fflush(stdout);
            _exit(status);
        },
        testing::ExitedWithCode(0), "");
    int compared = 0;
    for (int index = 0;; ++index)
    {
        std::ifstream first(FramePath(Frames("first"), index), std::ios::binary);
        std::ifstream second(FramePath(Frames("second"), index), std::ios::binary);
        if (!first && !second)
            break;
        ASSERT_TRUE(first && second) << "frame " << index << " was written by one run only";
        const std::string a((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
        const std::string b((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(a == b) << "frame " << index << " differs between the runs";
        ++compared;
    }
    EXPECT_GT(compared, 20);
}
} // namespace imgui_player_tests
