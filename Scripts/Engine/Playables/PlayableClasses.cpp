/*
 * Backs the script-visible playable handles and assets with handle identity, entry points that
 * write results for the engine, and class registration. A handle is a node pointer plus a version;
 * equality, hashing and boxed comparison work from that pair, while validity and playable type are
 * asked of the native side by passing the handle's address. The asset entry points call an asset's
 * virtual methods and copy the answer into caller memory in a fixed byte layout.
 * RegisterEnginePlayableClasses publishes the types, then the animation ones built on the same
 * handles.
 */
#include "Scripts/Engine/Playables/PlayableClasses.h"

#include "Scripts/Engine/Playables/AnimationPlayableClasses.h"

#include "Scripts/Engine/Math/MathSupport.h"
#include "corvid/InternalCall.h"

#include <cstring>
#include <limits>

// The managed half of the playable handles' internal calls.
namespace playable_icalls
{
// Short type names for the signatures in the included .def lines. They stay inside this namespace
// so that names as general as Obj or Ptr do not reach the rest of the file.
typedef corvid::Object* Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void* Ptr;
typedef void Void;
// Lines of the plain form expand to nothing here. An ORRERY_ICALL_IN line becomes one InternalCall
// object, named after the native function and built from its request; the methods below fetch the
// function pointer from it with Get.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)
#define ORRERY_ICALL_IN(Namespace, Class, Member, NativeName, Return, Parameters, Request)                             \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/EngineInternalCalls.def"
#undef ORRERY_ICALL_IN
#undef ORRERY_ICALL
} // namespace playable_icalls

namespace OrreryEngine
{
namespace Playables
{
using math_support::AllocateInstance;
using math_support::IsBoxOf;
using math_support::Unboxed;

// The same pair as PlayableHandle::get_Null. Version 10 keeps it distinct from a
// default-constructed handle, which also has a null pointer but version 0.
Playable Playable::s_NullPlayable = {PlayableHandle::Make(nullptr, 10)};
PlayableOutput PlayableOutput::s_NullPlayableOutput = {PlayableOutputHandle::get_Null()};
corvid::Array* PlayableBinding::s_None = nullptr;
// Infinity is also what an asset reports when it does not override get_duration.
double PlayableBinding::s_DefaultDuration = std::numeric_limits<double>::infinity();

// The box test comes first because the payload may be read as a handle only once its type is
// known. Null, or a box of another type with identical fields, gives false.
bool PlayableHandle::Equals(corvid::Object* other)
{
    return IsBoxOf<PlayableHandle>(other) && CompareVersion(*this, Unboxed<PlayableHandle>(other));
}

// Folds the upper pointer half into the lower, then mixes in the version, so equal handles hash
// equally. Pointer 0x200000010 with version 3 gives 0x10 ^ 0x2 = 0x12, then 0x12 ^ 3 = 0x11. The
// shift by 32 needs a 64-bit uintptr_t.
int32_t PlayableHandle::GetHashCode() const
{
    const uintptr_t pointer = reinterpret_cast<uintptr_t>(m_Handle.value);
    return int32_t(uint32_t(pointer) ^ uint32_t(pointer >> 32)) ^ m_Version;
}

// The native function takes the handle by address and answers a byte, hence the comparison with
// zero.
bool PlayableHandle::IsValid()
{
    return playable_icalls::PlayableHandle_CUSTOM_IsValid_Injected.Get()(this) != 0;
}

corvid::ReflectionType* PlayableHandle::GetPlayableType()
{
    return reinterpret_cast<corvid::ReflectionType*>(
        playable_icalls::PlayableHandle_CUSTOM_GetPlayableType_Injected.Get()(this));
}

// Compares class pointers for identity and does not walk up to parent classes. The null checks
// make a handle without a type answer false, even when klass is null too.
bool PlayableHandle::IsPlayableOfClass(const corvid::Class* klass)
{
    corvid::ReflectionType* type = GetPlayableType();
    return type != nullptr && klass != nullptr && corvid_class_from_system_type(type) == klass;
}

bool PlayableOutputHandle::Equals(corvid::Object* other)
{
    return IsBoxOf<PlayableOutputHandle>(other) && CompareVersion(*this, Unboxed<PlayableOutputHandle>(other));
}

// Same folding as PlayableHandle. The null output handle has a zero pointer, so it hashes to its
// version, 2147483647.
int32_t PlayableOutputHandle::GetHashCode() const
{
    const uintptr_t pointer = reinterpret_cast<uintptr_t>(m_Handle.value);
    return int32_t(uint32_t(pointer) ^ uint32_t(pointer >> 32)) ^ m_Version;
}

// Later calls return the same array object, so callers may compare against it by reference.
corvid::Array* PlayableBinding::get_None()
{
    if (s_None == nullptr)
        s_None = corvid::NewArray(corvid::ClassOf<PlayableBinding>::Get(), 0);
    return s_None;
}

// An asset that does not override this yields the null playable, with pointer null and version 10,
// rather than an error.
Playable PlayableAsset::CreatePlayable(PlayableGraph, GameObject*)
{
    return Playable::get_Null();
}

double PlayableAsset::get_duration()
{
    return PlayableBinding::get_DefaultDuration();
}

void PlayableAsset::Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* owner,
                                            corvid::IntPtr result)
{
    // A null asset is answered with the null playable, so the result is written on this path as
    // well.
    const Playable playable = Object::op_Implicit(asset) ? asset->CreatePlayable(graph, owner) : Playable::get_Null();
    // Pointer, then version: the native handle's layout.
    std::memcpy(result.value, &playable.m_Handle.m_Handle.value, sizeof(void*));
    // The version fills eight bytes, so result needs room for 16 with 64-bit pointers. Going
    // through uint32_t first zero-extends: a version of -1 is stored as 0x00000000FFFFFFFF, not as
    // eight 0xFF bytes.
    const uint64_t version = uint32_t(playable.m_Handle.m_Version);
    std::memcpy(static_cast<char*>(result.value) + sizeof(void*), &version, sizeof(version));
}

// Writes eight bytes to result. The call is virtual, so a derived asset's own duration is the one
// reported; asset must not be null.
void PlayableAsset::Internal_GetPlayableAssetDuration(PlayableAsset* asset, corvid::IntPtr result)
{
    const double duration = asset->get_duration();
    std::memcpy(result.value, &duration, sizeof(duration));
}

// Allocates by the object's runtime class, so a derived behaviour is copied with its own fields
// although this method is not virtual. The copy is shallow: reference fields point at the same
// objects in both.
corvid::Object* PlayableBehaviour::Clone()
{
    corvid::Object* copy = AllocateInstance(klass);
    // The header belongs to the new allocation and is left alone. The size test also keeps the
    // unsigned-style subtraction below from being used on a class with no fields.
    if (copy != nullptr && klass->instanceSize > corvid::kObjectHeaderSize)
        std::memcpy(reinterpret_cast<char*>(copy) + corvid::kObjectHeaderSize,
                    reinterpret_cast<const char*>(this) + corvid::kObjectHeaderSize,
                    klass->instanceSize - corvid::kObjectHeaderSize);
    return copy;
}
} // namespace Playables
} // namespace OrreryEngine

