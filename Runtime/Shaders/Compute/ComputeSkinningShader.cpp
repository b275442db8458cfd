/*
 * Connects the device's compute skinning to a ComputeShader. The two setters store a shader and a
 * source function in shared pointers, then install a dispatcher, or null once both are null. When
 * called, the dispatcher takes the set shader or else asks the source, and DispatchComputeSkinning
 * binds the inputs and runs a single row of groups.
 */
#include "Runtime/Shaders/Compute/ComputeSkinningShader.h"

#include "Runtime/Shaders/Compute/ComputeShader.h"

namespace compute_skinning_shader_detail
{
struct SkinningNames
{
    Tintwork::FastPropertyName bones, sourceVBO, sourceSkin, vertsOut, vertCount;
};

// Interned on first use.
const SkinningNames& Names()
{
    static const SkinningNames names = []
    {
        SkinningNames n;
        n.bones.Init("g_mBones");
        n.sourceVBO.Init("g_SourceVBO");
        n.sourceSkin.Init("g_SourceSkin");
        n.vertsOut.Init("g_MeshVertsOut");
        n.vertCount.Init("g_VertCount");
        return n;
    }();
    return names;
}

ComputeShader* s_SkinningShader = nullptr;
ComputeSkinningShaderSource* s_ShaderSource = nullptr;

bool DispatchWithInstalledShader(const ComputeSkinningDispatch& dispatch)
{
    ComputeShader* shader = s_SkinningShader;
    // The source's answer isn't stored, so each dispatch asks again and a null answer just makes
    // this one return false.
    if (shader == nullptr && s_ShaderSource != nullptr)
        shader = s_ShaderSource();
    return shader != nullptr && DispatchComputeSkinning(*shader, dispatch);
}

void InstallDispatcher()
{
    // Clearing one pointer keeps the dispatcher while the other is still set.
    const bool any = s_SkinningShader != nullptr || s_ShaderSource != nullptr;
    SetComputeSkinningDispatcher(any ? &DispatchWithInstalledShader : nullptr);
}
} // namespace compute_skinning_shader_detail

bool DispatchComputeSkinning(ComputeShader& shader, const ComputeSkinningDispatch& dispatch)
{
    using namespace compute_skinning_shader_detail;
    // Checked while still signed: -1 cast to unsigned would become a huge kernel index.
    if (dispatch.kernel < 0 || dispatch.kernel >= shader.GetKernelCount())
        return false;
    const SkinningNames& names = Names();
    const unsigned kernel = unsigned(dispatch.kernel);
    // A local of exactly 4 bytes, matching the byte count passed with its address.
    const int32_t vertexCount = dispatch.vertexCount;
    shader.SetValueParam(names.vertCount, 4, &vertexCount);
    shader.SetBufferParam(kernel, names.bones, dispatch.bones);
    shader.SetBufferParam(kernel, names.sourceVBO, dispatch.sourceVBO);
    shader.SetBufferParam(kernel, names.sourceSkin, dispatch.sourceSkin);
    shader.SetBufferParam(kernel, names.vertsOut, dispatch.vertsOut);
    return shader.DispatchComputeShader(kernel, dispatch.groupsX, 1, 1);
}

void SetComputeSkinningShaderSource(ComputeSkinningShaderSource* source)
{
    compute_skinning_shader_detail::s_ShaderSource = source;
    compute_skinning_shader_detail::InstallDispatcher();
}

void SetComputeSkinningShader(ComputeShader* shader)
{
    compute_skinning_shader_detail::s_SkinningShader = shader;
    compute_skinning_shader_detail::InstallDispatcher();
}
