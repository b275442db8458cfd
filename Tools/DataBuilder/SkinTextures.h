#pragma once
// The built-in skin's textures ("GameSkin/button.png" ...), drawn by code as
// texture sources: a 12 x 12 tile with transparent corners, a one-texel dark
// outline and a fill whose shade tells the control state apart (hover lighter,
// active darker, "on" tinted blue); toggles that are on carry a light mark in
// the middle. The skin's styles slice them with 4-texel borders.
//
//   core::string text = GameSkinTextureSource("GameSkin/button active.png");
//   Texture* t = BuildTextureFromText(text, "GameSkin/button active.png", error);
#include "Runtime/Core/Containers/String.h"

// The texture source of a built-in skin texture, empty for any other name.
core::string GameSkinTextureSource(const char* resourceName);
