// The class library's letter and case tests of one code unit, beyond ASCII.
#include "Platform/ManagedRuntime/ClassLibrary/Unicode.h"

#include <gtest/gtest.h>

namespace unicode_tests
{
using namespace corvid::unicode;

TEST(UnicodeCharacterTest, LettersAndTheirCaseFollowTheGeneralCategory)
{
    struct Case
    {
        char16_t c;
        bool letter, upper, lower;
        char16_t toUpper, toLower;
    };
    const Case cases[] = {
        {u'a', true, false, true, u'A', u'a'},
        {u'Q', true, true, false, u'Q', u'q'},
        {u'\u00e9', true, false, true, u'\u00c9', u'\u00e9'},  // e acute
        {u'\u03a9', true, true, false, u'\u03a9', u'\u03c9'},  // Greek omega
        {u'\u4e2d', true, false, false, u'\u4e2d', u'\u4e2d'}, // a CJK ideograph: a letter without case
        {u'\u00df', true, false, true, u'\u00df', u'\u00df'},  // sharp s: "SS" is two units, so it stays
        {u'7', false, false, false, u'7', u'7'},
        {u'\'', false, false, false, u'\'', u'\''},
        {u' ', false, false, false, u' ', u' '},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.letter, IsLetter(c.c)) << int(c.c);
        EXPECT_EQ(c.upper, IsUpper(c.c)) << int(c.c);
        EXPECT_EQ(c.lower, IsLower(c.c)) << int(c.c);
        EXPECT_EQ(int(c.toUpper), int(ToUpper(c.c))) << int(c.c);
        EXPECT_EQ(int(c.toLower), int(ToLower(c.c))) << int(c.c);
    }
}
} // namespace unicode_tests
