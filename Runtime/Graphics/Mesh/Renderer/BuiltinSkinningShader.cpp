/*
 * Returns one built-in compute shader, remembering it between calls as an integer ID, so a
 * destroyed shader shows up as a failed lookup and not as a dangling pointer.
 */
#include "Runtime/Graphics/Mesh/Renderer/BuiltinSkinningShader.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"

namespace builtin_skinning_shader_detail
{
int s_KeptInstanceID = 0;
} // namespace builtin_skinning_shader_detail

ComputeShader* GetBuiltinSkinningShader()
{
    using builtin_skinning_shader_detail::s_KeptInstanceID;
    if (s_KeptInstanceID != 0)
        if (ComputeShader* kept = ComputeShader::FindByInstanceID(s_KeptInstanceID))
            return kept;
    // A stale ID is cleared before reloading, so both failure returns below leave the cache empty.
    s_KeptInstanceID = 0;
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    if (builtins == nullptr)
        return nullptr;
    Object* loaded = builtins->GetResource(TypeOf<ComputeShader>(), "internalskinning.compute");
    if (loaded == nullptr)
        return nullptr;
    s_KeptInstanceID = loaded->GetInstanceID();
    return static_cast<ComputeShader*>(loaded);
}
