/*
 * Links script renderers, skinned meshes, fog and quality settings, skyboxes and culling groups
 * with their native objects. Calls from scripts arrive at the registered entry points, which
 * resolve their objects and read or write native state. Calls to scripts leave through three
 * callbacks that RegisterRendererBindings installs, for culling events, the render loop and the
 * pipeline's materials. These callbacks first test that the managed runtime is there and return
 * without doing anything when it is not.
 */
#include "Runtime/Scripting/Bindings/Renderer/RendererBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/ScriptableRenderPipeline.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/Bindings/Math/BindingSupport.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/Transform.h"

namespace renderer_bindings
{
using namespace binding_support;
typedef AABB* BoundsRef;

#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/Renderer/RendererInternalCalls.def"
#undef ORRERY_ICALL

Obj Wrapper(Object* object)
{
    return object ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// For arguments, as opposed to receivers: a wrapper without a native object, or with one of
// another type, becomes null and does not raise. Setters pass that null on as an empty reference.
template <class T> T* Argument(Obj value)
{
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(value);
    return object && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

Obj Renderer_CUSTOM_GetSharedMaterial(Obj self)
{
    Renderer& renderer = Receiver<Renderer>(self);
    // Slot 0 exists only if the count is at least 1; a renderer without materials reads as null.
    if (renderer.GetMaterialCount() < 1)
        return nullptr;
    return Wrapper(static_cast<Material*>(renderer.GetMaterial(0)));
}

// At least one slot: the first material is replaced, later slots stay.
Void Renderer_CUSTOM_SetMaterial(Obj self, Obj material)
{
    Material* value = Argument<Material>(material);
    Renderer& renderer = Receiver<Renderer>(self);
    // A count of 0 grows to 1 so that index 0 exists, and 1 stays 1. With 2 or more the call is
    // skipped, since setting the count to 1 would drop the later slots.
    if (renderer.GetMaterialCount() < 2)
        renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(value), 0);
}
Bool Renderer_Get_Custom_PropEnabled(Obj self)
{
    return Receiver<Renderer>(self).GetEnabled() ? 1 : 0;
}
I4 Renderer_Get_Custom_PropSortingLayerID(Obj self)
{
    return I4(Receiver<Renderer>(self).GetSortingLayerID());
}
I4 Renderer_Get_Custom_PropSortingOrder(Obj self)
{
    // Read as a signed 16-bit value, so a stored 0xFFFF reaches the script as -1.
    return I4(int16_t(Receiver<Renderer>(self).GetSortingOrder()));
}

Obj SkinnedMeshRenderer_Get_Custom_PropSharedMesh(Obj self)
{
    return Wrapper(static_cast<Mesh*>(Receiver<SkinnedMeshRenderer>(self).GetMesh()));
}
Void SkinnedMeshRenderer_Set_Custom_PropSharedMesh(Obj self, Obj mesh)
{
    Mesh* value = Argument<Mesh>(mesh);
    Receiver<SkinnedMeshRenderer>(self).SetMesh(PPtr<Mesh>(value));
}
Void SkinnedMeshRenderer_CUSTOM_SetLocalAABB_Injected(Obj self, BoundsRef bounds)
{
    Receiver<SkinnedMeshRenderer>(self).SetLocalAABB(*bounds);
}

// One reference per element, by instance id (0 for a null element).
Void SkinnedMeshRenderer_Set_Custom_PropBones(Obj self, Obj bones)
{
    ScriptingArrayPtr array = scripting_cast_object_to_array(bones);
    const uintptr_t count = scripting_array_length_safe(array);
    // The list is needed only for this call, so it uses temporary memory, reserved once at its
    // final size.
    dynamic_array<PPtr<Transform>> list(kMemTempAlloc);
    list.reserve(count);
    for (uintptr_t i = 0; i < count; ++i)
    {
        Obj element = *static_cast<Obj*>(scripting_array_element_ptr(array, i, sizeof(void*)));
        // A null element still takes its place: three elements with a null in the middle give
        // three entries, the second with id 0, so the later bones keep their index.
        list.push_back(PPtr<Transform>(element ? Scripting::GetInstanceIDFor(element) : 0));
    }
    Receiver<SkinnedMeshRenderer>(self).SetBones(list);
}

// A scene without render settings reads the fog of new ones.
R4 RenderSettings_Get_Custom_PropFogStartDistance()
{
    // Looked up on each read and not cached, so the value comes from the settings that are current
    // at the time of the call. The other fog getters do the same.
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->m_LinearFogStart : RenderSettingsFogDefaults::linearStart;
}
R4 RenderSettings_Get_Custom_PropFogEndDistance()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->m_LinearFogEnd : RenderSettingsFogDefaults::linearEnd;
}
I4 RenderSettings_Get_Custom_PropFogMode()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->m_FogMode : RenderSettingsFogDefaults::mode;
}
R4 RenderSettings_Get_Custom_PropFogDensity()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->m_FogDensity : RenderSettingsFogDefaults::density;
}

I4 QualitySettings_Get_Custom_PropPixelLightCount()
{
    return GetQualitySettings().GetCurrent().pixelLightCount;
}
Void QualitySettings_Set_Custom_PropPixelLightCount(I4 value)
{
    GetQualitySettings().SetPixelLightCount(value);
}
I4 QualitySettings_Get_Custom_PropActiveColorSpace()
{
    return GetPlayerSettings().GetColorSpace();
}

