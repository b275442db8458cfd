#pragma once
// The native half of the UI module's internal calls
// (Scripts/Engine/UI/UIInternalCalls.def) over the canvas, canvas group,
// canvas renderer and rectangle helpers, and the will-render call into the
// scripts' Canvas.SendWillRenderCanvases.
//
//   RegisterUIBindings();              // before the first call resolves (the UI module does it)
//   InstallUIWillRenderCallback(true); // the canvas manager runs the scripts' event each frame
//
// A null or destroyed receiver raises NullReferenceException; a null result
// list raises ArgumentException "The results list cannot be null". Main thread.
void RegisterUIBindings();
void InstallUIWillRenderCallback(bool install);
