/*
 * Carries script-side rendering calls to the native engine, drives a script-made render pipeline
 * and registers the classes with the runtime. The getters and setters go through a bound native
 * function and add at most a cast. Traffic the other way enters through SendEvents, which hands
 * culling changes to a script callback, and DoRenderLoop_Internal, which readies a pipeline and
 * then asks it to draw. The pipeline methods share two statics, the current asset and the pipeline
 * built from it. Registration has to come before the interface lookups, since it declares the
 * methods they search for.
 */
#include "Scripts/Engine/Renderer/RendererClasses.h"

#include "Scripts/Engine/Camera/CameraClasses.h"
#include "Scripts/Engine/Material/MaterialClasses.h"
#include "Scripts/Engine/Mesh/MeshClasses.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

// The managed half of every renderer and settings internal call: one binding
// slot per line, resolved by its request text on first use.
namespace renderer_icalls
{
// These aliases are in scope where the list is included below, so its signatures can be written
// with them.
typedef corvid::Object* Obj;
// A flag crosses the boundary as one byte, which is why get_enabled compares the result with 0.
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void Void;
typedef OrreryEngine::Bounds* BoundsRef;
// Parameters arrives with its own parentheses, so Return R4 with Parameters () becomes the pointer
// type R4(*)(). Class and Member are not used in this expansion.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/Renderer/RendererInternalCalls.def"
#undef ORRERY_ICALL
} // namespace renderer_icalls

// Yields the bound function itself, so a use reads as RENDERER_ICALL(Name)(arguments). It is
// undefined again at the end of the file.
#define RENDERER_ICALL(NativeName) renderer_icalls::NativeName.Get()

