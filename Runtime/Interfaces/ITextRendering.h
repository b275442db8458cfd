#pragma once
// The text rendering module's interface for the engine below it (the
// immediate-mode GUI): the text mesh cache and width measuring, without
// linking to the module.
//
//   if (TextRendering::ITextRendering* text = TextRendering::GetITextRendering())
//       TextRendering::TextMeshGenerator* mesh = text->TMGenGet(units, font, 0, 0, 0, 4, 1, true, false,
//                                                               white, 1, 0, 0);
//
// Main thread only; null while the module is not initialised.
#include "Runtime/Interfaces/ModuleInterfaces.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

struct UTF16String;

namespace TextRendering
{
class Font;
// One cached text mesh (opaque here).
class TextMeshGenerator;

class ITextRendering
{
public:
    virtual ~ITextRendering() {}
    virtual TextMeshGenerator* TMGenGet(const UTF16String& text, Font* font, int anchor, int alignment, float wrapWidth,
                                        float tabSize, float lineSpacing, bool richText, bool pixelCorrect,
                                        ColorRGBA32 color, float renderScale, int fontSize, int style) = 0;
    virtual Vector2f TMGenGetCursorPosition(TextMeshGenerator* generator, const Rectf& rect, int index) = 0;
    virtual int TMGenGetCursorIndexAtPosition(TextMeshGenerator* generator, const Rectf& rect, Vector2f point) = 0;
    virtual void TMGenFlush() = 0;
    virtual int FontGetNumCharactersThatFitWithinWidth(Font* font, const UTF16String& text, float width, int size,
                                                       int style) = 0;
};
} // namespace TextRendering
