#pragma once
// What reloads the sprites when every texture is reloaded or the master texture
// limit changes: the sprite module sits above the textures, so it installs it.
//
//   SetReloadSpritesCallback(&Sprite::ReloadAllSprites);   // start-up; null at shut-down
//
// Main thread.
void SetReloadSpritesCallback(void (*reloadSprites)());
