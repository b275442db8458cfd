/*
 * Tests the text packager against the kit that consumes its output. The project's sources must
 * build into packages that a linker accepts, and a small graph must come out byte for byte as when
 * its structures are passed to substanceWritePackage directly. A table of broken texts checks the
 * error messages.
 */
#include <gtest/gtest.h>

#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/SubstancePackager/SubstancePackager.h"

#include <fstream>
#include <sstream>

ORRERY_DECLARE_BUILD_PATH(ORRERY_PROCEDURAL_SOURCES);

namespace substance_packager_tests
{
TEST(SubstancePackager, TheProjectSourcesBuildPackagesTheKitLinks)
{
    for (const char* name : {"/Checker.txt", "/CheckerOther.txt"})
    {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(ORRERY_PROCEDURAL_SOURCES) + name);
        ASSERT_TRUE(in.good());
        std::stringstream text;
        text << in.rdbuf();
        std::vector<uint8_t> package;
        std::string error;
        ASSERT_TRUE(BuildSubstancePackage(text.str(), package, error)) << error;
        SubstanceLinkerContext* context = nullptr;
        SubstanceLinkerHandle* linker = nullptr;
        ASSERT_EQ(0, substanceLinkerContextInit(&context, 0x10001, 27));
        ASSERT_EQ(0, substanceLinkerHandleInit(&linker, context));
        // package lives until the end of this pass, after the linker and the context are released.
        EXPECT_EQ(0, substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()));
        SubstanceShuffleRecord record{};
        for (uint32_t c = 0; c < 4; ++c)
            record.channels[c] = {10, c, 0, 1};
        uint32_t uid = 0;
        EXPECT_EQ(0, substanceLinkerHandleCreateOutput(linker, &uid, 0, 1, 2, &record));
        substanceLinkerHandleRelease(linker);
        substanceLinkerContextRelease(context);
    }
}

TEST(SubstancePackager, ColoursAreReadAsRRGGBBAAAndMistakesNameTheirLine)
{
    std::vector<uint8_t> package;
    std::string error;
    ASSERT_TRUE(BuildSubstancePackage("graph g\noutput 5 solid 11223344 00000000\n", package, error)) << error;
    // Colour 11223344 becomes 0x44332211 with red lowest, 00000000 becomes 0, and the parameter is
    // 0 because the line leaves it out.
    const SubstancePackageOutput expected[] = {{5, kSubstanceOutputSolid, 0x44332211u, 0, 0}};
    const SubstancePackageGraph graph = {"g", nullptr, 0, expected, 1};
    std::vector<uint8_t> direct(substanceWritePackage(&graph, 1, nullptr, 0));
    substanceWritePackage(&graph, 1, direct.data(), direct.size());
    EXPECT_EQ(direct, package);

    // The texts cover a missing graph line, an unknown type, drawing and keyword, and an empty
    // source; the comment in the third still counts as a line.
    const std::pair<const char*, const char*> bad[] = {
        {"input 1 int x\n", "line 1: expected 'graph <name>' first"},
        {"graph g\ninput 1 vec2 x\n", "line 2: unknown type 'vec2'"},
        {"graph g\n# note\noutput 1 stripes ff0000ff 00ff00ff\n", "line 3: expected 'output"},
        {"graph g\nsize 4\n", "line 2: unknown line 'size'"},
        {"", "no graph"},
    };
    for (const auto& c : bad)
    {
        EXPECT_FALSE(BuildSubstancePackage(c.first, package, error)) << c.first;
        // find returning 0 means the message starts with the expected text.
        EXPECT_EQ(0u, error.find(c.second)) << error;
    }
}
} // namespace substance_packager_tests
