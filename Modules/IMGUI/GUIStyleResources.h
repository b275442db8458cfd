#pragma once
// The GUI's drawing resources: its materials over "Hidden/Internal-GUITextureBlit",
// "Hidden/Internal-GUITextureClip" and "Hidden/Internal-GUITextureClipText" (the
// rounded-rectangle one is the GUI texture drawing's, GetGUIRoundedRectMaterial in
// Runtime/Camera/GUITexture.h) and the 16 x 16 clip texture the GUI shaders
// multiply by, sampled through "orrery_GUIClipTextureMatrix":
//
//   Material* blend = GetGUIBlendMaterial();     // made on first use, clip texture too
//   CleanupGUIStyle();                           // forgets them (engine clean-up)
//
// Main thread only.
class Material;
class Texture2D;

Material* GetGUIBlitMaterial();
Material* GetGUIBlendMaterial();
Material* GetGUITextMaterial();
void InitializeGUIClipTexture();
Texture2D* GetGUIClipTexture();
// The clip texture's texel: 255 inside, 0 on its one-texel border.
unsigned char GUIClipTexture(int x, int y, int width, int height);
void CleanupGUIStyle();
// Registers CleanupGUIStyle as a clean-up with the runtime's ordered start-up list.
void RegisterGUIStyleCleanup();
