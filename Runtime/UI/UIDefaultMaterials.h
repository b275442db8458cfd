#pragma once
// The canvas's default materials: made once from "UI/Default" (and
// "UI/DefaultETC1" for textures whose alpha comes from a second texture), or
// from the default shader when that shader is missing, hidden and unsaved.
// Made again when destroyed (a scene unload, a test's clean-up).
//
//   Material* material = UI::GetDefaultUIMaterial();   // "Default UI Material"
//
// Main thread only.
class Material;

namespace UI
{
Material* GetDefaultUIMaterial();
Material* GetETC1SupportedCanvasMaterial();
} // namespace UI
