#pragma once
// The GUI fixture the player carries, assembly "IMGUIFixture.dll": a behaviour
// whose "OnGUI" draws a button in the built-in skin, a boxed layout panel with
// one white block and a one-pixel divider down the middle of the screen, drawn
// as the game's line utility draws lines (the GUI matrix scaled and rotated
// about pivots, one 1 x 1 texture). A click logs
//
//   IMGUI fixture: click after 12 repaints
//
// A Data folder names it only when asked (orrery-databuilder --imgui-fixture),
// so other scenes never see it. Register before the runtime starts:
//
//   RegisterEngineScriptAssemblies();
//   RegisterIMGUIFixtureAssembly();
//   corvid_init("CORVID Root Domain");
//
// Main thread only.
#include "Scripts/Engine/EngineClasses.h"

#include <cstdint>

namespace OrreryEngine
{
class Texture2D;
}

extern const char* const kIMGUIFixtureAssembly; // "IMGUIFixture.dll"

// The controls' rectangles and the panel's size, in GUI pixels (origin top left).
constexpr float kIMGUIFixtureButton[4] = {90.0f, 300.0f, 330.0f, 210.0f};
constexpr float kIMGUIFixturePanelSize[2] = {300.0f, 120.0f};
constexpr float kIMGUIFixtureBlockSize[2] = {200.0f, 40.0f};

class GUIFixture : public OrreryEngine::MonoBehaviour
{
public:
    static OrreryEngine::Texture2D* lineTexture;

    int32_t repaints = 0;

    void OnGUI();
};

// False when the runtime refused it (logged); a second call keeps the first.
bool RegisterIMGUIFixtureAssembly();
