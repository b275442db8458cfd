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

#include <cstdint>
#include <utility>
#include <vector>

class Object;
class SerializedFileWriter;
class Texture;

// The built-in skin's script (file id 12001, class "OrreryEngine.GUISkin") and
// its record "GameSkin/GameSkin.guiskin" (11000): a behaviour of that script
// whose twenty styles slice the tiles above, found by resource name among
// `tiles`. With the GUI module and its managed classes the behaviour is bound
// to its class and writes its fields; without them (`withoutRuntime`, or a
// build that started no managed runtime) the same bytes are written natively
// in the class's field order. Made objects go to `made`, to be destroyed after
// the file is written. False when the writer refuses a record.
//
//   AddBuiltinSkin(writer, {{"GameSkin/button.png", buttonTile}}, made);
const int64_t kBuiltinSkinFileID = 11000;
const int64_t kBuiltinSkinScriptFileID = 12001;
using SkinTiles = std::vector<std::pair<core::string, Texture*>>;
bool AddBuiltinSkin(SerializedFileWriter& writer, const SkinTiles& tiles, std::vector<Object*>& made,
                    bool withoutRuntime = false);
