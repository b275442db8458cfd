/*
 * Lets animation curves read and write particle system settings as floats, addressed by a hash of
 * their attribute name. The constructor builds one table sorted by hash. GenerateBinding turns a
 * name into its hash, BindValue stores that hash in the bound curve, and the value functions look
 * it up again on each access, so a curve never holds a table position. Index 0 of a module is its
 * on/off state, while higher indices go to the module's own binding functions or to a colour
 * gradient. One shared instance is registered with the animation interface at start-up and
 * withdrawn at cleanup.
 */
#include "Runtime/ParticleSystem/ParticleSystemPropertyBinding.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Utilities/Checksum.h"

#include <algorithm>
#include <cstring>

namespace particle_binding_detail
{
// The modules' property bindings in their fixed order; index 0 of each is its
// enabled flag (the main module's is the main settings' "looping").
const char* const kModuleNames[] = {
    "ClampVelocityModule",  "CollisionModule", "ColorBySpeedModule",    "ColorModule",           "CustomDataModule",
    "ExternalForcesModule", "EmissionModule",  "ForceModule",           "InheritVelocityModule", "InitialModule",
    "LightsModule",         "NoiseModule",     "RotationBySpeedModule", "RotationModule",        "ShapeModule",
    "SizeBySpeedModule",    "SizeModule",      "TrailModule",           "TriggerModule",         "UVModule",
    "VelocityModule"};
// These constants are positions in kModuleNames and in the table of ModuleAt. The three lists have
// to change together, or a name would be bound to another module's settings.
constexpr int kInitialModule = 9;
constexpr int kClampVelocityModule = 0;
constexpr int kCollisionModule = 1;
constexpr int kColorBySpeedModule = 2;
constexpr int kColorModule = 3;
constexpr int kCustomDataModule = 4;
constexpr int kExternalForcesModule = 5;
constexpr int kForceModule = 7;
constexpr int kInheritVelocityModule = 8;
constexpr int kLightsModule = 10;
constexpr int kNoiseModule = 11;
constexpr int kRotationBySpeedModule = 12;
constexpr int kRotationModule = 13;
constexpr int kShapeModule = 14;
constexpr int kSizeBySpeedModule = 15;
constexpr int kSizeModule = 16;
constexpr int kTrailModule = 17;
constexpr int kTriggerModule = 18;
constexpr int kUVModule = 19;
constexpr int kVelocityModule = 20;

// A float property past index 0 of a module; null range for the modules without one.
MinMaxGradient* ColorGradientOf(ParticleSystemModules& modules, int module, Vector2f*& range)
{
    // The range is written in every case, so a caller never sees a stale pointer. A null gradient
    // tells the caller that the module has no colour properties.
    range = module == kColorBySpeedModule ? &modules.colorBySpeed.range : nullptr;
    return module == kColorBySpeedModule ? &modules.colorBySpeed.gradient
                                         : (module == kColorModule ? &modules.color.gradient : nullptr);
}

// Maps a module index to its object, in the order of kModuleNames. There is no bounds check: the
// index has to come from a table entry, which the constructor fills with valid positions only.
ParticleSystemModule& ModuleAt(ParticleSystemModules& modules, int module)
{
    ParticleSystemModule* const table[] = {&modules.clampVelocity,   &modules.collision,  &modules.colorBySpeed,
                                           &modules.color,           &modules.customData, &modules.externalForces,
                                           &modules.emission,        &modules.force,      &modules.inheritVelocity,
                                           &modules.initial,         &modules.lights,     &modules.noise,
                                           &modules.rotationBySpeed, &modules.rotation,   &modules.shape,
                                           &modules.sizeBySpeed,     &modules.size,       &modules.trail,
                                           &modules.trigger,         &modules.uv,         &modules.velocity};
    return *table[module];
}

// The modules whose float properties past index 0 come from their own binding tables.
struct ModuleFloats
{
    int module;
    int (*count)();
    const char* (*name)(int index);
    float (*get)(ParticleSystemModules& modules, int index);
    void (*set)(ParticleSystemModules& modules, int index, float value);
};

// Builds one row from the binding functions of a module class. The lambdas capture nothing, which
// is what lets them convert to function pointers; the member name is pasted into them to pick the
// module.
#define ORRERY_MODULE_FLOATS(Index, Class, member)                                                                     \
    ModuleFloats                                                                                                       \
    {                                                                                                                  \
        Index, &Class##PropertyBindings::GetPropertyCount, &Class##PropertyBindings::GetPropertyName,                  \
            [](ParticleSystemModules& m, int i) { return Class##PropertyBindings::GetFloatValue(m.member, i); },       \
            [](ParticleSystemModules& m, int i, float v) { Class##PropertyBindings::SetFloatValue(m.member, i, v); }   \
    }

// The order of the rows is free, since FloatsOf searches by the module field. The main and
// emission modules have no row, so only their index 0 can be bound; the colour modules are served
// through ColorGradientOf.
const ModuleFloats kModuleFloats[] = {
    ORRERY_MODULE_FLOATS(kClampVelocityModule, ClampVelocityModule, clampVelocity),
    ORRERY_MODULE_FLOATS(kCollisionModule, CollisionModule, collision),
    ORRERY_MODULE_FLOATS(kCustomDataModule, CustomDataModule, customData),
    ORRERY_MODULE_FLOATS(kExternalForcesModule, ExternalForcesModule, externalForces),
    ORRERY_MODULE_FLOATS(kForceModule, ForceModule, force),
    ORRERY_MODULE_FLOATS(kInheritVelocityModule, InheritVelocityModule, inheritVelocity),
    ORRERY_MODULE_FLOATS(kNoiseModule, NoiseModule, noise),
    ORRERY_MODULE_FLOATS(kRotationBySpeedModule, RotationBySpeedModule, rotationBySpeed),
    ORRERY_MODULE_FLOATS(kRotationModule, RotationModule, rotation),
    ORRERY_MODULE_FLOATS(kShapeModule, ShapeModule, shape),
    ORRERY_MODULE_FLOATS(kSizeBySpeedModule, SizeBySpeedModule, sizeBySpeed),
    ORRERY_MODULE_FLOATS(kSizeModule, SizeModule, size),
    ORRERY_MODULE_FLOATS(kVelocityModule, VelocityModule, velocity),
    ORRERY_MODULE_FLOATS(kUVModule, UVModule, uv),
    ORRERY_MODULE_FLOATS(kTriggerModule, TriggerModule, trigger),
    ORRERY_MODULE_FLOATS(kTrailModule, TrailModule, trail),
    ORRERY_MODULE_FLOATS(kLightsModule, LightsModule, lights)};
#undef ORRERY_MODULE_FLOATS

// Null means that the module has no float table, and callers then try the colour gradients.
const ModuleFloats* FloatsOf(int module)
{
    for (const ModuleFloats& floats : kModuleFloats)
        if (floats.module == module)
            return &floats;
    return nullptr;
}

// The single shared instance, created and freed by the two static functions at the end.
ParticleSystemPropertyBinding* s_Binding = nullptr;
} // namespace particle_binding_detail

using namespace particle_binding_detail;

// Hashes the bytes of the name without its terminator. The result depends on the exact spelling
// and case, so changing a module or property name changes its id, and bindings made with the old
// id no longer resolve.
int32_t ParticleSystemPropertyBinding::PropertyID(const char* name)
{
    return int32_t(CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name))));
}