Obj Skybox_Get_Custom_PropMaterial(Obj self)
{
    return Wrapper(Receiver<Skybox>(self).GetMaterial());
}
Void Skybox_Set_Custom_PropMaterial(Obj self, Obj material)
{
    Material* value = Argument<Material>(material);
    Receiver<Skybox>(self).SetMaterial(value);
}

// The field holds the native group, which goes with it.
Void CullingGroup_CUSTOM_Dispose(Obj self)
{
    // A null group is ignored here, while most entry points above resolve their receiver through
    // Receiver.
    if (self == nullptr)
        return;
    // The native pointer must be the first field of the script class, right after the object
    // header. A field placed before it would make the line below delete something else.
    void** field = reinterpret_cast<void**>(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize);
    // Deleting null does nothing, and the field is cleared afterwards, so a second Dispose, or a
    // finaliser that runs after one, finds nothing left to release.
    delete static_cast<CullingGroup*>(*field);
    *field = nullptr;
}
// The runtime runs finalisers on the main thread at its fixed point, never during
// culling, so the forgotten group is released here rather than leaked.
Void CullingGroup_CUSTOM_FinalizerFailure(Obj self)
{
    ErrorString("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will "
                "likely result in a crash.");
    // Goes through Dispose so that the field is cleared along with the release.
    CullingGroup_CUSTOM_Dispose(self);
}

// CullingGroup.SendEvents (group, events, count) while the runtime runs.
void SendManagedCullingGroupEvents(void* scriptObject, const CullingGroupEvent* events, int count)
{
    // Without a runtime, a script object or the method, the events are dropped silently.
    if (GetMonoManagerPtr() == nullptr || scriptObject == nullptr)
        return;
    ScriptingMethodPtr method = GetCoreScriptingClasses().cullingGroup_SendEvents;
    if (method == nullptr)
        return;
    // Built without a target object, so the group travels as the first argument. The events are
    // passed by address and not copied into a managed array, which is why the count has to follow
    // them.
    ScriptingInvocation invocation(method);
    invocation.AddObject(static_cast<ScriptingObjectPtr>(scriptObject));
    invocation.AddIntPtr(const_cast<CullingGroupEvent*>(events));
    invocation.AddInt(count);
    invocation.Invoke();
}
// RenderPipelineManager.DoRenderLoop_Internal (asset, cameras, context) while the runtime runs.
void DoManagedRenderLoop(Object* pipelineAsset, Camera* const* cameras, size_t count, ScriptableRenderContext& context)
{
    if (GetMonoManagerPtr() == nullptr)
        return;
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    ScriptingMethodPtr method = classes.renderPipelineManager_DoRenderLoop_Internal;
    // The camera class is tested along with the method because it is the element type of the array
    // below.
    if (method == nullptr || classes.camera == nullptr)
        return;
    ScriptingArrayPtr array = scripting_array_new(classes.camera, sizeof(void*), count);
    if (array == nullptr)
        return;
    // A null camera leaves a null element in its place, so the array has the same length and order
    // as the native list.
    for (size_t i = 0; i < count; ++i)
        *static_cast<ScriptingObjectPtr*>(scripting_array_element_ptr(array, i, sizeof(void*))) =
            cameras[i] != nullptr ? Scripting::ScriptingWrapperFor(cameras[i]) : nullptr;
    ScriptingInvocation invocation(method);
    invocation.AddObject(pipelineAsset != nullptr ? Scripting::ScriptingWrapperFor(pipelineAsset) : nullptr);
    invocation.AddArray(array);
    // The context is passed as a bare address without a wrapper; it stays the caller's, and
    // nothing here keeps it after the call.
    invocation.AddIntPtr(&context);
    invocation.Invoke();
}

// The material that the pipeline asset script's parameterless method returns, or null.
Material* InvokePipelineMaterialMethod(Object& pipelineAsset, const char* name)
{
    if (GetMonoManagerPtr() == nullptr)
        return nullptr;
    ScriptingObjectPtr asset = Scripting::ScriptingWrapperFor(&pipelineAsset);
    // Looked up by name on the class of the asset object itself, so the asset's own script type
    // decides which method runs. The 0 asks for a method without parameters.
    ScriptingMethodPtr method =
        asset != nullptr ? scripting_class_get_method_from_name(scripting_object_get_class(asset), name, 0) : nullptr;
    if (method == nullptr)
        return nullptr;
    ScriptingInvocation invocation(asset, method);
    ScriptingObjectPtr result = invocation.Invoke();
    Object* native = result != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(result) : nullptr;
    // A null result, a wrapper without a native object and an object of another type all end as
    // null, so the cast is made only on a Material.
    return native != nullptr && native->Is<Material>() ? static_cast<Material*>(native) : nullptr;
}
} // namespace renderer_bindings

void RegisterRendererBindings()
{
    // The engine reaches scripts through these pointers, so they are set along with the internal
    // calls that scripts use in the other direction.
    RenderPipelineManagedCalls& pipelineCalls = GetRenderPipelineManagedCalls();
    pipelineCalls.doRenderLoop = &renderer_bindings::DoManagedRenderLoop;
    pipelineCalls.invokeMaterialMethod = &renderer_bindings::InvokePipelineMaterialMethod;
    CullingGroup::SetSendEventsCallback(&renderer_bindings::SendManagedCullingGroupEvents);
// Expands the list that declared the prototypes once more, so an entry added there without a
// definition here fails at link time.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    binding_support::AddInternalCall(Request, reinterpret_cast<const void*>(&renderer_bindings::NativeName));
#include "Scripts/Engine/Renderer/RendererInternalCalls.def"
#undef ORRERY_ICALL
}