namespace OrreryEngine
{
namespace renderer_detail
{
const char* const kRenderingNameSpace = "OrreryEngine.Experimental.Rendering";

// Calls the interface method of the script object (its override), raising what it raises.
corvid::Object* CallInterface(const corvid::Class* interfaceClass, corvid::Object* target, const char* name,
                              void** arguments, int32_t count)
{
    // An instance call on null raises here, before the runtime is asked to look at the object's
    // class.
    if (!target)
        corvid::RaiseException("System", "NullReferenceException", "%s", "");
    // The lookup goes by name and parameter count, so count must match the declaration in
    // RegisterEngineRendererClasses: 0 for BuildPipeline, 2 for RenderCameras.
    CorvidMethod* method = corvid_class_get_method_from_name(const_cast<corvid::Class*>(interfaceClass), name, count);
    // The interface method has no body of its own; this step finds the one the target's class
    // supplies. A failed first lookup carries on as null, so one test covers both failures.
    CorvidMethod* resolved = method ? corvid_object_get_virtual_method(target, method) : nullptr;
    if (!resolved)
        corvid::RaiseException("System", "MissingMethodException", "Method '%s' not found.", name);
    // The runtime reports a script exception through this out parameter instead of throwing it, so
    // it has to be raised again by hand or the caller would carry on with a meaningless result.
    CorvidException* exception = nullptr;
    CorvidObject* result = corvid_runtime_invoke(resolved, target, arguments, &exception);
    if (exception)
        corvid::Raise(exception);
    // A value result comes back boxed, as with get_isDisposed, and the caller unboxes it. Callers
    // of void methods ignore it.
    return result;
}
} // namespace renderer_detail

using namespace renderer_detail;

// The binding returns a plain object and the cast is unchecked, so the native side must hand back
// a Material or null. The get_sharedMaterial accessor forwards here.
Material* Renderer::GetSharedMaterial()
{
    return static_cast<Material*>(RENDERER_ICALL(Renderer_CUSTOM_GetSharedMaterial)(this));
}
void Renderer::SetMaterial(Material* material)
{
    RENDERER_ICALL(Renderer_CUSTOM_SetMaterial)(this, material);
}
bool Renderer::get_enabled()
{
    return RENDERER_ICALL(Renderer_Get_Custom_PropEnabled)(this) != 0;
}
int32_t Renderer::get_sortingLayerID()
{
    return RENDERER_ICALL(Renderer_Get_Custom_PropSortingLayerID)(this);
}
int32_t Renderer::get_sortingOrder()
{
    return RENDERER_ICALL(Renderer_Get_Custom_PropSortingOrder)(this);
}

void SkinnedMeshRenderer::set_bones(corvid::ArrayOf<Transform*>* bones)
{
    // The binding takes a plain object, so the typed array is passed as one; the element type is
    // not checked on this side.
    RENDERER_ICALL(SkinnedMeshRenderer_Set_Custom_PropBones)(this, reinterpret_cast<corvid::Object*>(bones));
}
Mesh* SkinnedMeshRenderer::get_sharedMesh()
{
    return static_cast<Mesh*>(RENDERER_ICALL(SkinnedMeshRenderer_Get_Custom_PropSharedMesh)(this));
}
void SkinnedMeshRenderer::set_sharedMesh(Mesh* mesh)
{
    RENDERER_ICALL(SkinnedMeshRenderer_Set_Custom_PropSharedMesh)(this, mesh);
}
void SkinnedMeshRenderer::SetLocalAABB(Bounds value)
{
    // The bounds cross by address. They point at this call's own copy, which ends with the call,
    // so the native side must read them before it returns.
    RENDERER_ICALL(SkinnedMeshRenderer_CUSTOM_SetLocalAABB_Injected)(this, &value);
}

float RenderSettings::get_fogStartDistance()
{
    // The settings classes are static: no object goes with the call.
    return RENDERER_ICALL(RenderSettings_Get_Custom_PropFogStartDistance)();
}
float RenderSettings::get_fogEndDistance()
{
    return RENDERER_ICALL(RenderSettings_Get_Custom_PropFogEndDistance)();
}
int32_t RenderSettings::get_fogMode()
{
    return RENDERER_ICALL(RenderSettings_Get_Custom_PropFogMode)();
}
float RenderSettings::get_fogDensity()
{
    return RENDERER_ICALL(RenderSettings_Get_Custom_PropFogDensity)();
}

int32_t QualitySettings::get_pixelLightCount()
{
    return RENDERER_ICALL(QualitySettings_Get_Custom_PropPixelLightCount)();
}
void QualitySettings::set_pixelLightCount(int32_t value)
{
    RENDERER_ICALL(QualitySettings_Set_Custom_PropPixelLightCount)(value);
}
int32_t QualitySettings::get_activeColorSpace()
{
    return RENDERER_ICALL(QualitySettings_Get_Custom_PropActiveColorSpace)();
}

Material* Skybox::get_material()
{
    return static_cast<Material*>(RENDERER_ICALL(Skybox_Get_Custom_PropMaterial)(this));
}
void Skybox::set_material(Material* value)
{
    RENDERER_ICALL(Skybox_Set_Custom_PropMaterial)(this, value);
}

void CullingGroup::Dispose()
{
    // FinalizeCullingGroup reads a null m_Ptr as nothing left to release, so m_Ptr must be null
    // once a group has been disposed, or the finaliser reports it as well.
    RENDERER_ICALL(CullingGroup_CUSTOM_Dispose)(this);
}
void CullingGroup::FinalizerFailure()
{
    RENDERER_ICALL(CullingGroup_CUSTOM_FinalizerFailure)(this);
}
namespace renderer_detail
{
// A group never disposed is reported (and released) by the native half. Finalisers run on
// the main thread at the runtime's fixed point, outside culling.
void FinalizeCullingGroup(corvid::Object* object)
{
    // The cast is unchecked; it holds because this function is registered as the finaliser of
    // CullingGroup alone.
    CullingGroup* group = static_cast<CullingGroup*>(object);
    if (group->m_Ptr.value == nullptr)
        return;
    // A managed exception has no script caller to reach from a finaliser, so it is dropped here.
    // Other C++ exceptions still pass through.
    try
    {
        group->FinalizerFailure();
    }
    catch (const corvid::ManagedException&)
    {
    }
}
} // namespace renderer_detail

// Delivers the events in order, one callback invocation each. An exception raised by a handler
// leaves the loop, and the events after it are not delivered.
void CullingGroup::SendEvents(CullingGroup* group, corvid::IntPtr events, int32_t count)
{
    if (!group)
        corvid::RaiseException("System", "NullReferenceException", "%s", "");
    // With no listener or an empty run there is nothing to deliver, and the events pointer is
    // never read.
    if (!group->stateChangedCallback || count < 1)
        return;
    // The engine's memory is read in place as an array, so the struct must keep its 8-byte layout:
    // event 3 is read at byte 24.
    const CullingGroupEvent* run = static_cast<const CullingGroupEvent*>(events.value);
    for (int32_t i = 0; i < count; ++i)
    {
        // A handler may clear the callback part-way through the batch.
        CullingGroupStateChanged* callback = group->stateChangedCallback;
        // Unlike the quiet return before the loop, a callback lost during the batch raises. With
        // five events and a handler that clears the callback at index 1, index 2 raises and events
        // 2 to 4 are dropped.
        if (!callback)
            corvid::RaiseException("System", "NullReferenceException", "%s", "");
        // The handler is given the address of a local copy, so nothing it does to its argument
        // reaches the engine's run of events.
        CullingGroupEvent event = run[i];
        void* arguments[1] = {&event};
        callback->Invoke(arguments);
    }
}

namespace Experimental::Rendering
{
// Asks the asset to destroy its pipelines, then forgets both statics. The call comes first because
// it needs the asset; if it raises, both statics keep their values.
void RenderPipelineManager::CleanupRenderPipeline()
{
    if (s_CurrentPipelineAsset)
        CallInterface(corvid::ClassOf<IRenderPipelineAsset>::Get(), s_CurrentPipelineAsset, "DestroyPipelines", nullptr,
                      0);
    s_CurrentPipelineAsset = nullptr;
    s_CurrentPipeline = nullptr;
}

// Leaves s_CurrentPipeline ready for the given asset. The same asset with a live pipeline costs
// one get_isDisposed call, a different asset drops the old pipeline and builds anew, and a null
// asset ends with no pipeline built.
void RenderPipelineManager::PrepareRenderPipeline(corvid::Object* asset)
{
    if (asset != s_CurrentPipelineAsset)
    {
        // Must run before the new asset is stored, because the cleanup finds the old asset through
        // the static.
        if (s_CurrentPipelineAsset)
            CleanupRenderPipeline();
        s_CurrentPipelineAsset = asset;
    }
    if (!s_CurrentPipelineAsset)
        return;
    if (s_CurrentPipeline)
    {
        corvid::Object* disposed =
            CallInterface(corvid::ClassOf<IRenderPipeline>::Get(), s_CurrentPipeline, "get_isDisposed", nullptr, 0);
        // The unboxed flag is a byte, and a null result counts as not disposed. A live pipeline is
        // kept, while a disposed one falls through to be rebuilt from the same asset.
        if (!(disposed && *static_cast<uint8_t*>(corvid::Unbox(disposed)) != 0))
            return;
    }
    // Reached with no pipeline or with a disposed one. If the asset returns null, the static stays
    // null and the next call tries to build again.
    s_CurrentPipeline = CallInterface(corvid::ClassOf<IRenderPipelineAsset>::Get(), s_CurrentPipelineAsset,
                                      "BuildPipeline", nullptr, 0);
}

void RenderPipelineManager::DoRenderLoop_Internal(corvid::Object* asset, corvid::Array* cameras, corvid::IntPtr context)
{
    PrepareRenderPipeline(asset);
    // Null when no asset was given or the asset built nothing; this call then draws nothing.
    if (!s_CurrentPipeline)
        return;
    ScriptableRenderContext renderContext{context};
    // The context is a value type and goes by address, while the camera array is a reference and
    // goes as itself. The order follows the declared RenderCameras parameters.
    void* arguments[2] = {&renderContext, cameras};
    CallInterface(corvid::ClassOf<IRenderPipeline>::Get(), s_CurrentPipeline, "RenderCameras", arguments, 2);
}
} // namespace Experimental::Rendering

// Each step runs only if those before it succeeded, so the first refusal stops the rest. The order
// matters: a parent comes before its children, and an enclosing class before the class nested in
// it.
bool RegisterEngineRendererClasses(corvid::Image* image)
{
    using namespace corvid;
    using namespace Experimental::Rendering;
    const char* ns = "OrreryEngine";
    bool ok = CORVID_CLASS(image, Renderer, ns, "Renderer")
                  .Parent<Component>()
                  .Method<&Renderer::get_sharedMaterial>("get_sharedMaterial")
                  .Method<&Renderer::set_sharedMaterial>("set_sharedMaterial")
                  .Method<&Renderer::get_enabled>("get_enabled")
                  .Method<&Renderer::get_sortingLayerID>("get_sortingLayerID")
                  .Method<&Renderer::get_sortingOrder>("get_sortingOrder")
                  .Register() != nullptr;
    // Renderer has to be registered by now, since it is named as the parent.
    ok = ok && CORVID_CLASS(image, SkinnedMeshRenderer, ns, "SkinnedMeshRenderer")
                       .Parent<Renderer>()
                       .Method<&SkinnedMeshRenderer::set_bones>("set_bones")
                       .Method<&SkinnedMeshRenderer::get_sharedMesh>("get_sharedMesh")
                       .Method<&SkinnedMeshRenderer::set_sharedMesh>("set_sharedMesh")
                       .Method<&SkinnedMeshRenderer::set_localBounds>("set_localBounds")
                       .Method<&SkinnedMeshRenderer::SetLocalAABB>("SetLocalAABB")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, RenderSettings, ns, "RenderSettings")
                       .Sealed()
                       .Method<&RenderSettings::get_fogStartDistance>("get_fogStartDistance")
                       .Method<&RenderSettings::get_fogEndDistance>("get_fogEndDistance")
                       .Method<&RenderSettings::get_fogMode>("get_fogMode")
                       .Method<&RenderSettings::get_fogDensity>("get_fogDensity")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, QualitySettings, ns, "QualitySettings")
                       .Sealed()
                       .Method<&QualitySettings::get_pixelLightCount>("get_pixelLightCount")
                       .Method<&QualitySettings::set_pixelLightCount>("set_pixelLightCount")
                       .Method<&QualitySettings::get_activeColorSpace>("get_activeColorSpace")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Skybox, ns, "Skybox")
                       .Parent<Behaviour>()
                       .Sealed()
                       .Method<&Skybox::get_material>("get_material")
                       .Method<&Skybox::set_material>("set_material")
                       .Register() != nullptr;
    // The two padding bytes are registered too, so the fields add up to the full event: 4 + 1 + 1
    // + 1 + 1 = 8 bytes.
    ok = ok && CORVID_CLASS(image, CullingGroupEvent, ns, "CullingGroupEvent")
                       .Field("m_Index", &CullingGroupEvent::m_Index, kFieldPrivate)
                       .Field("m_PrevState", &CullingGroupEvent::m_PrevState, kFieldPrivate)
                       .Field("m_ThisState", &CullingGroupEvent::m_ThisState, kFieldPrivate)
                       .Field("m_Pad0", &CullingGroupEvent::m_Pad0, kFieldPrivate)
                       .Field("m_Pad1", &CullingGroupEvent::m_Pad1, kFieldPrivate)
                       .Method<&CullingGroupEvent::get_index>("get_index")
                       .Method<&CullingGroupEvent::get_previousState>("get_previousState")
                       .Method<&CullingGroupEvent::get_currentState>("get_currentState")
                       .Register() != nullptr;
    // Scripts know the callback field as m_OnStateChanged, although the C++ member has another
    // name.
    ok = ok && CORVID_CLASS(image, CullingGroup, ns, "CullingGroup")
                       .Field("m_Ptr", &CullingGroup::m_Ptr, kFieldPrivate)
                       .Field("m_OnStateChanged", &CullingGroup::stateChangedCallback, kFieldPrivate)
                       .Finalizer(&renderer_detail::FinalizeCullingGroup)
                       .Method<&CullingGroup::Dispose>("Dispose")
                       .Method<&CullingGroup::FinalizerFailure>("FinalizerFailure")
                       .Method<&CullingGroup::SendEvents>("SendEvents")
                       .Register() != nullptr;
    // Nested in CullingGroup, whose class must already exist for ClassOf to supply it.
    ok = ok && CORVID_CLASS(image, CullingGroupStateChanged, ns, "StateChanged")
                       .Parent<MulticastDelegate>()
                       .Sealed()
                       .NestedIn(ClassOf<CullingGroup>::Get())
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, ScriptableRenderContext, kRenderingNameSpace, "ScriptableRenderContext")
                       .Field("m_Ptr", &ScriptableRenderContext::m_Ptr, kFieldPrivate)
                       .Register() != nullptr;
    // CallInterface finds these methods by the text of their names, so renaming one here means
    // changing the string at its call as well.
    ok = ok && CORVID_CLASS(image, IRenderPipeline, kRenderingNameSpace, "IRenderPipeline")
                       .Interface()
                       .AbstractMethod<bool()>("get_isDisposed")
                       .AbstractMethod<void(ScriptableRenderContext, corvid::ArrayOf<Camera*>*)>("RenderCameras")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, IRenderPipelineAsset, kRenderingNameSpace, "IRenderPipelineAsset")
                       .Interface()
                       .AbstractMethod<void()>("DestroyPipelines")
                       .AbstractMethod<IRenderPipeline*()>("BuildPipeline")
                       .Register() != nullptr;
    // The static fields are bound to the C++ statics used by the methods above.
    ok = ok &&
         CORVID_CLASS(image, RenderPipelineManager, kRenderingNameSpace, "RenderPipelineManager")
                 .Sealed()
                 .StaticField("s_CurrentPipelineAsset", &RenderPipelineManager::s_CurrentPipelineAsset, kFieldPrivate)
                 .StaticField("s_CurrentPipeline", &RenderPipelineManager::s_CurrentPipeline, kFieldPrivate)
                 .Method<&RenderPipelineManager::get_currentPipeline>("get_currentPipeline")
                 .Method<&RenderPipelineManager::set_currentPipeline>("set_currentPipeline")
                 .Method<&RenderPipelineManager::CleanupRenderPipeline>("CleanupRenderPipeline")
                 .Method<&RenderPipelineManager::DoRenderLoop_Internal>("DoRenderLoop_Internal")
                 .Method<&RenderPipelineManager::PrepareRenderPipeline>("PrepareRenderPipeline")
                 .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine

#undef RENDERER_ICALL