// Fills the table in three passes (on/off states, module floats, colours) and then sorts it.
// Nothing is added later, so pointers returned by Find stay valid for the life of the object.
ParticleSystemPropertyBinding::ParticleSystemPropertyBinding() : m_Table(kMemParticles)
{
    for (int module = 0; module < int(sizeof(kModuleNames) / sizeof(kModuleNames[0])); ++module)
    {
        // Gives names such as "CollisionModule.enabled"; the main module's entry is plain
        // "looping", without a module prefix.
        const core::string name =
            module == kInitialModule ? core::string("looping") : core::string(kModuleNames[module]) + ".enabled";
        m_Table.push_back(Property{PropertyID(name.c_str()), module, 0, true});
    }
    for (const ModuleFloats& floats : kModuleFloats)
        for (int index = 1; index < floats.count(); ++index)
        {
            const core::string name = core::string(kModuleNames[floats.module]) + "." + floats.name(index);
            m_Table.push_back(Property{PropertyID(name.c_str()), floats.module, index, false});
        }
    // The colour modules' colours (and the speed range) past their enabled flags.
    for (int module : {kColorBySpeedModule, kColorModule})
    {
        const bool bySpeed = module == kColorBySpeedModule;
        for (int index = 1; index < ColorModulePropertyBindings::GetPropertyCount(bySpeed); ++index)
        {
            const core::string name =
                core::string(kModuleNames[module]) + "." + ColorModulePropertyBindings::GetPropertyName(bySpeed, index);
            m_Table.push_back(Property{PropertyID(name.c_str()), module, index, false});
        }
    }
    // Find does a binary search and depends on this order. Both compare ids as signed numbers, so
    // a hash with its top bit set sorts before zero.
    std::sort(m_Table.begin(), m_Table.end(), [](const Property& a, const Property& b) { return a.id < b.id; });
}

// lower_bound stops at the first id that is not smaller, so equality must still be checked. With
// ids -5, 3 and 9, a search for 4 stops at 9 and returns null.
const ParticleSystemPropertyBinding::Property* ParticleSystemPropertyBinding::Find(int32_t id) const
{
    const Property* it =
        std::lower_bound(m_Table.begin(), m_Table.end(), id, [](const Property& p, int32_t key) { return p.id < key; });
    return it != m_Table.end() && it->id == id ? it : nullptr;
}

