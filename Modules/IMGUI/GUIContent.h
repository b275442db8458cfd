#pragma once
// What a control shows: a text, a tooltip and an image, filled per call from
// the script side's content object and handed to GUIStyle drawing and measuring:
//
//   GUIContent content;
//   content.m_Text = UTF16String("Cast");
//   content.m_Image = texture;
//   style.Draw(state, rect, content, id, false);
//
// Main thread only.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Utilities/UTF8.h"

struct GUIContent
{
    UTF16String m_Text;
    UTF16String m_Tooltip;
    PPtr<Texture> m_Image;
};
