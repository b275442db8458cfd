/*
 * Pins down the behaviour of core::string, mostly by comparing it with literals or with
 * std::string given the same operation. A string is seen in three states: characters inline, in an
 * owned heap block, or in external text that it only points to. Many checks look at capacity, data
 * pointers and memory labels as well as the text, because callers can notice when a block is kept,
 * adopted or copied. Several cases pass a string a piece of itself, where the source could be
 * overwritten or released before it has been read.
 */
#include "Runtime/Core/Containers/HashFunctions.h"
#include "Runtime/Core/Containers/String.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <string>

namespace core_string_tests
{
// Copies by size rather than up to the terminator, so a wrong size shows up in comparisons.
std::string Std(const core::string& s)
{
    return std::string(s.data(), s.size());
}

// Inline is the remaining state: the string neither owns a heap block nor points to external text.
bool IsInline(const core::string& s)
{
    return !s.owns_data() && !s.is_external();
}

TEST(CoreStringTests, FifteenCharactersStayInlineAndTheSixteenthMovesToTheHeapWithDoubledCapacity)
{
    core::string s("abcdefghijklmno");
    EXPECT_TRUE(IsInline(s));
    EXPECT_EQ(15u, s.capacity());

    // The sixteenth character does not fit in the inline 15, so the capacity doubles to 30.
    s.push_back('p');
    EXPECT_TRUE(s.owns_data());
    EXPECT_EQ(30u, s.capacity());
    EXPECT_STREQ("abcdefghijklmnop", s.c_str());

    // Construction allocates exactly what is needed, 16, without the doubling seen when growing by
    // push_back.
    core::string direct("abcdefghijklmnop");
    EXPECT_TRUE(direct.owns_data());
    EXPECT_EQ(16u, direct.capacity());

    // Appending more than doubling would give takes the new size.
    core::string small("abc");
    // 3 + 40 = 43 characters, which is more than the doubled 30.
    small.append("0123456789012345678901234567890123456789");
    EXPECT_EQ(43u, small.capacity());
}

TEST(CoreStringTests, ReserveReallocatesOnlyFromTheCurrentCapacityUp)
{
    core::string s("short");
    // 15 equals the inline capacity, so no heap block is needed.
    s.reserve(15);
    EXPECT_TRUE(IsInline(s));

    s.reserve(40);
    EXPECT_TRUE(s.owns_data());
    EXPECT_EQ(40u, s.capacity());
    s.reserve(40); // same capacity: reallocated in place, nothing lost
    EXPECT_EQ(40u, s.capacity());
    // A request below the current capacity is ignored; reserve does not shrink.
    s.reserve(20);
    EXPECT_EQ(40u, s.capacity());
    EXPECT_STREQ("short", s.c_str());
}

TEST(CoreStringTests, ResizeGrowsExactlyAndFills)
{
    core::string s("abc");
    // Unlike push_back, resize does not double: growing from the inline 15 gives 20, not 30.
    s.resize(20, 'x');
    EXPECT_EQ(20u, s.capacity());
    EXPECT_STREQ("abcxxxxxxxxxxxxxxxxx", s.c_str());
    // Shrinking moves the terminator but keeps the block, so the capacity stays 20.
    s.resize(2);
    EXPECT_STREQ("ab", s.c_str());
    EXPECT_EQ(20u, s.capacity());
}

TEST(CoreStringTests, LabelsFollowTheConstructor)
{
    EXPECT_EQ(kMemString, core::string().get_memory_label());
    EXPECT_EQ(kMemString, core::string("text").get_memory_label());

    core::string labelled("a long enough text to need a heap block", kMemFile);
    EXPECT_EQ(kMemFile, labelled.get_memory_label());
    EXPECT_EQ(kMemFile, core::string(labelled).get_memory_label());
    // Taking a part through the constructor falls back to the default label, whereas a full copy
    // and substr keep the label of their source.
    EXPECT_EQ(kMemString, core::string(labelled, 2, 4).get_memory_label());
    EXPECT_EQ(kMemTempAlloc, core::string(labelled, 2, 4, kMemTempAlloc).get_memory_label());
    EXPECT_EQ(kMemFile, core::string(3, 'z', kMemFile).get_memory_label());
    EXPECT_EQ(kMemFile, labelled.substr(1, 3).get_memory_label());

    core::string_with_label<1> scratch;
    EXPECT_EQ(kMemTempAlloc, scratch.get_memory_label());
    // Converting between string types copies the text, while the label comes from the destination
    // type.
    core::string_with_label<1> converted(labelled);
    EXPECT_EQ(kMemTempAlloc, converted.get_memory_label());
    EXPECT_EQ(labelled, converted);

    // Assignment never changes the label.
    core::string target(kMemManager);
    target = labelled;
    EXPECT_EQ(kMemManager, target.get_memory_label());
}

TEST(CoreStringTests, ConstructorsClipAndConvert)
{
    core::string source("hello world");
    // Only 5 characters remain after position 6, so the count of 100 is clipped to 5.
    EXPECT_STREQ("world", core::string(source, 6, 100).c_str());
    EXPECT_STREQ("", core::string(source, 50, 2).c_str()); // position past the end clips to empty
    EXPECT_STREQ("hel", core::string("hello", size_t(3)).c_str());
    EXPECT_STREQ("zzzz", core::string(4, 'z').c_str());
    EXPECT_STREQ("", core::string(static_cast<const char*>(nullptr)).c_str());

    std::string stdText("from the standard library");
    EXPECT_STREQ(stdText.c_str(), core::string(stdText).c_str());

    // The array has no terminator, so the end pointer alone decides where the text stops.
    const char range[] = {'r', 'a', 'n', 'g', 'e'};
    core::string fromRange(range, range + 5);
    EXPECT_STREQ("range", fromRange.c_str());
}

TEST(CoreStringTests, CopyingExternalTextSharesItAndWritingCopiesItFirst)
{
    static const char kText[] = "external characters that are long";
    core::string a = core::string::create_from_external(kText);
    ASSERT_TRUE(a.is_external());
    EXPECT_EQ(a.size(), a.capacity());

    core::string b(a);
    EXPECT_TRUE(b.is_external());
    // Equal pointers prove that the copy shares the external characters instead of duplicating
    // them.
    EXPECT_EQ(kText, b.data());

    // Read-only access does not copy.
    const core::string& cb = b;
    EXPECT_EQ(kText, cb.begin());

    // The non-const begin() must make the private copy before it returns, because the caller can
    // write through the result at once.
    b.begin()[0] = 'E';
    EXPECT_FALSE(b.is_external());
    EXPECT_EQ(b.size(), b.capacity());
    EXPECT_EQ('E', b[0]);
    // The write went to b's own copy, so the shared characters are unchanged and a still points to
    // them.
    EXPECT_EQ('e', kText[0]);
    EXPECT_TRUE(a.is_external());

    // Short external text copies into the inline buffer.
    core::string shortExt = core::string::create_from_external(kText, size_t(5));
    // Five characters fit in the inline buffer, so the copy made by the write needs no heap block.
    shortExt[0] = 'X';
    EXPECT_TRUE(IsInline(shortExt));
    EXPECT_STREQ("Xxter", shortExt.c_str());
}

// External text need not end in a NUL and belongs to someone else: no operation may
// write into it or read past its end.
TEST(CoreStringTests, OperationsOnExternalTextNeverWriteIntoIt)
{
    // There is no room for a NUL here. The strings below cover only the first 20 bytes, so a
    // terminator written at index 20 would overwrite the X and be noticed.
    char buffer[24];
    memcpy(buffer, "0123456789abcdefghijXYZW", 24);
    const std::string original(buffer, 24);

    struct Case
    {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*op)(core::string& s);
        const char* expected;
    };
    const Case cases[] = {
        {"resize down", [](core::string& s) { s.resize(4); }, "0123"},
        {"erase", [](core::string& s) { s.erase(0, 2); }, "23456789abcdefghij"},
        {"clear", [](core::string& s) { s.clear(); }, ""},
        {"replace", [](core::string& s) { s.replace(1, 2, "--"); }, "0--3456789abcdefghij"},
        {"assign own piece", [](core::string& s) { s.assign(s.data() + 10, 5); }, "abcde"},
        {"append own text", [](core::string& s) { s.append(s.data(), 3); }, "0123456789abcdefghij012"},
        {"index write", [](core::string& s) { s[19] = '!'; }, "0123456789abcdefghi!"},
    };
    for (const Case& c : cases)
    {
        core::string s = core::string::create_from_external(buffer, size_t(20));
        c.op(s);
        // The result must be properly terminated even though the external buffer is not.
        EXPECT_STREQ(c.expected, s.c_str()) << c.name;
        // Compares all 24 bytes, including the four beyond the string.
        EXPECT_EQ(original, std::string(buffer, 24)) << c.name;
    }
}

