#pragma once
// The native half of the texture, render-texture and sprite internal calls
// (Scripts/Engine/Texture/TextureInternalCalls.def): textures made and read by
// scripts, temporary render textures from the pool, sprite queries and the
// sprite-atlas registration; and the atlas manager's calls into the managed
// SpriteAtlasManager ("RequestAtlas", "PostRegisteredAtlas").
//
//   RegisterTextureBindings();   // any time before the first call resolves; installs the atlas hooks
//
// Receivers are resolved through the wrapper's native pointer; a null or
// destroyed receiver raises NullReferenceException. Main thread.
void RegisterTextureBindings();
