#pragma once
// Shader variant warm-up: one dummy triangle is drawn with every pass and
// keyword set a collection lists, so that the device compiles those program
// variants before a frame needs them.
//
//   ShaderVariantCollection collection;
//   collection.GetShaders()[PPtr<Shader>(shader)].push_back({keywordSet, kPassForwardBase});
//   collection.WarmupShaders();          // once in the collection's life; later calls do nothing
//
// Main thread only, inside a device frame (begun and ended here when none is open).
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <map>
#include <vector>

class Shader;
class DynamicVBO;
struct DynamicVBOChunkHandle;
class MeshVertexFormat;
namespace Tintwork
{
class Pass;
struct ShaderPassContext;
} // namespace Tintwork

class ShaderVariantCollection
{
public:
    struct ShaderVariant
    {
        ShaderKeywordSet keywords;
        int32_t passType = kPassAlways; // ShaderPassType
    };
    typedef std::map<PPtr<Shader>, std::vector<ShaderVariant>> ShaderVariantMap;
    // Draws one pass of a shader's sub-shader with a keyword set; true when it drew.
    typedef bool WarmupFunc(Shader* shader, int subShaderIndex, Tintwork::Pass* pass, const ShaderKeywordSet& keywords,
                            DynamicVBO& vbo, DynamicVBOChunkHandle& chunk, Tintwork::ShaderPassContext& context);

    void WarmupShaders();
    // Calls `func` for every normal pass of every listed variant, in map order.
    void WarmupShadersImpl(WarmupFunc* func, DynamicVBO& vbo, DynamicVBOChunkHandle& chunk);

    ShaderVariantMap& GetShaders() { return m_Shaders; }
    bool IsWarmedUp() const { return m_WarmedUp; }

private:
    ShaderVariantMap m_Shaders;
    bool m_WarmedUp = false;
};

bool ShaderWarmupFuncImpl(Shader* shader, int subShaderIndex, Tintwork::Pass* pass, const ShaderKeywordSet& keywords,
                          DynamicVBO& vbo, DynamicVBOChunkHandle& chunk, Tintwork::ShaderPassContext& context);
// Applies the pass with the shader's default properties and draws the chunk; false when the pass cannot apply.
bool DrawVBOChunkWithPass(Shader* shader, Tintwork::Pass* pass, Tintwork::ShaderPassContext& context, DynamicVBO& vbo,
                          DynamicVBOChunkHandle& chunk);
// A released chunk of one zeroed triangle of the warm-up format, and the buffer
// holding it; null with the null device or when no chunk could be had.
DynamicVBO* GetDummyVBOChunk(DynamicVBOChunkHandle& chunk);
// Position, normal, colour, two texture coordinates and tangent: 60 bytes a vertex.
const MeshVertexFormat& GetWarmupShaderVertexFormat();
constexpr uint32_t kWarmupShaderChannelMask = 159;
constexpr uint32_t kWarmupShaderVertexSize = 60;