TEST(CoreStringTests, AssigningAPieceOfItselfMovesInPlace)
{
    core::string s("the quick brown fox jumps over");
    // Remembered to show that the assignment reuses the block instead of allocating.
    const char* block = s.data();
    size_t capacity = s.capacity();
    // Source 4 to 14 and destination 0 to 10 overlap, so the characters have to be moved in a way
    // that allows overlap.
    s.assign(s.data() + 4, 11);
    EXPECT_STREQ("quick brown", s.c_str());
    EXPECT_EQ(block, s.data());
    EXPECT_EQ(capacity, s.capacity());

    // Assignment of other text of at most 15 characters to a heap string keeps the block.
    s = "tiny";
    EXPECT_EQ(block, s.data());
}

TEST(CoreStringTests, AppendingAStringToItselfSurvivesReallocation)
{
    // Lengths 0, 1, 15 and 16 cover staying inline, going from inline to heap (15 to 30) and
    // outgrowing a full heap block (16 to 32).
    const char* starts[] = {"", "x", "abcdefghijklmno", "abcdefghijklmnop"};
    for (const char* start : starts)
    {
        core::string s(start);
        s.append(s);
        EXPECT_EQ(std::string(start) + start, Std(s)) << start;
    }

    // An owned string filled to capacity.
    core::string full("0123456789abcdef");
    ASSERT_EQ(full.size(), full.capacity());
    // The block is full, so it must grow while the source still lies in the old one. The result
    // fills 32 characters, so the append of 3 that follows forces growth again.
    full += full;
    full.append(full.data() + 1, 3);
    EXPECT_STREQ("0123456789abcdef0123456789abcdef123", full.c_str());
}

