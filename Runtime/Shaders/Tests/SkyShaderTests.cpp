// The sky shaders of the repository build, with the pass layout the skybox draws them by.
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

// Builds both skybox shaders as builtin records, then parses their source text separately to count
// passes in the first sub-shader. Each source is looked up by file name in the folder the build
// path macro declares.
ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace
{
size_t PassCountOf(const char* file)
{
    const std::string folder = ORRERY_BUILTIN_SHADER_SOURCES;
    std::ifstream in(folder + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    BuiltShaderSource source;
    core::string error;
    EXPECT_TRUE(ParseShaderSource(text.str().c_str(), source, error, folder.c_str())) << error.c_str();
    // A source without sub-shaders counts as zero passes, so the caller's comparison fails instead
    // of indexing an empty list.
    return source.form->m_SubShaders.empty() ? 0 : source.form->m_SubShaders[0].m_Passes.size();
}
} // namespace

TEST(SkyShaders, BuildWithOnePassForTheSphereAndSixForTheCube)
{
    std::vector<uint8_t> record;
    EXPECT_TRUE(BuildBuiltinShaderRecord("Skybox-Procedural.shader", record));
    EXPECT_TRUE(BuildBuiltinShaderRecord("Skybox-6Sided.shader", record));
    EXPECT_EQ(1u, PassCountOf("Skybox-Procedural.shader"));
    EXPECT_EQ(6u, PassCountOf("Skybox-6Sided.shader"));
}
