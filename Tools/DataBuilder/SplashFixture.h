#pragma once
// The start-up splash's data and the halo fixture.
//
// The built-in resources carry the engine logo "OrrerySplash-cube.png": its texture
// from Content/Textures and a sprite over the whole of it. The player settings store
// the splash off unless DataBuilderOptions::splashFixture is set, so that a default run
// shows the scene from its first frame. With the option the splash shows a solid
// background of kSplashFixtureBackground (no contrast correction, no zoom) and the
// white engine logo alone for 2 s, then fades for 0.5 s onto the scene.
//
// DataBuilderOptions::haloFixture: the options' point light (pointLightRange above 0)
// draws a halo.
//
//   if (Sprite* logo = BuildSplashLogoSprite(rowName, builtTextures)) writer.AddObject(id, *logo);
//   ApplySplashFixture(playerSettings, options);
//   ApplyHaloFixture(pointLight, options);
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"

#include <utility>
#include <vector>

class Light;
class PlayerSettings;
class Sprite;
class Texture;
struct DataBuilderOptions;

constexpr const char* kSplashLogoResourceName = "OrrerySplash-cube.png";
// The fixture's background colour, in the frames' gamma space.
const ColorRGBA32 kSplashFixtureBackground(40, 70, 150, 255);

// For the logo's sprite row: a sprite over the texture built for the same name
// (null for other rows, or without that texture). The caller owns the sprite.
Sprite* BuildSplashLogoSprite(const core::string& rowName,
                              const std::vector<std::pair<core::string, Texture*>>& builtTextures);
void ApplySplashFixture(PlayerSettings& settings, const DataBuilderOptions& options);
void ApplyHaloFixture(Light& light, const DataBuilderOptions& options);
