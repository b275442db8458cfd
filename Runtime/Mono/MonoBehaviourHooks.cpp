/*
 * Connects a script behaviour to three engine services: audio filtering, camera image filters and
 * animation of its enabled flag. The audio functions share one map from behaviour address to its
 * filter and script adapter; the first successful get-or-create call fills an entry, and the
 * bypass, lookup and delete functions work on that entry. Image filters are registered with the
 * host together with a static callback, which leads back to the behaviour's own render method. For
 * animation, a single registered binding object turns the attribute name into a hash, ties a curve
 * to a target, then reads or writes the flag as a float.
 */
#include "Runtime/Mono/MonoBehaviourHooks.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/Utilities/Checksum.h"

#include <cstring>
#include <unordered_map>

namespace mono_behaviour_hooks_detail
{
// The script side of one behaviour's custom filter: the audio module hands it
// the block in its script buffer manager's managed array.
class BehaviourFilterScript final : public AudioFilterScript
{
public:
    explicit BehaviourFilterScript(MonoBehaviour& behaviour)
        : m_InstanceID(behaviour.GetInstanceID()), m_Behaviour(&behaviour)
    {
    }

    // Enabled state and instance are read from the behaviour at each call, so this object must not
    // outlive the behaviour it points to.
    bool IsEnabled() const override { return m_Behaviour->GetEnabled(); }
    bool HasScriptObject() const override { return m_Behaviour->GetInstance() != nullptr; }
    bool InvokeOnAudioFilterRead(ScriptingArray* data, int channels) override
    {
        MonoScriptCache* cache = m_Behaviour->GetScriptCache();
        // The method table may be shorter than this slot: index k needs at least k + 1 entries, so
        // a size equal to k is refused too.
        if (cache == nullptr || cache->methods.size() <= MonoScriptCache::kAudioFilterRead)
            return false;
        ScriptingMethodPtr method = cache->methods[MonoScriptCache::kAudioFilterRead];
        if (method == nullptr)
            return false;
        ScriptingInvocation invocation(m_Behaviour->GetInstance(), method);
        invocation.AddArray(data);
        invocation.AddInt(channels);
        // Ties whatever is logged during the call to the behaviour, through the ID copied at
        // construction.
        invocation.m_LogContextInstanceID = m_InstanceID;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        // False covers both "no such method" and "the method threw"; the caller can't tell them
        // apart.
        return exception == nullptr;
    }

private:
    int m_InstanceID;
    MonoBehaviour* m_Behaviour;
};

// The map entry holds plain pointers, so erasing it frees nothing: MonoBehaviourDeleteAudioFilter
// has to release both first.
struct FilterEntry
{
    AudioCustomFilter* filter;
    BehaviourFilterScript* script;
};

// Behaviours with a filter; main thread.
std::unordered_map<const MonoBehaviour*, FilterEntry>& Filters()
{
    static std::unordered_map<const MonoBehaviour*, FilterEntry> s_Filters;
    return s_Filters;
}

MonoBehaviourPropertyBinding* s_Binding = nullptr;

uint32_t PathHash(const char* text)
{
    return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text)));
}
} // namespace mono_behaviour_hooks_detail
using namespace mono_behaviour_hooks_detail;

// Returns null without an audio module, or when no entry exists and the behaviour doesn't qualify
// for one. An existing entry is used as it is: the method and the active state are checked only on
// creation.
FMOD::DSP* MonoBehaviourGetOrCreateDSP(MonoBehaviour& behaviour)
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    auto found = Filters().find(&behaviour);
    if (found == Filters().end())
    {
        MonoScriptCache* cache = behaviour.GetScriptCache();
        bool hasMethod = cache != nullptr && cache->methods.size() > MonoScriptCache::kAudioFilterRead &&
                         cache->methods[MonoScriptCache::kAudioFilterRead] != nullptr;
        GameObject* gameObject = behaviour.GetGameObjectPtr();
        // Nothing is recorded on this exit, so a later call, say once the game object is active,
        // tries again.
        if (!hasMethod || gameObject == nullptr || !gameObject->IsActive())
            return nullptr;
        BehaviourFilterScript* script = new BehaviourFilterScript(behaviour);
        AudioCustomFilter* filter = audio->CreateAudioCustomFilter(script);
        found = Filters().emplace(&behaviour, FilterEntry{filter, script}).first;
        // The filter starts bypassed; one made after the behaviour was enabled
        // would otherwise stay bypassed until the next enable.
        if (FMOD::DSP* dsp = audio->GetOrCreateDSPFromCustomFilter(filter))
            audio->SetBypassOnDSP(dsp, !behaviour.IsAddedToManager());
    }
    return audio->GetOrCreateDSPFromCustomFilter(found->second.filter);
}

// Lookup only: unlike the get-or-create function it never adds an entry, so setting the bypass on
// a behaviour without a filter does nothing.
FMOD::DSP* MonoBehaviourGetDSP(const MonoBehaviour& behaviour)
{
    IAudio* audio = GetIAudio();
    auto found = Filters().find(&behaviour);
    if (audio == nullptr || found == Filters().end())
        return nullptr;
    return audio->GetDSPFromAudioCustomFilter(found->second.filter);
}

void MonoBehaviourSetByPassOnDSP(MonoBehaviour& behaviour, bool bypass)
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return;
    if (FMOD::DSP* dsp = MonoBehaviourGetDSP(behaviour))
        audio->SetBypassOnDSP(dsp, bypass);
}

