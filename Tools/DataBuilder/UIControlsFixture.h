#pragma once
// The controls fixture of scene 0 (DataBuilderOptions::uiControls): an overlay
// canvas with a graphic raycaster holding the standard controls as the UI's
// default-controls factory makes them, an event system with the standalone
// input module, and a listener behaviour that the controls' persistent events call.
//
// The controls stand at fixed places of the canvas, given as offsets of their
// centres from the canvas's centre in canvas pixels (kUIControlsCentres). The
// button's click calls the listener's "Clicked", the slider's value
// "SliderMoved(float)", the input field's end of editing "EditEnded(string)",
// the first toggle's value "ToggleChanged(bool)". The first toggle starts on.
//
// Records are written as an older version of the UI classes stored them where
// the scene has type trees: "m_ForceModuleActive" under
// "m_AllowActivationOnMobileDevice", "m_OnClick" under "onClick", "m_IsOn" under
// "m_IsActive", "m_IgnoreReversedGraphics" under "ignoreReversedGraphics".
//
// Needs the managed runtime with the UI assembly registered (the controls are
// made by running the factory); false (logged) without it.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

class GameObject;
class MonoScript;
class Object;
class SerializedFileWriter;

enum UIControlsFixtureControl
{
    kUIControlsButton,
    kUIControlsToggleOn,
    kUIControlsToggleOff,
    kUIControlsSlider,
    kUIControlsInputField,
    kUIControlsDropdown,
    kUIControlsScrollView,
    kUIControlsCount
};
// Centre offsets from the canvas's centre, canvas pixels (x right, y up).
constexpr float kUIControlsCentres[kUIControlsCount][2] = {
    {0.0f, 300.0f}, {0.0f, 200.0f}, {0.0f, 150.0f}, {0.0f, 100.0f}, {0.0f, 0.0f}, {0.0f, 600.0f}, {0.0f, -250.0f}};
// The objects' names (the roots of the controls, below "Canvas").
extern const char* const kUIControlsNames[kUIControlsCount];

// The script records the fixture's behaviours name, appended to the build's scripts.
void AppendUIControlsScripts(std::vector<MonoScript*>& scripts);

// Adds the canvas, the event system and the listener (a behaviour of
// scripts[listenerScript], which the caller's options hold) to the level;
// scripts are mapped to scriptsFile at firstScriptLocalID + index. The objects
// made are appended to `made` (roots, destroyed by the caller with
// DestroyObjectHighLevel) and `madeAssets` (destroyed with DestroySingleObject).
bool AddUIControlsFixture(SerializedFileWriter& level, const std::vector<MonoScript*>& scripts, int listenerScript,
                          int scriptsFile, int64_t firstScriptLocalID, bool typeTrees, int64_t& id,
                          std::vector<GameObject*>& made, std::vector<Object*>& madeAssets);

// The graphics fixture of scene 0 (DataBuilderOptions::uiGraphics): an overlay
// canvas holding, at fixed centres (offsets from the canvas's centre, canvas
// pixels, x right, y up) and sizes, a white text in the built-in font; a blue
// image with a mask and a larger green child image; a horizontal layout group
// with three coloured images, controlled and expanded, spaced
// kUIGraphicsGroupSpacing apart and without padding; and a magenta filled image
// (horizontal, from the left, amount 1) over a small white sprite and texture
// stored in the level. A behaviour of scripts[listenerScript] sits on
// "Graphics Listener". Object paths are "Canvas/<name>".
enum UIGraphicsFixtureElement
{
    kUIGraphicsText,
    kUIGraphicsMask,
    kUIGraphicsMaskedChild, // centred on the mask
    kUIGraphicsGroup,
    kUIGraphicsFilled,
    kUIGraphicsCount
};
constexpr float kUIGraphicsCentres[kUIGraphicsCount][2] = {
    {0.0f, 800.0f}, {0.0f, 400.0f}, {0.0f, 400.0f}, {0.0f, 0.0f}, {0.0f, -400.0f}};
constexpr float kUIGraphicsSizes[kUIGraphicsCount][2] = {
    {600.0f, 120.0f}, {300.0f, 200.0f}, {600.0f, 400.0f}, {600.0f, 150.0f}, {400.0f, 100.0f}};
// RGB of each element's graphic (the text's glyphs, the mask's own image).
constexpr float kUIGraphicsColours[kUIGraphicsCount][3] = {
    {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f}};
constexpr float kUIGraphicsGroupSpacing = 30.0f;
constexpr int kUIGraphicsGroupChildren = 3;
constexpr float kUIGraphicsGroupColours[kUIGraphicsGroupChildren][3] = {
    {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 1.0f}};
extern const char* const kUIGraphicsNames[kUIGraphicsCount];
extern const char* const kUIGraphicsLabel; // what the text says

// Adds the graphics fixture to the level as AddUIControlsFixture adds its own;
// the sprite and texture go to madeAssets.
bool AddUIGraphicsFixture(SerializedFileWriter& level, const std::vector<MonoScript*>& scripts, int listenerScript,
                          int scriptsFile, int64_t firstScriptLocalID, int64_t& id, std::vector<GameObject*>& made,
                          std::vector<Object*>& madeAssets);