// The hash is written to the binding even when the name is unknown; only the return value tells
// whether this class handles it.
bool ParticleSystemPropertyBinding::GenerateBinding(const core::string& attribute, bool,
                                                    GenericBinding& outBinding) const
{
    const int32_t id = PropertyID(attribute.c_str());
    outBinding.attribute = uint32_t(id);
    return Find(id) != nullptr;
}

const Orrery::Type* ParticleSystemPropertyBinding::BindValue(Object& target, const GenericBinding& binding,
                                                             BoundCurve& outBound) const
{
    // Every property here is a float, so curves of object references are refused, as are ids that
    // are not in the table.
    if (binding.isPPtrCurve || Find(int32_t(binding.attribute)) == nullptr)
        return nullptr;
    outBound.targetObject = &target;
    SetBoundCurveCustomIndex(outBound, int32_t(binding.attribute));
    // The bound curve takes a non-const pointer although this method is const; the cast only
    // removes that qualifier.
    outBound.customBinding = const_cast<ParticleSystemPropertyBinding*>(this);
    return TypeOf<float>();
}

// Resolves the id in steps: a module float first, then a colour or speed range value, then the
// on/off state as 1 or 0. An unknown id or a missing target reads as 0.
float ParticleSystemPropertyBinding::GetFloatValue(const BoundCurve& bind) const
{
    const Property* property = Find(GetBoundCurveCustomIndex(bind));
    if (property == nullptr || bind.targetObject == nullptr)
        return 0.0f;
    ParticleSystem& system = *static_cast<ParticleSystem*>(bind.targetObject);
    if (property->index != 0)
        if (const ModuleFloats* floats = FloatsOf(property->module))
            return floats->get(system.GetModules(), property->index);
    if (property->index != 0)
    {
        Vector2f* range = nullptr;
        MinMaxGradient* gradient = ColorGradientOf(system.GetModules(), property->module, range);
        return gradient != nullptr ? ColorModulePropertyBindings::GetFloatValue(*gradient, range, property->index)
                                   : 0.0f;
    }
    if (property->module == kInitialModule)
        return system.GetReadOnlyState().looping ? 1.0f : 0.0f;
    return ModuleAt(system.GetModules(), property->module).GetEnabled() ? 1.0f : 0.0f;
}

// Follows the same route as GetFloatValue, but an unknown id or a missing target leaves everything
// unchanged.
void ParticleSystemPropertyBinding::SetFloatValue(const BoundCurve& bind, float value) const
{
    const Property* property = Find(GetBoundCurveCustomIndex(bind));
    if (property == nullptr || bind.targetObject == nullptr)
        return;
    ParticleSystem& system = *static_cast<ParticleSystem*>(bind.targetObject);
    // Comes before all the writes below, because a job of this system could otherwise still be
    // working with the settings being changed.
    system.SyncJobs(true);
    if (property->index != 0)
        if (const ModuleFloats* floats = FloatsOf(property->module))
        {
            floats->set(system.GetModules(), property->index, value);
            return;
        }
    if (property->index != 0)
    {
        Vector2f* range = nullptr;
        if (MinMaxGradient* gradient = ColorGradientOf(system.GetModules(), property->module, range))
            ColorModulePropertyBindings::SetFloatValue(*gradient, range, property->index, value);
        return;
    }
    // A curve delivers floats even for on/off states, so anything further from zero than 0.001
    // counts as on: 0.5 and -1 switch on, 0.0005 does not.
    const bool on = value > 0.001f || value < -0.001f;
    // Looping belongs to the main settings rather than to a module, so it is written there and not
    // through SetEnabled.
    if (property->module == kInitialModule)
        system.GetReadOnlyState().looping = on;
    else
        ModuleAt(system.GetModules(), property->module).SetEnabled(on);
}

// Null until the initialize function has run with an animation interface present.
ParticleSystemPropertyBinding* ParticleSystemPropertyBinding::Get()
{
    return s_Binding;
}

// Does nothing without an animation interface, and a repeated call keeps the first instance
// instead of registering a second one.
void ParticleSystemPropertyBinding::InitializeParticleSystemAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = ORRERY_NEW_ALIGNED(ParticleSystemPropertyBinding, kMemParticles, 16)();
    animation->RegisterIAnimationBinding(*TypeOf<ParticleSystem>(), kParticleSystemBindingKind, s_Binding);
}

void ParticleSystemPropertyBinding::CleanupParticleSystemAnimationBindingInterface()
{
    if (s_Binding == nullptr)
        return;
    // Withdrawn before it is freed, so the animation module never reaches a freed binding.
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterIAnimationBinding(*TypeOf<ParticleSystem>(), kParticleSystemBindingKind, nullptr);
    ORRERY_DELETE(s_Binding, kMemParticles);
}