// Returns true when every registration succeeded. The &= operator does not short-circuit, so one
// failure does not stop the later classes from being registered.
bool RegisterEnginePlayableClasses(corvid::Image* image)
{
    using namespace OrreryEngine::Playables;
    using corvid::kMethodVirtual;
    const char* ns = "OrreryEngine.Playables";
    bool ok = CORVID_CLASS(image, PlayableHandle, ns, "PlayableHandle")
                  .Field("m_Handle", &PlayableHandle::m_Handle)
                  .Field("m_Version", &PlayableHandle::m_Version)
                  .Method<&PlayableHandle::get_Null>("get_Null")
                  .Method<&PlayableHandle::CompareVersion>("CompareVersion")
                  .Method<&PlayableHandle::op_Equality>("op_Equality")
                  .Method<&PlayableHandle::op_Inequality>("op_Inequality")
                  .Method<&PlayableHandle::Equals>("Equals", kMethodVirtual)
                  .Method<&PlayableHandle::GetHashCode>("GetHashCode", kMethodVirtual)
                  .Method<&PlayableHandle::IsValid>("IsValid")
                  .Method<&PlayableHandle::GetPlayableType>("GetPlayableType")
                  .Register() != nullptr;
    ok &= CORVID_CLASS(image, PlayableOutputHandle, ns, "PlayableOutputHandle")
              .Field("m_Handle", &PlayableOutputHandle::m_Handle)
              .Field("m_Version", &PlayableOutputHandle::m_Version)
              .Method<&PlayableOutputHandle::get_Null>("get_Null")
              .Method<&PlayableOutputHandle::CompareVersion>("CompareVersion")
              .Method<&PlayableOutputHandle::op_Equality>("op_Equality")
              .Method<&PlayableOutputHandle::op_Inequality>("op_Inequality")
              .Method<&PlayableOutputHandle::Equals>("Equals", kMethodVirtual)
              .Method<&PlayableOutputHandle::GetHashCode>("GetHashCode", kMethodVirtual)
              .Register() != nullptr;
    // Parent delay, parent speed and flags are published as fields without getters. The
    // get_deltaTime getter narrows the stored double to float.
    ok &= CORVID_CLASS(image, FrameData, ns, "FrameData")
              .Field("m_FrameID", &FrameData::m_FrameID)
              .Field("m_DeltaTime", &FrameData::m_DeltaTime)
              .Field("m_Weight", &FrameData::m_Weight)
              .Field("m_EffectiveWeight", &FrameData::m_EffectiveWeight)
              .Field("m_EffectiveParentDelay", &FrameData::m_EffectiveParentDelay)
              .Field("m_EffectiveParentSpeed", &FrameData::m_EffectiveParentSpeed)
              .Field("m_EffectiveSpeed", &FrameData::m_EffectiveSpeed)
              .Field("m_Flags", &FrameData::m_Flags)
              .Method<&FrameData::get_frameId>("get_frameId")
              .Method<&FrameData::get_deltaTime>("get_deltaTime")
              .Method<&FrameData::get_weight>("get_weight")
              .Method<&FrameData::get_effectiveWeight>("get_effectiveWeight")
              .Method<&FrameData::get_effectiveSpeed>("get_effectiveSpeed")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, PlayableGraph, ns, "PlayableGraph")
              .Field("m_Handle", &PlayableGraph::m_Handle)
              .Field("m_Version", &PlayableGraph::m_Version)
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, Playable, ns, "Playable")
              .Field("m_Handle", &Playable::m_Handle)
              .Method<&Playable::get_Null>("get_Null")
              .Method<&Playable::GetHandle>("GetHandle")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, PlayableOutput, ns, "PlayableOutput")
              .Field("m_Handle", &PlayableOutput::m_Handle)
              .Method<&PlayableOutput::get_Null>("get_Null")
              .Method<&PlayableOutput::GetHandle>("GetHandle")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, PlayableBinding, ns, "PlayableBinding")
              .Field("m_StreamName", &PlayableBinding::m_StreamName)
              .Field("m_StreamType", &PlayableBinding::m_StreamType)
              .Field("m_SourceObject", &PlayableBinding::m_SourceObject)
              .Field("m_SourceBindingType", &PlayableBinding::m_SourceBindingType)
              .StaticField("None", &PlayableBinding::s_None)
              .StaticField("DefaultDuration", &PlayableBinding::s_DefaultDuration)
              .Method<&PlayableBinding::get_None>("get_None")
              .Method<&PlayableBinding::get_DefaultDuration>("get_DefaultDuration")
              .Method<&PlayableBinding::get_streamName>("get_streamName")
              .Method<&PlayableBinding::get_streamType>("get_streamType")
              .Method<&PlayableBinding::get_sourceObject>("get_sourceObject")
              .Method<&PlayableBinding::get_sourceBindingType>("get_sourceBindingType")
              .Register() != nullptr;
    // The two methods marked virtual are the ones script assets override; the Internal_ pair are
    // static functions that take the asset as their first argument.
    ok &= CORVID_CLASS(image, PlayableAsset, ns, "PlayableAsset")
              .Parent<OrreryEngine::ScriptableObject>()
              .Abstract()
              .Constructor<&PlayableAsset::Construct>()
              .Method<&PlayableAsset::CreatePlayable>("CreatePlayable", kMethodVirtual)
              .Method<&PlayableAsset::get_duration>("get_duration", kMethodVirtual)
              .Method<&PlayableAsset::Internal_CreatePlayable>("Internal_CreatePlayable")
              .Method<&PlayableAsset::Internal_GetPlayableAssetDuration>("Internal_GetPlayableAssetDuration")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, PlayableBehaviour, ns, "PlayableBehaviour")
              .Constructor<&PlayableBehaviour::Construct>()
              .Method<&PlayableBehaviour::Clone>("Clone")
              .Register() != nullptr;
    // The animation playables' faces, over the handles.
    ok &= RegisterEngineAnimationPlayableClasses(image);
    return ok;
}
