/*
 * Runs the path string helpers over tables of inputs and expected results: joining, extensions,
 * components, separators and prefixes. Edge inputs such as empty text, bare separators and null
 * come up again and again, because the helpers treat them differently. SkipPathPrefix returns a
 * pointer into the caller's text, so its tests compare addresses instead of contents. A separate
 * test checks which memory label the returned strings carry.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pathnameutilitytests
{
struct TwoArgCase
{
    const char* a;
    const char* b;
    const char* expected;
};

struct OneArgCase
{
    const char* input;
    const char* expected;
};

TEST(PathNameUtility, AppendPathNameJoinsWithExactlyOneSeparator)
{
    // One '/' is added when neither side has one at the joint and one is dropped when both do.
    // Further slashes stay, so "a/" and "//b" give "a//b". An empty side brings no separator with
    // it.
    const TwoArgCase cases[] = {{"a/", "/b", "a/b"}, {"a", "b", "a/b"},   {"a/", "//b", "a//b"}, {"", "b", "b"},
                                {"a", "", "a"},      {"a/", "b", "a/b"},  {"a", "/b", "a/b"},    {"", "", ""},
                                {"/", "/", "/"},     {"a//", "b", "a//b"}};
    for (const TwoArgCase& c : cases)
        EXPECT_EQ(AppendPathName(c.a, c.b), c.expected) << "'" << c.a << "' + '" << c.b << "'";
}

TEST(PathNameUtility, AppendPathNameExtension)
{
    EXPECT_EQ(AppendPathNameExtension("a/b", "txt"), "a/b.txt");
    // An empty extension adds no dot either.
    EXPECT_EQ(AppendPathNameExtension("a/b", ""), "a/b");
    EXPECT_EQ(AppendPathNameExtension("", "txt"), ".txt");
}

TEST(PathNameUtility, GetPathNameExtensionLooksOnlyAtTheLastComponent)
{
    // A dot counts only after the last '/', so "dir.d/file" has no extension. A leading dot does
    // count: ".hidden" has the extension "hidden".
    const OneArgCase cases[] = {{"dir.d/file", ""}, {"file.tar.gz", "gz"}, {"file.", ""},      {"file", ""},
                                {"", ""},           {".hidden", "hidden"}, {"a/b.txt", "txt"}, {"dir.d/", ""}};
    for (const OneArgCase& c : cases)
        EXPECT_EQ(GetPathNameExtension(c.input), c.expected) << "'" << c.input << "'";
}

TEST(PathNameUtility, DeletePathNameExtensionLooksOnlyAtTheLastComponent)
{
    // Only the last extension goes, together with its dot, and a bare dot at the end is removed as
    // well.
    const OneArgCase cases[] = {{"dir.d/file", "dir.d/file"},
                                {"a/b.txt", "a/b"},
                                {"file.tar.gz", "file.tar"},
                                {"file.", "file"},
                                {"file", "file"},
                                {"", ""}};
    for (const OneArgCase& c : cases)
        EXPECT_EQ(DeletePathNameExtension(c.input), c.expected) << "'" << c.input << "'";
}

TEST(PathNameUtility, DeleteLastPathNameComponent)
{
    // Slashes at the end are not taken for an empty component, so "a/b/" gives "a", and a run of
    // slashes before the removed component goes with it. The root survives when something followed
    // it, as in "/a", but "/" alone becomes empty.
    const OneArgCase cases[] = {{"a/b/", "a"},    {"/a", "/"},  {"a", ""},        {"a//b", "a"}, {"", ""},
                                {"a/b/c", "a/b"}, {"//a", "/"}, {"/a/b//", "/a"}, {"/", ""},     {"///", ""}};
    for (const OneArgCase& c : cases)
    {
        EXPECT_EQ(DeleteLastPathNameComponent(c.input), c.expected) << "'" << c.input << "'";
        EXPECT_EQ(DeleteLastPathNameComponentWithAnySlash(c.input), c.expected) << "'" << c.input << "'";
    }
    // '\' is not a separator here: callers convert first.
    EXPECT_EQ(DeleteLastPathNameComponent("a\\b"), "");
}

TEST(PathNameUtility, FirstAndLastComponents)
{
    // Here a trailing slash does mean an empty last component, unlike in
    // DeleteLastPathNameComponent: "a/b/" gives "".
    const OneArgCase last[] = {{"a/b/c", "c"}, {"a/b/", ""}, {"abc", "abc"}, {"", ""}, {"/a", "a"}};
    for (const OneArgCase& c : last)
        EXPECT_EQ(GetLastPathNameComponent(c.input), c.expected) << "'" << c.input << "'";

    // Everything up to and including the first '/' is dropped, so a leading '/' is itself all that
    // goes from "/a". Text without a '/' is one component and leaves nothing.
    const OneArgCase first[] = {{"a/b/c", "b/c"}, {"abc", ""}, {"/a", "a"}, {"", ""}, {"a/", ""}};
    for (const OneArgCase& c : first)
        EXPECT_EQ(DeleteFirstPathNameComponent(c.input), c.expected) << "'" << c.input << "'";
}

TEST(PathNameUtility, StandardizePathNameDropsOnlyASingleLeadingSeparator)
{
    // Two leading slashes are kept as they are, and so is a lone "/", which would otherwise become
    // empty.
    const OneArgCase cases[] = {{"/a", "a"}, {"//a", "//a"}, {"/", "/"}, {"a/b", "a/b"}, {"", ""}, {"/a/", "a/"}};
    for (const OneArgCase& c : cases)
        EXPECT_EQ(StandardizePathName(c.input), c.expected) << "'" << c.input << "'";
}

TEST(PathNameUtility, ResultsUseTheStringLabel)
{
    // The input deliberately carries another label, so a result that simply took over the input's
    // label would fail. Appending an empty name tests this where the text does not change.
    core::string input("dir/file.txt", kMemDynamicArray);
    EXPECT_EQ(GetLastPathNameComponent(input).get_memory_label(), kMemString);
    EXPECT_EQ(DeleteLastPathNameComponent(input).get_memory_label(), kMemString);
    EXPECT_EQ(AppendPathName(input, "").get_memory_label(), kMemString);
    EXPECT_EQ(GetPathNameExtension(input).get_memory_label(), kMemString);
}

TEST(PathNameUtility, ConvertSeparators)
{
    char text[] = "a\\b\\\\c/d";
    ConvertSeparatorsToOrrery(text);
    // Characters are replaced one for one in place, so a double backslash becomes two slashes and
    // the length stays the same.
    EXPECT_STREQ(text, "a/b//c/d");
    ConvertSeparatorsToOrrery(nullptr);

    core::string path("a\\b");
    ConvertSeparatorsToPlatform(path);
    EXPECT_EQ(path, "a\\b");
}

TEST(PathNameUtility, SkipPathPrefixAtStart)
{
    const char* path = "/data/file";
    // The prefix does not begin the path: the path itself, leading '/' included.
    EXPECT_EQ(SkipPathPrefix(path, "data", 4, true), path);
    const char* other = "data//file";
    // The four characters of the prefix and both slashes after it are skipped, 4 + 2 = 6.
    EXPECT_EQ(SkipPathPrefix(other, "data", 4, true), other + 6);
    // This prefix has 15 characters and the path only 10, so it cannot match and the path comes
    // back whole.
    EXPECT_EQ(SkipPathPrefix(other, "data//file/more", 15, true), other);
    EXPECT_EQ(SkipPathPrefix(other, "", 0, true), other);
    // An empty prefix matches at the start, after which the leading '/' is skipped; a prefix that
    // fails to match leaves that '/' in place.
    EXPECT_EQ(SkipPathPrefix(path, "", 0, true), path + 1);
}

TEST(PathNameUtility, SkipPathPrefixAnywhere)
{
    const char* path = "/root/data//file";
    // "data" begins at offset 6 and ends at 10, and the two slashes bring the result to 12.
    EXPECT_EQ(SkipPathPrefix(path, "data", 4, false), path + 12);
    // Absent: from the start, past its '/'.
    EXPECT_EQ(SkipPathPrefix(path, "none", 4, false), path + 1);
    EXPECT_EQ(SkipPathPrefix(path, "a very long prefix indeed", 25, false), path + 1);
    // The first occurrence wins.
    const char* twice = "x/ab/ab/c";
    // The first "ab" ends at offset 4 and one slash follows, hence 5; the second would give 8.
    EXPECT_EQ(SkipPathPrefix(twice, "ab", 2, false), twice + 5);
    EXPECT_EQ(SkipPathPrefix(nullptr, "ab", 2, false), nullptr);
}

TEST(PathNameUtility, ReplaceDirectoryInPath)
{
    EXPECT_EQ(ReplaceDirectoryInPath("old/dir/file", "old/dir", "new"), "new/file");
    // Backslashes in the path and in the new directory come out as '/'.
    EXPECT_EQ(ReplaceDirectoryInPath("old\\dir\\file", "old\\dir", "new\\place"), "new/place/file");
    // Leading characters are dropped by count, not compared.
    EXPECT_EQ(ReplaceDirectoryInPath("abc/dir/file", "xyz", "new/"), "new/dir/file");
    // Nothing remains after the old directory, so no separator is added.
    EXPECT_EQ(ReplaceDirectoryInPath("old/dir", "old/dir", "new"), "new");
    // A path shorter than the old directory leaves nothing to move.
    EXPECT_EQ(ReplaceDirectoryInPath("ab", "old/dir", "new"), "new");
}

TEST(PathNameUtility, FindSeparatedPathComponentsSkipsEmptyPieces)
{
    const char* text = "//a/bc///d/";
    // Separators at either end and runs of them yield no empty strings, so three pieces remain.
    dynamic_array<core::string> parts = FindSeparatedPathComponents(text, std::strlen(text), '/');
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], "a");
    EXPECT_EQ(parts[1], "bc");
    EXPECT_EQ(parts[2], "d");

    // The length bounds the scan; the text need not be terminated.
    const char unterminated[] = {'a', ';', 'b'};
    parts = FindSeparatedPathComponents(unterminated, sizeof(unterminated), ';');
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1], "b");

    EXPECT_EQ(FindSeparatedPathComponents("///", 3, '/').size(), 0u);
    EXPECT_EQ(FindSeparatedPathComponents("", 0, '/').size(), 0u);
    // A null text gives no pieces, even with a length of 5.
    EXPECT_EQ(FindSeparatedPathComponents(nullptr, 5, '/').size(), 0u);
}
} // namespace pathnameutilitytests
