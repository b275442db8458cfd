#pragma once
// The GUI fixture's Data (orrery-databuilder --imgui-fixture <folder>): one
// scene whose camera clears to kIMGUIFixtureBackground, without the lit
// objects, and whose object "Panel" carries the player's script
// "IMGUIFixture.GUIFixture" of "IMGUIFixture.dll" (a button in the built-in
// skin, a boxed layout panel and a divider line, drawn from "OnGUI").
//
//   BuildPlayerDataFolder("/tmp/guiapp/Data", IMGUIFixtureDataOptions());
#include "Runtime/Math/Color.h"
#include "Tools/DataBuilder/DataBuilder.h"

constexpr ColorRGBA32 kIMGUIFixtureBackground = ColorRGBA32(51, 102, 204, 255);

DataBuilderOptions IMGUIFixtureDataOptions();
