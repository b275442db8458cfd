#pragma once
// Resolves a curve's stored target (GenericBinding) to a field of one scene object
// (BoundCurve): plain float, bool and int fields of engine components and of script
// instances (and a script's references to engine objects) found through their generated
// type trees, the game object's own active flag, and properties served
// by custom bindings that other modules register under numbers 20 to 28.
//
//   GenericAnimationBindingCache& cache = GetGenericAnimationBindingCache();
//   BoundCurve bound;
//   if (const Orrery::Type* type = cache.BindGeneric(binding, *transform, bound))
//       SetBoundCurveFloatValue(bound, 2.5f);         // an int field stores 3
//
// Each type's field table is built once, on first use, and searched by attribute hash.
// Main thread only; no lock.
#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>

class MonoBehaviour;
class Transform;
class TypeTreeIterator;
namespace Orrery
{
class Type;
}

namespace OrreryEngine
{
namespace Animation
{
// Bind types of a bound curve.
enum BoundCurveType : uint32_t
{
    kUnbindable = 0,
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
    kBindTransformEuler = 4,
    kBindFloat = 5,
    kBindFloatToBool = 6,
    kBindGameObjectActive = 7,
    kBindMuscle = 8,
    kBindScriptObjectReference = 9,
    kBindFloatToInt = 10,
    kBindDiscreteInt = 11,
    kBindCustomFirst = 20,
    kBindCustomLast = 28,
};

struct CachedBinding
{
    uint32_t attribute = 0; // CRC-32 of the dotted property path
    int32_t offset = 0;     // from the object's start
    uint32_t bindType = kUnbindable;
    const Orrery::Type* referencedType = nullptr; // bind type 9 only
};

// One block: the header, then `count` entries sorted by attribute.
struct CachedComponentBindings
{
    void* scriptingClass = nullptr; // null for engine types
    const Orrery::Type* type = nullptr;
    size_t count = 0;
    CachedBinding* bindings = nullptr; // points just past the header
};

class GenericAnimationBindingCache
{
public:
    enum
    {
        kCustomBindingCount = 31
    };
    struct CustomBinding
    {
        const Orrery::Type* type = nullptr;
        int customType = 0;
    };

    GenericAnimationBindingCache();
    ~GenericAnimationBindingCache();
    GenericAnimationBindingCache(const GenericAnimationBindingCache&) = delete;
    GenericAnimationBindingCache& operator=(const GenericAnimationBindingCache&) = delete;

    // Appends the registration and makes `binding` the handler of `customType`; a number
    // outside 0..30 is refused with an error.
    void RegisterIAnimationBinding(const Orrery::Type& type, int customType, IAnimationBinding* binding);
    IAnimationBinding* GetCustomBinding(int customType) const;

    // Each returns the bound value's type, or null with the curve unbound.
    const Orrery::Type* BindGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& bound);
    const Orrery::Type* BindPPtrGeneric(const GenericBinding& binding, Transform& transform, BoundCurve& bound);
    const Orrery::Type* BindCustom(const GenericBinding& binding, Transform& transform, BoundCurve& bound) const;
    const Orrery::Type* BindGenericComponent(const GenericBinding& binding, Transform& transform, BoundCurve& bound);
    // A field of the managed instance of the game object's first behaviour running the
    // binding's script; the behaviour is the target object.
    const Orrery::Type* BindScript(const GenericBinding& binding, Transform& transform, BoundCurve& bound);

    // A binding made from names (the legacy curve binding's path).
    void CreateGenericBinding(const core::string& path, const Orrery::Type* type, PPtr<::Object> script,
                              const core::string& attribute, bool isObjectReference, GenericBinding& out) const;

    // Script class entries are dropped after a domain reload: class layouts may change.
    void DidReloadDomain();

    // A float, bool or int field of `target` named by the attribute's hash, found through
    // the target's type tree (for objects that are no component, the game object's own).
    const Orrery::Type* BindTypeTreeField(Object& target, uint32_t attribute, BoundCurve& bound);

    // The engine type's field table, built on first use from `component`.
    const CachedComponentBindings* GetComponentBindings(Object& component);

private:
    static const Orrery::Type* BindCurve(const CachedComponentBindings& table, const GenericBinding& binding,
                                         Object& target, void* base, BoundCurve& bound);
    CachedComponentBindings* GenerateComponentBinding(Object& component) const;
    CachedComponentBindings* GenerateScriptBinding(MonoBehaviour& behaviour, ScriptingObjectPtr instance,
                                                   ScriptingClassPtr klass) const;

    dynamic_array<CustomBinding> m_CustomBindingTypes;
    IAnimationBinding* m_CustomBindings[kCustomBindingCount];
    dynamic_array<CachedComponentBindings*> m_EngineTypes;
    dynamic_array<CachedComponentBindings*> m_ScriptTypes;
    uint32_t m_IsActiveHash;
};

// Null before InitializeGenericAnimationBindingCache and after its cleanup.
GenericAnimationBindingCache& GetGenericAnimationBindingCache();
GenericAnimationBindingCache* GetGenericAnimationBindingCachePtr();
void InitializeGenericAnimationBindingCache(void* = nullptr);
void CleanupGenericAnimationBindingCache(void* = nullptr);

// True for a script's enum field: its curve is stepped, not interpolated.
bool IsDiscreteIntBinding(PPtr<::Object> script, const core::string& attribute, const Orrery::Type* type);

// The bind type of one type-tree node: 0 for object references and unknown types.
uint32_t GetTypeTreeBindType(const TypeTreeIterator& node);

float GetBoundCurveFloatValue(const BoundCurve& bound);
// True when the stored value changed (plain fields only).
bool SetBoundCurveFloatValue(const BoundCurve& bound, float value);
int32_t GetBoundCurveInstanceIDValue(const BoundCurve& bound);
bool SetBoundCurveInstanceIDValue(const BoundCurve& bound, int32_t instanceID);
// Tells the target its serialized values changed (AwakeFromLoad, mode 16).
void BoundCurveValueAwakeGeneric(Object& target);

// The animation module's face to the object model: custom binding registration and
// skeleton lookups of animators without bone transforms.
class MarionetAnimation : public IAnimation
{
public:
    void RegisterIAnimationBinding(const Orrery::Type& componentType, int customBindingKind,
                                   IAnimationBinding* binding) override;
    bool PathHashesToIndices(Orrery::Component& animator, const uint32_t* hashes, int count,
                             uint16_t* outIndices) override;
    IAnimatedPropertyEvaluator* BuildAnimatedProperties(AnimationClip* clip, ScriptingObjectPtr target) override;
    void DeleteAnimatedProperties(IAnimatedPropertyEvaluator*& evaluator) override;
};
} // namespace Animation
} // namespace OrreryEngine
