/*
 * Turns markup in UTF-16 text into a list of format changes and replays that list on a stack.
 * GetFormatString scans for tags with GetTag, reads their values through GetParameter or
 * ParseImageParameters, and keeps the list only if ValidateFormat finds the tags properly nested.
 * The parsers share one cursor, position, passed by reference: each leaves it where the next must
 * continue. FormatStack takes the changes in list order, so its top entry is the format in force.
 */
#include "Runtime/TextRendering/TextFormat.h"

#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Utilities/Word.h"

#include <cstdio>

namespace TextRenderingPrivate
{
namespace text_format_detail
{
const char* const kTagNames[kTagCount] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
// The last four names carry only the closing flag. Written as tags of their own they match no
// opening, so ValidateFormat fails and the whole list is dropped.
const uint32_t kTagFlags[kTagCount] = {kFormatBold,  kFormatItalic,  kFormatColor,   kFormatSize,    kFormatMaterial,
                                       kFormatImage, kFormatClosing, kFormatClosing, kFormatClosing, kFormatClosing};

// Units above 127 match no letter: a full-width "ｂ" must not open bold.
bool UnitMatchesLetter(UTF16 unit, char letter)
{
    if (unit > 127)
        return false;
    char c = char(unit);
    if (c >= 'A' && c <= 'Z')
        c = char(c - 'A' + 'a');
    return c == letter;
}

// True when the name's letters stand at start; end receives the offset after it.
bool NameMatchesAt(const UTF16* text, int length, int start, const char* name, int& end)
{
    int i = start;
    for (const char* letter = name; *letter; ++letter, ++i)
        if (i >= length || !UnitMatchesLetter(text[i], *letter))
            return false;
    end = i;
    return true;
}

ColorRGBA32 ParseColorOrWhite(const core::string& value)
{
    ColorRGBA32 color(255, 255, 255, 255);
    if (!TryParseHtmlColor(value, color))
        color = ColorRGBA32(255, 255, 255, 255);
    return color;
}
} // namespace text_format_detail

using namespace text_format_detail;

int GetTag(const UTF16* text, int length, int& position, bool& closing)
{
    // A tag needs at least one character after the bracket. This exit leaves closing unwritten.
    if (position < 0 || position >= length - 1 || text[position] != '<')
        return -1;
    int nameStart = position + 1;
    closing = text[nameStart] == '/';
    if (closing)
        nameStart++;
    for (int kind = 0; kind < kTagCount; kind++)
    {
        int end = 0;
        if (!NameMatchesAt(text, length, nameStart, kTagNames[kind], end) || end >= length)
            continue;
        const UTF16 next = text[end];
        // The character after the name decides: b also matches the start of bold, but the o that
        // follows is refused and the search goes on.
        if ((next == '=' && !closing) || next == '>' || (next == ' ' && kind == kTagQuad))
        {
            position = end;
            return kind;
        }
    }
    return -1;
}

int GetImageTag(const UTF16* text, int length, int& position)
{
    for (int kind = 0; kind < kTagCount; kind++)
    {
        int end = 0;
        if (NameMatchesAt(text, length, position, kTagNames[kind], end) && end < length && text[end] == '=')
        {
            position = end;
            return kind;
        }
    }
    return -1;
}

core::string GetParameter(const UTF16* text, int length, int& position, bool stopAtSpace)
{
    core::string value;
    if (position >= length || text[position] != '=')
        return value;
    position++;
    // Each unit is cut to its low byte, so a character above 255 does not survive in a value.
    while (position < length && text[position] != '>' && !(stopAtSpace && text[position] == ' '))
        value.push_back(char(text[position++] & 0xFF));
    const size_t size = value.size();
    // A matching pair of quotes is removed, so 'red' becomes red; the size test leaves an empty
    // pair as it is.
    if (size > 2 && value[0] == value[size - 1] && (value[0] == '\'' || value[0] == '"'))
        value = value.substr(1, size - 2);
    return value;
}

void ParseImageParameters(const UTF16* text, int length, int& position, TextFormatChange& change)
{
    while (position < length && text[position] != '>')
    {
        // A name counts only when an equals sign follows it. GetParameter then moves at least past
        // that sign, so each turn advances and the loop ends.
        const int kind = GetImageTag(text, length, position);
        if (kind < 0)
        {
            position++;
            continue;
        }
        const core::string value = GetParameter(text, length, position, true);
        switch (kind)
        {
        case kTagColor:
            // PushFormat copies the value only with this flag; without it the quad keeps the
            // colour of the surrounding text.
            change.flags |= kFormatColor;
            change.format.color = ParseColorOrWhite(value);
            break;
        case kTagSize:
            change.flags |= kFormatSize;
            change.format.size = StringToInt(value.c_str());
            break;
        case kTagMaterial:
            change.flags |= kFormatMaterial;
            change.format.material = StringToInt(value.c_str());
            break;
        case kTagX:
        case kTagY:
        case kTagWidth:
        case kTagHeight:
        {
            float* targets[] = {&change.format.x, &change.format.y, &change.format.width, &change.format.height};
            // The index relies on x, y, width and height being consecutive kinds. A value that is
            // no number leaves the default: 0 for x and y, 1 for width and height.
            std::sscanf(value.c_str(), "%f", targets[kind - kTagX]);
            break;
        }
        default:
            break;
        }
    }
}

bool ValidateFormat(const TextFormatChanges& changes)
{
    dynamic_array<uint32_t> open;
    for (const TextFormatChange& change : changes)
    {
        if ((change.flags & kFormatClosing) == 0)
        {
            open.push_back(change.flags);
            continue;
        }
        // A closing must carry exactly the flags of the innermost open change, so b, i, /b, /i
        // fails at /b.
        if (open.empty() || (change.flags & ~uint32_t(kFormatClosing)) != open[open.size() - 1])
            return false;
        open.pop_back();
    }
    return open.empty();
}

void GetFormatString(const UTF16* text, int length, TextFormatChanges& changes)
{
    changes.clear();
    for (int position = 0; position < length; position++)
    {
        const int start = position;
        bool closing = false;
        const int kind = GetTag(text, length, position, closing);
        if (kind < 0)
            continue;
        TextFormatChange change;
        change.position = start;
        change.flags = kTagFlags[kind] | (closing ? uint32_t(kFormatClosing) : 0u);
        if (!closing)
        {
            switch (kind)
            {
            case kTagColor:
                change.format.color = ParseColorOrWhite(GetParameter(text, length, position, false));
                break;
            case kTagSize:
                change.format.size = StringToInt(GetParameter(text, length, position, false).c_str());
                break;
            case kTagMaterial:
                change.format.material = StringToInt(GetParameter(text, length, position, false).c_str());
                break;
            case kTagQuad:
                ParseImageParameters(text, length, position, change);
                break;
            default:
                break;
            }
        }
        // With the cursor on the closing bracket both ends count: a bold tag from 1 to 3 has
        // length 3, and the loop goes on at 4.
        change.length = position - start + 1;
        changes.push_back(change);
        if (kind == kTagQuad && !closing)
        {
            // The copy has the same flags, so it passes validation and pops the quad's format at
            // once, keeping it off the text that follows.
            TextFormatChange closingCopy = change;
            closingCopy.flags |= kFormatClosing;
            closingCopy.length = 0;
            changes.push_back(closingCopy);
        }
    }
    if (!ValidateFormat(changes))
        changes.clear();
}

FormatStack::FormatStack(ColorRGBA32 color, int size, int style)
{
    TextFormat base;
    base.color = color;
    base.size = size;
    base.style = style;
    // This entry makes Top valid before the first change is pushed.
    m_Formats.push_back(base);
}

void FormatStack::PushFormat(const TextFormatChange& change)
{
    if (change.flags & kFormatClosing)
    {
        // The base entry stays: validated markup never closes more than it opened.
        if (m_Formats.size() > 1)
            m_Formats.pop_back();
        return;
    }
    // Starting from a copy of the top lets nested tags add up: italic inside bold gives style 3,
    // and closing it returns to 1.
    TextFormat next = Top();
    if (change.flags & kFormatBold)
        next.style |= 1;
    if (change.flags & kFormatItalic)
        next.style |= 2;
    if (change.flags & kFormatColor)
        next.color = change.format.color;
    if (change.flags & kFormatSize)
        next.size = change.format.size;
    if (change.flags & kFormatMaterial)
        next.material = change.format.material;
    if (change.flags & kFormatImage)
    {
        // The image quad reads its rectangle from the top entry.
        next.x = change.format.x;
        next.y = change.format.y;
        next.width = change.format.width;
        next.height = change.format.height;
    }
    m_Formats.push_back(next);
}
} // namespace TextRenderingPrivate