// Must run before the behaviour's memory is freed. The key is its address, so a leftover entry
// would hold a dangling pointer and could be found by a new behaviour placed at the same address.
// A second call finds no entry and returns.
void MonoBehaviourDeleteAudioFilter(MonoBehaviour& behaviour)
{
    auto found = Filters().find(&behaviour);
    if (found == Filters().end())
        return;
    // The filter goes first: its DSP, which calls the script, is released with it.
    if (IAudio* audio = GetIAudio())
        audio->DeleteAudioCustomFilter(found->second.filter);
    // The script object and the entry go even when there is no audio module to delete the filter.
    delete found->second.script;
    Filters().erase(found);
}

int ImageFilterKind(bool opaque, bool afterScale)
{
    // Opaque wins over after-scale: both set gives 0, after-scale alone gives 2, neither gives 1.
    return opaque ? 0 : afterScale ? 2 : 1;
}

ImageFilterRecord MakeImageFilterRecord(Orrery::Component* target, ImageFilterFunc callback, bool opaque,
                                        bool afterScale, bool transformsToLDR)
{
    return ImageFilterRecord{target, callback, transformsToLDR, ImageFilterKind(opaque, afterScale)};
}

float MonoBehaviourPropertyBinding::GetFloatValue(const BoundCurve& bind) const
{
    const MonoBehaviour* behaviour = static_cast<const MonoBehaviour*>(bind.targetObject);
    return behaviour != nullptr && behaviour->GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourPropertyBinding::SetFloatValue(const BoundCurve& bind, float value) const
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(bind.targetObject);
    // Values within 0.001 of zero switch the behaviour off, anything further out on either side
    // switches it on: 0.0005 disables, 0.5 and -0.5 enable. NaN fails both comparisons and
    // disables.
    if (behaviour != nullptr)
        behaviour->SetEnabled(value > 0.001f || value < -0.001f);
}

bool MonoBehaviourPropertyBinding::GenerateBinding(const core::string& attribute, bool isObjectReference,
                                                   GenericBinding& outBinding) const
{
    // Only the enabled flag can be animated here, and not as an object reference curve. On refusal
    // the output binding is left untouched.
    if (attribute != "m_Enabled" || isObjectReference)
        return false;
    outBinding.attribute = PathHash("m_Enabled");
    // The same kind is used to register the binding object, which links the generated binding to
    // this class.
    outBinding.customType = kMonoBehaviourBindingKind;
    outBinding.isPPtrCurve = false;
    return true;
}

const Orrery::Type* MonoBehaviourPropertyBinding::BindValue(Object& target, const GenericBinding&,
                                                            BoundCurve& outBound) const
{
    // The float accessors cast this pointer to MonoBehaviour without a check, so the target must
    // be one.
    outBound.targetObject = &target;
    // There is just one property to bind, so the index is fixed at 0 and the generic binding isn't
    // consulted.
    SetBoundCurveCustomIndex(outBound, 0);
    outBound.customBinding = const_cast<MonoBehaviourPropertyBinding*>(this);
    return TypeOf<bool>();
}

void InitializeMonoBehaviourAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    // A repeated call keeps the first binding and registers nothing more; cleanup resets the
    // pointer, so a later call registers a new one.
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = new MonoBehaviourPropertyBinding();
    animation->RegisterIAnimationBinding(*TypeOf<MonoBehaviour>(), kMonoBehaviourBindingKind, s_Binding);
}

void CleanupMonoBehaviourAnimationBindingInterface()
{
    delete s_Binding;
    s_Binding = nullptr;
}

void MonoBehaviour::AddImageEffectCallbacksToManagers()
{
    if (m_MethodTable == nullptr)
        return;
    ScriptingMethodPtr method = m_MethodTable[MonoScriptCache::kRenderImageFilter];
    GameObject* gameObject = GetGameObjectPtr();
    if (method == nullptr || gameObject == nullptr)
        return;
    // Each attribute counts only when its class exists in the engine's assembly.
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const bool opaque = scripting_method_has_attribute(method, core.imageEffectOpaque);
    const bool afterScale = scripting_method_has_attribute(method, core.imageEffectAfterScale);
    const bool toLDR = scripting_method_has_attribute(method, core.imageEffectTransformsToLDR);
    // The record carries the behaviour as a plain component pointer, which the static callback
    // casts back.
    GetImageFilterHost().AddImageFilter(
        *gameObject, MakeImageFilterRecord(this, &MonoBehaviour::RenderImageFilterCallback, opaque, afterScale, toLDR));
}

void MonoBehaviour::RenderImageFilter(RenderTexture* source, RenderTexture* destination)
{
    if (m_ScriptCache == nullptr || m_ScriptCache->isStateMachineBehaviour || GetInstance() == nullptr)
        return;
    // Start has to run before the first image is filtered. It is script code that may change the
    // binding or lose the instance, so the method table and the instance are checked again below.
    RunPendingStart();
    if (m_MethodTable == nullptr || m_MethodTable[MonoScriptCache::kRenderImageFilter] == nullptr ||
        GetInstance() == nullptr)
        return;
    ScriptingInvocation invocation(GetInstance(), m_MethodTable[MonoScriptCache::kRenderImageFilter]);
    invocation.AddObject(Scripting::ScriptingWrapperFor(source));
    invocation.AddObject(Scripting::ScriptingWrapperFor(destination));
    invocation.m_LogContextInstanceID = GetInstanceID();
    invocation.Invoke();
}

void MonoBehaviour::RenderImageFilterCallback(Orrery::Component* component, RenderTexture* source,
                                              RenderTexture* destination)
{
    // A null component or one of another type is skipped, and then nothing is written to the
    // destination here.
    if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(component))
        behaviour->RenderImageFilter(source, destination);
}
