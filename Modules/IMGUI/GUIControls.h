#pragma once
// The two natively implemented controls: the push button (pressed with the
// mouse or, while it holds keyboard focus, with space) and the label.
//
//   if (IMGUI::GUIButton(state, rect, content, style))   // true on the click's event
//       ...
//   IMGUI::GUILabel(state, rect, content, style);        // draws during repaint only
//
// Main thread only, during "OnGUI".
#include "Runtime/Math/Rect.h"

struct GUIContent;
struct GUIState;
struct GUIStyle;

namespace IMGUI
{
// The control-id hint of every button.
constexpr int kButtonHint = 2001146706;

bool GUIButton(GUIState& state, const Rectf& rect, GUIContent& content, GUIStyle& style);
bool GUIButton(GUIState& state, const Rectf& rect, GUIContent& content, GUIStyle& style, int controlID);
void GUILabel(GUIState& state, const Rectf& rect, GUIContent& content, GUIStyle& style);
} // namespace IMGUI
