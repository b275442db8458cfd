// Rich-text markup: tags parsed into format changes, validation, the format stack.
#include "Runtime/TextRendering/TextFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text_format_tests
{
using namespace TextRenderingPrivate;

// Copies the text into the element type GetFormatString reads. The result carries no terminator,
// so callers pass its length along with the pointer.
std::vector<UTF16> Units(const std::u16string& text)
{
    return std::vector<UTF16>(text.begin(), text.end());
}

// Keeps the units in a named local so that the pointer stays valid for the whole call, then hands
// back the list GetFormatString filled. An empty list stands both for text without tags and for
// markup that was rejected.
TextFormatChanges Parse(const std::u16string& text)
{
    const std::vector<UTF16> units = Units(text);
    TextFormatChanges changes;
    GetFormatString(units.data(), int(units.size()), changes);
    return changes;
}

TEST(RichText, SizeTagsGivePositionsAndLengths)
{
    const TextFormatChanges changes = Parse(u"<size=20>a</size>");
    ASSERT_EQ(2u, changes.size());
    // The opening tag takes indices 0 to 8 and the letter index 9, so the closing tag starts at
    // 10. Both lengths count the angle brackets.
    EXPECT_EQ(0, changes[0].position);
    EXPECT_EQ(9, changes[0].length);
    EXPECT_EQ(20, changes[0].format.size);
    EXPECT_EQ(uint32_t(kFormatSize), changes[0].flags);
    EXPECT_EQ(10, changes[1].position);
    EXPECT_EQ(7, changes[1].length);
    EXPECT_EQ(uint32_t(kFormatSize | kFormatClosing), changes[1].flags);
}

// Eight hex digits bring their own alpha, six get 0xFF, and one pair of quotes around the value is
// stripped. A value that cannot be parsed still gives an opening and a closing change, with opaque
// white as its colour.
TEST(RichText, ColourValuesParseAndUnwrap)
{
    struct Case
    {
        std::u16string text;
        ColorRGBA32 expected;
    };
    const Case cases[] = {
        {u"<color=#FF000080>a</color>", ColorRGBA32(0xFF, 0x00, 0x00, 0x80)},
        {u"<color='#00FF00'>a</color>", ColorRGBA32(0x00, 0xFF, 0x00, 0xFF)},
        {u"<color=\"#0000FF\">a</color>", ColorRGBA32(0x00, 0x00, 0xFF, 0xFF)},
        {u"<color=nonsense>a</color>", ColorRGBA32(255, 255, 255, 255)},
        {u"<color=''>a</color>", ColorRGBA32(255, 255, 255, 255)}, // two quotes stay: unparsable
    };
    for (const Case& c : cases)
    {
        const TextFormatChanges changes = Parse(c.text);
        ASSERT_EQ(2u, changes.size());
        const ColorRGBA32 color = changes[0].format.color;
        EXPECT_EQ(c.expected.r, color.r);
        EXPECT_EQ(c.expected.g, color.g);
        EXPECT_EQ(c.expected.b, color.b);
        EXPECT_EQ(c.expected.a, color.a);
    }
}

TEST(RichText, QuadCarriesItsParametersAndClosesAtOnce)
{
    const TextFormatChanges changes = Parse(u"<quad material=1 size=20 x=0.5 y=0 width=0.5 height=1>");
    ASSERT_EQ(2u, changes.size());
    // Size and material raise flags of their own; x, y, width and height are carried in the format
    // without one.
    EXPECT_EQ(uint32_t(kFormatImage | kFormatSize | kFormatMaterial), changes[0].flags);
    EXPECT_EQ(20, changes[0].format.size);
    EXPECT_EQ(1, changes[0].format.material);
    EXPECT_FLOAT_EQ(0.5f, changes[0].format.x);
    EXPECT_FLOAT_EQ(0.0f, changes[0].format.y);
    EXPECT_FLOAT_EQ(0.5f, changes[0].format.width);
    EXPECT_FLOAT_EQ(1.0f, changes[0].format.height);
    // The closing change has zero length because no closing tag stands in the text for it.
    EXPECT_EQ(0, changes[1].position);
    EXPECT_EQ(0, changes[1].length);
    EXPECT_EQ(changes[0].flags | kFormatClosing, changes[1].flags);
}

TEST(RichText, InvalidMarkupGivesNoChanges)
{
    struct Case
    {
        std::u16string text;
        // Two stands for one opening and one closing change; zero means the whole text stays
        // plain.
        size_t expected;
    };
    const Case cases[] = {
        {u"<B>bold</b>", 2},          // names ignore case
        {u"<b><i>x</b></i>", 0},      // crossed tags
        {u"<b>bold", 0},              // never closed: laid out plain, tags visible
        {u"</b>x", 0},                // closed, never opened
        {u"<x=1>", 0},                // a quad parameter as a tag
        {u"a<b", 0},                  // "<" before the last character, no tag
        {u"a<", 0},                   // "<" as the last character
        {u"<\uFF42>x</\uFF42>", 0},   // a full-width b is no tag letter
        {u"<unknown>x</unknown>", 0}, // unknown tags stay text
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Parse(c.text).size()) << std::string(c.text.begin(), c.text.end());
}

TEST(RichText, FormatStackPushesAndPops)
{
    const TextFormatChanges changes = Parse(u"<b><color=#102030><size=30><material=2>x</material></size></color></b>");
    ASSERT_EQ(8u, changes.size());
    // This base entry is what must be left once every tag has closed.
    FormatStack stack(ColorRGBA32(1, 2, 3, 4), 12, kFormatItalic);
    for (int i = 0; i < 4; i++)
        stack.PushFormat(changes[i]);
    // Bold adds bit 1 to the italic bit 2 of the base, giving 3. Styles combine, while colour,
    // size and material replace the value below them.
    EXPECT_EQ(3, stack.Top().style);
    EXPECT_EQ(0x10, stack.Top().color.r);
    EXPECT_EQ(30, stack.Top().size);
    EXPECT_EQ(2, stack.Top().material);
    // Changes 4 to 7 are the closing tags, innermost first, so each one takes off the entry pushed
    // last.
    for (int i = 4; i < 8; i++)
        stack.PushFormat(changes[i]);
    EXPECT_EQ(1u, stack.Depth());
    EXPECT_EQ(12, stack.Top().size);
    EXPECT_EQ(2, stack.Top().style);
    stack.PushFormat(changes[7]); // an extra close keeps the base format
    EXPECT_EQ(1u, stack.Depth());
}
} // namespace text_format_tests
