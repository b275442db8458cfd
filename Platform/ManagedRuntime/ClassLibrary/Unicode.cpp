/*
 * Classifies and case-converts single UTF-16 units through ICU: the tests compare the unit's
 * general category, while both conversions share Convert, which tries the default locale's full
 * mapping first and ICU's simple one after it.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace corvid::unicode
{
namespace
{
int8_t Category(char16_t c)
{
    return u_charType(UChar32(c));
}

// One unit in, one unit out; the culture's mapping when it keeps to one unit.
char16_t Convert(char16_t c, bool upper)
{
    icu::UnicodeString text(static_cast<UChar>(c));
    if (upper)
        text.toUpper(icu::Locale::getDefault());
    else
        text.toLower(icu::Locale::getDefault());
    // 'ß' upper-cases to "SS", two units, so it falls through to the simple mapping, which leaves
    // it 'ß'.
    if (text.length() == 1 && !U16_IS_SURROGATE(text.charAt(0)))
        return char16_t(text.charAt(0));
    const UChar32 simple = upper ? u_toupper(UChar32(c)) : u_tolower(UChar32(c));
    // A mapping above 0xFFFF would need two units, so the input comes back unchanged.
    return simple <= 0xFFFF ? char16_t(simple) : c;
}
} // namespace

bool IsLetter(char16_t c)
{
    switch (Category(c))
    {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
        return true;
    default:
        return false;
    }
}

bool IsUpper(char16_t c)
{
    return Category(c) == U_UPPERCASE_LETTER;
}

bool IsLower(char16_t c)
{
    return Category(c) == U_LOWERCASE_LETTER;
}

char16_t ToUpper(char16_t c)
{
    return Convert(c, true);
}

char16_t ToLower(char16_t c)
{
    return Convert(c, false);
}
} // namespace corvid::unicode
