#pragma once
// Rich-text markup: the tags <b>, <i>, <color=…>, <size=…>, <material=…> and
// <quad …> parsed out of a UTF-16 text into format changes, and the format stack
// that layout and glyph caching replay while they walk the text. Tags stay in
// the text: every tag character keeps its character position.
//
//   dynamic_array<TextFormatChange> changes;
//   GetFormatString(text, length, changes);        // empty when the markup is invalid
//   FormatStack stack(white, size, style);
//   stack.PushFormat(changes[0]);                   // stack.Top() is the current format
//
// Pure functions; any thread.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/UTF8.h"

#include <cstdint>

namespace TextRenderingPrivate
{
enum TextFormatFlags : uint32_t
{
    kFormatBold = 1,
    kFormatItalic = 2,
    kFormatColor = 4,
    kFormatSize = 8,
    kFormatMaterial = 0x10,
    kFormatImage = 0x20,
    kFormatClosing = 0x8000
};

// The tag table's rows; kinds 6 to 9 exist only as quad parameters.
enum TextTagKind : int
{
    kTagBold = 0,
    kTagItalic,
    kTagColor,
    kTagSize,
    kTagMaterial,
    kTagQuad,
    kTagX,
    kTagY,
    kTagWidth,
    kTagHeight,
    kTagCount
};

struct TextFormat
{
    int32_t style = 0; // bit 0 bold, bit 1 italic
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0; // 0: the font size
    int32_t material = 0;
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
};

struct TextFormatChange
{
    int32_t position = 0; // the tag's "<"
    int32_t length = 0;   // characters the tag occupies; 0 for a quad's closing copy
    TextFormat format;
    uint32_t flags = 0;
};

typedef dynamic_array<TextFormatChange> TextFormatChanges;

// The tag kind at position (advanced past the name) or -1 (position unchanged).
int GetTag(const UTF16* text, int length, int& position, bool& closing);
// A quad parameter name followed by "=" at position (moved to the "="), or -1.
int GetImageTag(const UTF16* text, int length, int& position);
// The value after "=" (position left on the stopping character); "" without "=".
core::string GetParameter(const UTF16* text, int length, int& position, bool stopAtSpace);
void ParseImageParameters(const UTF16* text, int length, int& position, TextFormatChange& change);
bool ValidateFormat(const TextFormatChanges& changes);
void GetFormatString(const UTF16* text, int length, TextFormatChanges& changes);

class FormatStack
{
public:
    FormatStack(ColorRGBA32 color, int size, int style);
    void PushFormat(const TextFormatChange& change);
    const TextFormat& Top() const { return m_Formats[m_Formats.size() - 1]; }
    size_t Depth() const { return m_Formats.size(); }

private:
    dynamic_array<TextFormat> m_Formats;
};
} // namespace TextRenderingPrivate