TEST(CoreStringTests, ReplaceMatchesTheStandardStringForOutsideAndInsideSources)
{
    std::string base;
    for (int i = 0; i < 5000; ++i)
        base.push_back(char('a' + i % 26));
    const std::string outside(3000, '#');

    struct Case
    {
        // Positions and lengths are chosen at the edges: position 5000 is the end of the text,
        // offset 4997 with length 3 reads its last characters, and a count of 50000 at position 2
        // is clipped to 4998.
        size_t pos, count, srcOffset, length;
    };
    // 1999 and 2000 characters straddle the stack/heap temporary.
    const Case cases[] = {{0, 10, 100, 1999}, {0, 10, 100, 2000}, {4000, 3, 0, 2000},
                          {10, 2000, 5, 3},   {10, 3, 4997, 3},   {5000, 0, 0, 4},
                          {2, 50000, 7, 4},   {0, 0, 0, 0},       {100, 5, 100, 5}};
    for (const Case& c : cases)
    {
        // Runs each case twice, first with a separate source and then with one inside the string
        // being replaced.
        for (int inside = 0; inside < 2; ++inside)
        {
            core::string s(base.c_str());
            std::string expected = base;
            const char* src = inside ? s.data() + c.srcOffset : outside.c_str();
            // Taken before the replace, which may overwrite or move the characters src points to.
            std::string srcCopy(src, c.length);
            s.replace(c.pos, c.count, src, c.length);
            expected.replace(c.pos, c.count, srcCopy);
            EXPECT_EQ(expected, Std(s)) << "pos " << c.pos << " count " << c.count << " length " << c.length
                                        << " inside " << inside;
            // Std copies by size and would not reveal a missing terminator, so it is checked
            // separately.
            EXPECT_EQ(0, s.c_str()[s.size()]);
        }
    }
}

TEST(CoreStringTests, ErasePositionsAreClipped)
{
    core::string s("abcdef");
    s.erase(2, 2);
    EXPECT_STREQ("abef", s.c_str());
    // Without a count everything from the position on is erased: "abef" becomes "abe".
    s.erase(3);
    EXPECT_STREQ("abe", s.c_str());
    s.erase(10, 1); // past the end: reported and ignored
    EXPECT_STREQ("abe", s.c_str());
    s.replace(10, 1, "z"); // past the end: reported, replaced at the end
    EXPECT_STREQ("abez", s.c_str());
}

