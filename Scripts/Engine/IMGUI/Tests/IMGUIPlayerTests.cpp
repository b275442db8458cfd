// The player on the virtual clock, writing its frames, on the GUI fixture's
// Data (orrery-databuilder --imgui-fixture): the script the player carries
// draws a button in the built-in skin, a boxed layout panel and a one-pixel
// divider drawn as the game's line utility draws it. The touches README's run
// command plays reach the button as mouse events. The player runs in
// death-test children; the first checks its log and frames, the parent
// compares the frames of two runs.
#include <gtest/gtest.h>

#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Scripts/Engine/IMGUI/IMGUIFixtureScripts.h"
#include "Tools/DataBuilder/IMGUIFixture.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_IMGUI_FIXTURE_TOUCHES);

namespace imgui_player_tests
{
const char* const kFolderVariable = "ORRERY_IMGUI_PLAYER_TEST_FOLDER";
// GUI pixels, origin top left; the screen is 375 x 812 points at 3 pixels a point,
// and the touches press the button's centre (85, 135) in points.
const float kButtonX = kIMGUIFixtureButton[0], kButtonY = kIMGUIFixtureButton[1];
const float kButtonXMax = kButtonX + kIMGUIFixtureButton[2], kButtonYMax = kButtonY + kIMGUIFixtureButton[3];
const float kPanelWidth = kIMGUIFixturePanelSize[0], kPanelHeight = kIMGUIFixturePanelSize[1];
const std::array<int, 3> kBackground{kIMGUIFixtureBackground.r, kIMGUIFixtureBackground.g, kIMGUIFixtureBackground.b};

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
    std::string Log(const char* run) const { return m_Folder->Path() + "/" + run + ".log"; }

    // Runs the player over the fixture's Data with the touches, writing frames to `run`.
    int RunPlayer(const char* run)
    {
        mkdir(Frames(run).c_str(), 0755);
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES2) |
                                    EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        return test_player::Run({"-applicationDir", m_Folder->Path() + "/app", "-dataRoot",
                                 m_Folder->Path() + "/root-" + run, "-virtualClock", "-controlInput",
                                 ORRERY_IMGUI_FIXTURE_TOUCHES, "-logFile", Log(run), "-write-frames", Frames(run)});
    }

    [[noreturn]] void CheckRunChild()
    {
        const int status = RunPlayer("first");
        testing_support::ChildChecks checks;
        checks.Expect(status == 0, "the player exits with 0");
        // The repaint counts the fixture logged its clicks after.
        std::vector<int> clicks;
        {
            std::ifstream log(Log("first"));
            const std::string prefix = "IMGUI fixture: click after ";
            for (std::string line; std::getline(log, line);)
                if (const size_t at = line.find(prefix); at != std::string::npos)
                    clicks.push_back(std::atoi(line.c_str() + at + prefix.size()));
        }
        // Frames are written one per presented frame, in the order of the repaints: the
        // frames whose button shows its active tile.
        const std::array<int, 3> kButtonFill{88, 88, 88}, kButtonActive{64, 64, 64}, kWhite{255, 255, 255};
        const int fillX = int(kButtonX) + 12, fillY = int(kButtonY) + 12;
        std::vector<int> active;
        int frames = 0, other = -1;
        for (Image image; ReadPNG(FramePath(Frames("first"), frames), image); ++frames)
        {
            const std::array<int, 3> face = image.At(fillX, fillY);
            if (Near(face, kButtonActive))
                active.push_back(frames);
            else if (!Near(face, kButtonFill) && other < 0)
                other = frames;
        }
        checks.Expect(frames > 20 && other < 0,
                      "every frame shows the button's normal or active tile: " + std::to_string(frames) +
                          " frames, the first other one " + std::to_string(other));
        // One press ended on the button, one moved off it first: the active tile while a finger
        // is on it (twice), and one click, on the first release.
        const std::vector<std::array<int, 2>> held = Runs(active);
        checks.Expect(held.size() == 2 && held[0][1] - held[0][0] >= 4 && held[0][0] > 4,
                      "the button is active through each press: " + List(active));
        checks.Expect(clicks.size() == 1, "one click in all: " + List(clicks));
        if (held.size() != 2 || clicks.size() != 1)
            checks.Exit();
        checks.Expect(clicks[0] > held[0][1] && clicks[0] <= held[1][0],
                      "the click comes with the first release: " + List(clicks) + "active " + List(active));

        const int before = held[0][0] / 2, pressed = (held[0][0] + held[0][1]) / 2,
                  after = (held[0][1] + held[1][0]) / 2;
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
            checks.Expect(image.width == 1125 && image.height == 2436,
                          frame + "the frame is the screen's: " + std::to_string(image.width) + "x" +
                              std::to_string(image.height));
            checks.Expect(Near(image.At(fillX, fillY), look) && Near(image.At(int(kButtonXMax) - 12, fillY), look),
                          frame + "the button shows its " + (repaint == pressed ? "active" : "normal") + " tile, not " +
                              Text(image.At(fillX, fillY)));
            checks.Expect(Near(image.At(int(kButtonX) - 3, fillY), kBackground) &&
                              Near(image.At(fillX, int(kButtonYMax) + 3), kBackground),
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
    EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder->Path() + "/app/Data", IMGUIFixtureDataOptions()),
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
