#pragma once
// The terrain's shaders built from their sources and loaded for a test, on a
// fake OpenGL ES device so that their runtime forms exist:
//
//   terrain_tests::TerrainShaders shaders({"TerrainDiffuse.shader", "Legacy-Diffuse.shader"});
//   Shader* diffuse = FindShaderByName("Nature/Terrain/Diffuse");
//
// The shaders are destroyed with the object. Main thread only.
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_TERRAIN_SHADER_SOURCES);

namespace terrain_tests
{
inline std::string ReadShaderSource(const char* file)
{
    std::ifstream in(std::string(ORRERY_TERRAIN_SHADER_SOURCES) + "/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every source the terrain looks up by name; a shader's dependencies load before it.
inline std::vector<const char*> AllTerrainShaderSources()
{
    return {"Legacy-Diffuse.shader",
            "TerrainStandard-AddPass.shader",
            "TerrainDiffuse-AddPass.shader",
            "TerrainSpecular-AddPass.shader",
            "TerrainSpecular-Base.shader",
            "TerrainStandard.shader",
            "TerrainDiffuse.shader",
            "TerrainSpecular.shader",
            "TerrainDetails-Vertexlit.shader",
            "TerrainDetails-WavingDoublePass.shader",
            "TerrainDetails-BillboardWavingDoublePass.shader"};
}

class TerrainShaders
{
public:
    explicit TerrainShaders(const std::vector<const char*>& files = AllTerrainShaderSources())
    {
        for (const char* file : files)
            if (Shader* shader =
                    shader_test_support::LoadBuiltShader(ReadShaderSource(file), ORRERY_TERRAIN_SHADER_SOURCES))
                m_Shaders.push_back(shader->GetInstanceID());
    }
    ~TerrainShaders()
    {
        for (int id : m_Shaders)
            if (::Object* shader = ::Object::IDToPointer(id))
                DestroySingleObject(shader);
    }
    TerrainShaders(const TerrainShaders&) = delete;
    TerrainShaders& operator=(const TerrainShaders&) = delete;
    size_t Count() const { return m_Shaders.size(); }

    shader_test_support::FakeGLESDevice device;

private:
    std::vector<int> m_Shaders;
};
} // namespace terrain_tests
