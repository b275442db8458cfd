/*
 * Provides a script component that draws a button, a boxed layout panel with a block in it and a
 * vertical line through the middle of the screen. Registration passes PopulateFixture to the
 * runtime as a callback, which describes the class and binds OnGUI by name. The block and the line
 * share one white texture, made on first use, and clicks log the number of repaints counted so
 * far.
 */
#include "Scripts/Engine/IMGUI/IMGUIFixtureScripts.h"

#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/IMGUI/GUILayout.h"
#include "Scripts/Engine/IMGUI/GUILayoutEntries.h"
#include "Scripts/Engine/IMGUI/IMGUIClasses.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <cmath>
#include <cstdio>

const char* const kIMGUIFixtureAssembly = "IMGUIFixture.dll";

namespace imgui_fixture_scripts
{
namespace oe = OrreryEngine;

oe::Texture2D* LineTexture()
{
    if (GUIFixture::lineTexture == nullptr)
    {
        GUIFixture::lineTexture = oe::Texture2D::New(1, 1);
        GUIFixture::lineTexture->SetPixel(0, 0, oe::Color(1.0f, 1.0f, 1.0f, 1.0f));
        GUIFixture::lineTexture->Apply(true, false);
    }
    return GUIFixture::lineTexture;
}

// The parameter type accepts only arrays of exactly two floats, width first: {120, 80} becomes
// Width(120) and Height(80).
oe::GUILayoutOptions* Size(const float (&size)[2])
{
    auto* options = corvid::NewArray<oe::GUILayoutOption*>(2);
    options->Data()[0] = oe::GUILayout::Width(size[0]);
    options->Data()[1] = oe::GUILayout::Height(size[1]);
    return options;
}

// A line from a to b, `width` pixels wide, in the GUI's content colour: the GUI
// scaled about (a.x, a.y + 0.5) to the line's length and width, rotated about a
// to its angle (negative when the line rises), the texture drawn at a.
void DrawLine(oe::Vector2 a, oe::Vector2 b, float width)
{
    // Matrix and colour are saved before either is touched and put back at the end, so later
    // drawing is unaffected.
    const oe::Matrix4x4 matrix = oe::GUI::get_matrix();
    const oe::Color colour = oe::GUI::get_color();
    oe::Texture2D* texture = LineTexture();
    oe::GUI::set_color(oe::GUI::get_contentColor());
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Equal end points give length 0, and dx / length would then be 0 / 0, hence the fixed angle.
    float angle = length > 0.0f ? float(std::acos(double(dx / length)) * 180.0 / M_PI) : 0.0f;
    // acos yields only 0 to 180 degrees and cannot tell up from down. From (320, 480) to (320, 0)
    // it gives acos(0) = 90, and since y grows downwards the sign flips to -90.
    if (a.y > b.y)
        angle = -angle;
    // The tile spans a.y to a.y + 1, so scaling about its middle widens it evenly: width 3 covers
    // a.y - 1 to a.y + 2.
    oe::GUIUtility::ScaleAroundPivot(oe::Vector2(length, width), oe::Vector2(a.x, a.y + 0.5f));
    oe::GUIUtility::RotateAroundPivot(angle, a);
    oe::GUI::DrawTexture(oe::Rect(a.x, a.y, 1.0f, 1.0f), texture);
    oe::GUI::set_matrix(matrix);
    oe::GUI::set_color(colour);
}

void PopulateFixture(corvid::Image* image)
{
    CORVID_CLASS(image, GUIFixture, "IMGUIFixture", "GUIFixture")
        .Parent<oe::MonoBehaviour>()
        .Field("repaints", &GUIFixture::repaints, corvid::kFieldPrivate)
        .StaticField("lineTexture", &GUIFixture::lineTexture)
        .Method<&GUIFixture::OnGUI>("OnGUI")
        .Register();
}
} // namespace imgui_fixture_scripts

OrreryEngine::Texture2D* GUIFixture::lineTexture = nullptr;

void GUIFixture::OnGUI()
{
    namespace oe = OrreryEngine;
    using namespace imgui_fixture_scripts;
    // Without text, so the button's face is its tile alone.
    const oe::Rect button(kIMGUIFixtureButton[0], kIMGUIFixtureButton[1], kIMGUIFixtureButton[2],
                          kIMGUIFixtureButton[3]);
    if (oe::GUI::ButtonText(button, corvid::NewString("")))
    {
        // The longest possible line, with an 11-character int, takes 48 bytes including the
        // terminator.
        char line[64];
        std::snprintf(line, sizeof(line), "IMGUI fixture: click after %d repaints", int(repaints));
        oe::Debug::Log(corvid::NewString(line));
    }
    oe::GUILayout::BeginVerticalStyled(oe::GUIContent::get_none(), oe::GUI::get_skin()->get_box(),
                                       Size(kIMGUIFixturePanelSize));
    oe::GUIContent* block = oe::GUIContent::New();
    block->set_image(LineTexture());
    oe::GUI::DrawTexture(oe::GUILayoutUtility::GetRect(block, oe::GUIStyle::get_none(), Size(kIMGUIFixtureBlockSize)),
                         LineTexture());
    oe::GUILayout::EndVertical();
    // Integer halving below keeps x on a whole pixel: width 641 gives 320.
    const int32_t width = oe::Screen::get_width(), height = oe::Screen::get_height();
    DrawLine(oe::Vector2(float(width / 2), float(height)), oe::Vector2(float(width / 2), 0.0f), 1.0f);
    // OnGUI also runs for other events, so only repaints are counted.
    if (oe::Event::get_current()->get_type() == int32_t(oe::EventType::repaint))
        ++repaints;
}

bool RegisterIMGUIFixtureAssembly()
{
    // Stays false when adding fails, so a later call tries again; after a success the assembly is
    // not added twice.
    static bool s_Registered = false;
    if (!s_Registered)
        s_Registered = corvid::AddAssembly(kIMGUIFixtureAssembly, &imgui_fixture_scripts::PopulateFixture);
    return s_Registered;
}
