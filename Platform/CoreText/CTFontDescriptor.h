#pragma once
// The system font lookup's stand-in, over fontconfig: a descriptor asks for a
// family with preferred traits; the match names the face actually found.
//
//   CTFontDescriptor wanted{"Helvetica", kCTFontItalicTrait | kCTFontBoldTrait};
//   CTFontDescriptor found;
//   if (CTFontDescriptorCreateMatchingFontDescriptor(wanted, found)) use(found.url);
//
// The family is mandatory: a family the system does not have matches nothing
// (fontconfig's nearest substitute is not taken). Any thread.
#include <cstdint>
#include <string>

enum CTFontSymbolicTraits : uint32_t
{
    kCTFontItalicTrait = 1u << 0,
    kCTFontBoldTrait = 1u << 1
};

struct CTFontDescriptor
{
    std::string familyName;
    uint32_t symbolicTraits = 0;
    // Filled in a match; empty when unknown.
    std::string fontName;
    std::string styleName;
    std::string url; // the font file's path
    bool hasTraits = false;
};

bool CTFontDescriptorCreateMatchingFontDescriptor(const CTFontDescriptor& wanted, CTFontDescriptor& match);