TEST(CoreStringTests, CompareAndOrderingTreatBytesAsUnsigned)
{
    struct Case
    {
        const char* a;
        const char* b;
        // The exact result, not just its sign: the difference of the first unequal bytes, or of
        // the lengths if one text is a prefix of the other. "a" against "c" gives 97 - 99 = -2,
        // and "" against "xy" gives 0 - 2 = -2. Byte 0x80 counts as 128, so against "a" the result
        // is 31; as a signed char it would be negative.
        int expected;
    };
    const Case cases[] = {
        {"ab", "abc", -1},     {"abc", "ab", 1},    {"b", "a", 1},  {"a", "c", -2},
        {"", "", 0},           {"same", "same", 0}, {"", "xy", -2}, {"\x80", "a", 0x80 - 'a'},
        {"A", "a", 'A' - 'a'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, core::string(c.a).compare(core::string(c.b))) << c.a << " vs " << c.b;

    core::string ascii("zebra");
    // 0xC3 is 195 and 'z' is 122, so the accented text sorts last; signed bytes would reverse
    // this.
    core::string utf8("\xC3\xA9t\xC3\xA9"); // starts with a byte above 0x7F
    EXPECT_TRUE(ascii < utf8);
    EXPECT_FALSE(utf8 < ascii);
    EXPECT_TRUE(utf8 > ascii);
    EXPECT_TRUE(core::string("ab") < core::string("abc"));
    EXPECT_FALSE(core::string("abc") < core::string("abc"));

    EXPECT_TRUE(core::string("abc") == "abc");
    EXPECT_TRUE("abc" == core::string("abc"));
    // Tried in both directions, so a comparison that stops at the end of the shorter text would
    // fail.
    EXPECT_TRUE(core::string("abc") != "abcd");
    EXPECT_TRUE(core::string("abcd") != "abc");
    EXPECT_TRUE(core::string("abc") != core::string("abd"));
}

TEST(CoreStringTests, FindAndRfind)
{
    const size_t npos = core::string::npos;
    core::string s("abcabcab"); // size 8
    struct Case
    {
        const char* needle;
        size_t count;
        size_t pos;
        // find gives the first match starting at pos or later, rfind the last one starting at pos
        // or earlier. "ab" starts at 0, 3 and 6, so from 7 find has no match and rfind gives 6. An
        // empty needle at 20 shows a difference: find returns 20 itself, while rfind clips to the
        // size, 8.
        size_t find;
        size_t rfind;
    };
    const Case cases[] = {
        {"abc", 3, 0, 0, 0},     {"abc", 3, 1, 3, 0},      {"abc", 3, 4, npos, 3},
        {"ab", 2, 7, npos, 6},   {"cab", 3, 0, 2, npos},   {"zz", 2, 0, npos, npos},
        {"", 0, 5, 5, 5},        {"", 0, 20, 20, 8},       {"abcabcabc", 9, 0, npos, npos},
        {"b", 1, npos, npos, 7}, {"abcabcab", 8, 0, 0, 0}, {"a", 1, 6, 6, 6},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.find, s.find(c.needle, c.pos, c.count)) << c.needle << " @" << c.pos;
        EXPECT_EQ(c.rfind, s.rfind(c.needle, c.pos, c.count)) << c.needle << " @" << c.pos;
    }
    EXPECT_EQ(2u, s.find('c'));
    EXPECT_EQ(5u, s.rfind('c'));
    EXPECT_EQ(npos, core::string().find("a"));
    EXPECT_EQ(0u, core::string().rfind(""));
}

TEST(CoreStringTests, FindOfSets)
{
    const size_t npos = core::string::npos;
    core::string path("dir/sub/file.txt"); // size 16
    EXPECT_EQ(7u, path.find_last_of("/\\"));
    // The position is the last index examined, so the slash at 7 is out of reach and the one at 3
    // is found.
    EXPECT_EQ(3u, path.find_last_of("/", 6));
    EXPECT_EQ(12u, path.find_last_of('.'));
    EXPECT_EQ(npos, path.find_last_of("#"));
    EXPECT_EQ(npos, path.find_last_of('x', 2));
    // A limit of 0 still examines the first character.
    EXPECT_EQ(0u, path.find_last_of('d', 0));
    EXPECT_EQ(npos, core::string().find_last_of("/"));
    EXPECT_EQ(npos, core::string().find_last_of('/'));

    // Size 10: blanks at 0 to 2, "value" at 3 to 7, blanks at 8 and 9.
    core::string padded("  \tvalue \t");
    EXPECT_EQ(3u, padded.find_first_not_of(" \t"));
    EXPECT_EQ(5u, padded.find_first_not_of(" \t", 5));
    EXPECT_EQ(npos, padded.find_first_not_of(" \t", 10));
    // An empty set excludes nothing, so the starting position itself is the answer.
    EXPECT_EQ(4u, padded.find_first_not_of("", 4));
    EXPECT_EQ(npos, core::string("   ").find_first_not_of(" "));

    EXPECT_EQ(7u, padded.find_last_not_of(" \t"));
    // The set holds only a space, so the tab at index 2 already qualifies.
    EXPECT_EQ(2u, padded.find_last_not_of(" ", 2));
    EXPECT_EQ(9u, padded.find_last_not_of(""));
    EXPECT_EQ(4u, padded.find_last_not_of("", 4));
    EXPECT_EQ(npos, core::string("   ").find_last_not_of(" "));
    EXPECT_EQ(npos, core::string().find_last_not_of(""));
}

