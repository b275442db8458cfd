#pragma once
// The text rendering module: its registration (called by the module manager in
// the order of StaticModules.def) and its start and stop, which publish the
// module interface and fill the frame slot and the load and device callbacks.
void RegisterModule_TextRendering();
void InitializeTextRenderingModule();
void CleanupTextRenderingModule();
