/*
 * Fills in data builder options for a player with one scene: a flat clear colour, no lit objects,
 * and one object whose behaviour uses the one script registered here.
 */
#include "Tools/DataBuilder/IMGUIFixture.h"

DataBuilderOptions IMGUIFixtureDataOptions()
{
    // Names of the script the player registers (Scripts/Engine/IMGUI/IMGUIFixtureScripts.h).
    const core::string assembly("IMGUIFixture.dll");
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/level0.orrery")};
    options.litScene = false;
    options.cameraClearFlags = 2;
    const ColorRGBA32 background = kIMGUIFixtureBackground;
    const uint8_t channels[4] = {background.r, background.g, background.b, background.a};
    // Bytes become fractions of 255, so 51, 102, 204, 255 gives 0.2, 0.4, 0.8, 1.0.
    for (int i = 0; i < 4; ++i)
        options.cameraBackground[i] = float(channels[i]) / 255.0f;
    options.assemblies.push_back(assembly);
    options.scripts.push_back({core::string("GUIFixture"), core::string("IMGUIFixture"), assembly, 0});
    DataBuilderGameObject panel;
    panel.name = "Panel";
    panel.behaviours.push_back({0, true});
    options.sceneObjects = {{panel}};
    return options;
}