TEST(CoreStringTests, ConcatenationTakesTheLabelOfTheStringOperand)
{
    core::string left("left", kMemFile);
    core::string right("right", kMemManager);
    // Both operands have a label; the left one decides.
    core::string both = left + right;
    EXPECT_STREQ("leftright", both.c_str());
    EXPECT_EQ(kMemFile, both.get_memory_label());

    core::string withC = right + " side";
    EXPECT_STREQ("right side", withC.c_str());
    EXPECT_EQ(kMemManager, withC.get_memory_label());

    // A literal carries no label, so the right operand supplies it.
    core::string cFirst = "the " + right;
    EXPECT_STREQ("the right", cFirst.c_str());
    EXPECT_EQ(kMemManager, cFirst.get_memory_label());

    core::string withChar = left + '!';
    EXPECT_STREQ("left!", withChar.c_str());
    EXPECT_EQ(kMemFile, withChar.get_memory_label());

    // Concatenation reserves exactly the combined size.
    core::string longer = core::string("0123456789") + core::string("0123456789");
    EXPECT_EQ(20u, longer.capacity());
}

TEST(CoreStringTests, SwapExchangesBlocksOrTextButNeverLabels)
{
    core::string a("first string on the heap");
    core::string b("second string on the heap too");
    // Both strings have the same label, so the swap can trade blocks; the saved pointers prove
    // that no text was copied.
    const char* aBlock = a.data();
    const char* bBlock = b.data();
    a.swap(b);
    EXPECT_EQ(bBlock, a.data());
    EXPECT_EQ(aBlock, b.data());
    EXPECT_STREQ("second string on the heap too", a.c_str());

    core::string inlineText("short", kMemFile);
    core::string heapText("a string long enough for the heap");
    // The labels differ here, so the text changes sides while each string keeps its label.
    inlineText.swap(heapText);
    EXPECT_STREQ("a string long enough for the heap", inlineText.c_str());
    EXPECT_STREQ("short", heapText.c_str());
    EXPECT_EQ(kMemFile, inlineText.get_memory_label());
    EXPECT_EQ(kMemString, heapText.get_memory_label());

    inlineText.swap(inlineText);
    EXPECT_STREQ("a string long enough for the heap", inlineText.c_str());
}

TEST(CoreStringTests, MovedStringsLeaveAnEmptySource)
{
    core::string source("a string long enough for the heap");
    const char* block = source.data();
    core::string moved(std::move(source));
    // The same address shows that the block was adopted, not copied.
    EXPECT_EQ(block, moved.data());
    // The moved-from string is read on purpose: it must remain a valid empty string.
    EXPECT_TRUE(source.empty());
    EXPECT_STREQ("", source.c_str());

    // Different labels copy instead of adopting a block of another label.
    core::string other(kMemFile);
    other = std::move(moved);
    EXPECT_STREQ("a string long enough for the heap", other.c_str());
    EXPECT_EQ(kMemFile, other.get_memory_label());
    // The target has label kMemFile and the block came from kMemString, so the text must be in a
    // new block.
    EXPECT_NE(block, other.data());
}

TEST(CoreStringTests, IteratorRangeAppendGrowsExactly)
{
    const char text[] = "0123456789abcdefghij";
    core::string s;
    // The array has 21 elements including the terminator; the range stops before it.
    s.append(text, text + 20);
    EXPECT_STREQ(text, s.c_str());
    // Exactly 20, where doubling the inline 15 would have given 30.
    EXPECT_EQ(20u, s.capacity());
}

TEST(CoreStringTests, HashIsSeededXxHashOfTheCharacters)
{
    core::string s("GameObject");
    // The length of 10 leaves the terminator out of the hash.
    EXPECT_EQ(XXH32("GameObject", 10, 0x8F37154B), core::hash<core::string>()(s));
    core::string_with_label<1> scratch("GameObject");
    // The label is not part of the hash, so equal text hashes alike in both string types.
    EXPECT_EQ(core::hash<core::string>()(s), core::hash<core::string_with_label<1>>()(scratch));
}
} // namespace core_string_tests
