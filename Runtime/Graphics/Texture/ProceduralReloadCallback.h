#pragma once
// What reloads procedural materials when every texture is reloaded or the
// master texture limit changes: the procedural module sits above the textures,
// so it installs it.
//
//   SetReloadProceduralMaterialsCallback(&ReloadAll);   // start-up; null at shut-down
//
// Main thread.
void SetReloadProceduralMaterialsCallback(void (*reload)(bool unload, bool load));
