/*
 * Merges the curve bindings of a list of clips into one shared set of slots and gives each clip
 * maps from those slots to its own curves. CreateAnimationSetBindings works in passes that depend
 * on each other: it collects the usable clips, merges equal bindings in a hash map, sorts the
 * slots, numbers them per value kind, fills the maps and lastly describes the slots in a layout.
 * The hash and equality functors decide which bindings share a slot, while the sort order decides
 * its number. Transform slots that hold one constant value go to the end of the transforms, with
 * their values stored apart. The result owns its arrays and the animation set until
 * DestroyAnimationSetBindings frees them.
 */
#include "Runtime/Animation/AnimationSetBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/marionet/KeywordTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace OrreryEngine
{
namespace Animation
{
namespace
{
int32_t PersistentIDOf(RuntimeTypeDeclaration declaration)
{
    return GetRuntimeTypeStorage(declaration)->GetPersistentTypeID();
}

bool IsRotationChannel(uint32_t attribute)
{
    // Channel 2 holds a rotation as a quaternion and 4 holds it as Euler angles; both drive the
    // same rotation and therefore share a slot.
    return attribute == 2 || attribute == 4;
}
uint32_t SortedChannel(uint32_t attribute)
{
    // Without this, Euler rotations (4) would sort after scales (3), away from the quaternion
    // rotations (2) they are merged with.
    return attribute == 4 ? 2 : attribute;
}

bool SameScript(const GenericBinding& a, const GenericBinding& b)
{
    // Equal ids settle the matter without resolving the scripts. Two different script assets still
    // count as the same when both resolve and give the same class.
    if (a.script.GetInstanceID() == b.script.GetInstanceID())
        return true;
    MonoScript* first = PPtr<MonoScript>(a.script.GetInstanceID());
    MonoScript* second = PPtr<MonoScript>(b.script.GetInstanceID());
    return first != nullptr && second != nullptr && first->GetClass() == second->GetClass();
}

typedef std::pair<GenericBinding, BoundIndex> BindingSlot;

bool BindingSort(const BindingSlot& a, const BindingSlot& b)
{
    // The higher state comes first, so varying slots (3) precede constant ones (2). The transform
    // list built from this order is thus a varying part followed by a constant part.
    if (a.second.constantState != b.second.constantState)
        return a.second.constantState > b.second.constantState;
    return a.first < b.first;
}

// An animation set indexes a clip's curves with signed 16 bits.
constexpr uint32_t kMaxBoundCurves = 32767;

struct ClipSource
{
    // A clip that is left out keeps all three pointers null, and the later passes test bindings to
    // skip it.
    AnimationClip* clip = nullptr;
    const marionet::animation::ClipMuscleConstant* muscle = nullptr;
    const dynamic_array<GenericBinding>* bindings = nullptr;
};

template <class T> T* CopyArray(const dynamic_array<T>& source, marionet::memory::Allocator& allocator)
{
    if (source.empty())
        return nullptr;
    T* target = marionet::memory::AllocateArray<T>(allocator, source.size(), 4);
    if (target != nullptr)
        std::copy(source.begin(), source.end(), target);
    return target;
}

int16_t* NewIndexMap(size_t count, marionet::memory::Allocator& allocator, int16_t fill)
{
    // With no slots of a kind there is no index to look up, so a null map is enough. The fill
    // value is what a slot reads when the clip has no curve for it.
    if (count == 0)
        return nullptr;
    int16_t* map = marionet::memory::AllocateArray<int16_t>(allocator, count, 2);
    if (map != nullptr)
        std::fill(map, map + count, fill);
    return map;
}
} // namespace

bool IsTransformBinding(const GenericBinding& binding)
{
    return binding.typeID == PersistentIDOf(kRuntimeTypeDecl_Transform);
}

bool IsMuscleBinding(const GenericBinding& binding)
{
    return binding.typeID == PersistentIDOf(kRuntimeTypeDecl_Animator) && binding.customType == 8;
}

int GetCurveCount(const GenericBinding& binding)
{
    return IsTransformBinding(binding) ? GetCurveCountForBindingType(binding.attribute) : 1;
}

uint32_t GenericBindingHashFunctor::operator()(const GenericBinding& binding) const
{
    // Bindings that compare equal must hash alike. Both rotation channels therefore use 0x20002,
    // which is 2 * 65537, the value channel 2 would give anyway. Type, custom type and script are
    // left to the equality test; the script id could not be mixed in, because different ids can
    // count as the same script.
    return binding.path ^ (IsRotationChannel(binding.attribute) ? 0x20002u : binding.attribute * 65537u);
}

bool GenericBindingValueArrayUnique::operator()(const GenericBinding& a, const GenericBinding& b) const
{
    const bool rotations = IsRotationChannel(a.attribute) && IsRotationChannel(b.attribute);
    if (a.path != b.path || (a.attribute != b.attribute && !rotations) || a.typeID != b.typeID)
        return false;
    // For Euler rotations customType carries the rotation order, so a difference there must not
    // split one rotation into two slots.
    if (a.customType != b.customType && !rotations)
        return false;
    return a.isPPtrCurve == b.isPPtrCurve && SameScript(a, b);
}

bool operator<(const GenericBinding& a, const GenericBinding& b)
{
    // Transforms come first, grouped by channel and then by path: positions (1), rotations (2 and
    // 4), scales (3). The other bindings are ordered by type, with object references after plain
    // values of the same type.
    const bool transformA = IsTransformBinding(a), transformB = IsTransformBinding(b);
    if (transformA != transformB)
        return transformA;
    if (transformA)
    {
        if (SortedChannel(a.attribute) != SortedChannel(b.attribute))
            return SortedChannel(a.attribute) < SortedChannel(b.attribute);
        return a.path < b.path;
    }
    if (a.typeID != b.typeID)
        return a.typeID < b.typeID;
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script.GetInstanceID() != b.script.GetInstanceID())
        return a.script.GetInstanceID() < b.script.GetInstanceID();
    return SortedChannel(a.attribute) < SortedChannel(b.attribute);
}

AnimationSetBindings* CreateAnimationSetBindings(const dynamic_array<AnimationClip*>& clips,
                                                 marionet::memory::Allocator& allocator)
{
    using namespace marionet;
    using namespace marionet::animation;
    const uint32_t clipCount = uint32_t(clips.size());
    AnimationSet* set = CreateAnimationSet(clipCount, allocator);
    if (set == nullptr)
        return nullptr;
    // Matches the 4-byte instance ids that the remap tables below are made of.
    set->m_IntegerRemapStride = 4;

    dynamic_array<ClipSource> sources(kMemTempAlloc);
    // Indices here run parallel to the clips and to the set's entries, so a left-out clip leaves
    // an empty source instead of moving the later ones.
    sources.resize_initialized(clipCount);
    for (uint32_t i = 0; i < clipCount; ++i)
    {
        AnimationClip* clip = clips[i];
        const ClipMuscleConstant* muscle = clip != nullptr ? clip->GetRuntimeAsset() : nullptr;
        if (set->m_ClipEntries != nullptr)
            set->m_ClipEntries[i].m_Clip = muscle;
        if (muscle == nullptr)
            continue;
        const dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
        uint32_t bindingCurves = 0;
        for (const GenericBinding& binding : bindings)
            bindingCurves += uint32_t(GetCurveCount(binding));
        // The maps store curve numbers as int16_t, so both the clip's own count and the count from
        // its bindings have to fit. At the limit of 32767 curves the last number is 32766.
        if (std::max(GetClipCurveCount(*muscle), bindingCurves) > kMaxBoundCurves)
        {
            ErrorStringObject(Format("The clip '%s' has more than %u curves; it is left out of its animation set",
                                     clip->GetName(), kMaxBoundCurves)
                                  .c_str(),
                              clip->GetInstanceID());
            // The entry was already pointed at the clip above, so it has to be cleared again.
            // Leaving before the root motion test also keeps this clip from affecting the set's
            // flag.
            if (set->m_ClipEntries != nullptr)
                set->m_ClipEntries[i].m_Clip = nullptr;
            continue;
        }
        set->m_HasRootMotion = set->m_HasRootMotion || HasMotionCurves(*muscle) || HasRootCurves(*muscle);
        const dynamic_array<PPtr<::Object>>& table = clip->GetBindingConstant().pptrCurveMapping;
        static_assert(sizeof(PPtr<::Object>) == sizeof(int32_t), "the table is read as instance ids");
        if (set->m_ClipEntries != nullptr && !table.empty())
        {
            // The table is borrowed, not copied: the clip's array must stay alive and unmoved as
            // long as the set is used. Its size is given in bytes, so three references make 12.
            set->m_ClipEntries[i].m_Bindings.m_IntRemapTable = reinterpret_cast<const int32_t*>(table.data());
            set->m_ClipEntries[i].m_Bindings.m_IntRemapTableSize = uint32_t(table.size() * sizeof(int32_t));
        }
        sources[i] = ClipSource{clip, muscle, &bindings};
    }

    // Merge the bindings of every clip into slots, noting which transform
    // curves hold one constant value everywhere.
    core::hash_map<GenericBinding, BoundIndex, GenericBindingHashFunctor, GenericBindingValueArrayUnique> slots(
        kMemTempAlloc);
    for (const ClipSource& source : sources)
    {
        if (source.bindings == nullptr)
            continue;
        const Clip* curves = source.muscle->m_Clip.Get();
        // A clip numbers its curves in the order streamed, dense, constant, so a binding holds
        // constants only from this offset on.
        const uint32_t varyingCurves =
            curves != nullptr ? curves->m_StreamedClip.curveCount + curves->m_DenseClip.m_CurveCount : 0;
        uint32_t offset = 0;
        for (const GenericBinding& binding : *source.bindings)
        {
            const int count = GetCurveCount(binding);
            BoundIndex& slot = slots.insert(binding, BoundIndex()).first->second;
            // The subtraction wraps when offset is below varyingCurves, which does no harm because
            // inConstants tests that case first. With 10 varying curves, a 3-curve binding at
            // offset 12 gets index 2 and needs at least 5 constant values. The 64-bit sum cannot
            // overflow.
            const uint32_t constantIndex = offset - varyingCurves;
            const bool inConstants = curves != nullptr && offset >= varyingCurves &&
                                     uint64_t(constantIndex) + uint64_t(count) <= curves->m_ConstantClip.dataSize;
            // State 0 is a slot without a value yet, 2 one that is constant so far and 3 one that
            // varies. State 3 is final: no later clip can turn it back. Bindings other than
            // transforms go there at once, and a clip that lacks the binding does not touch the
            // slot.
            if (!IsTransformBinding(binding) || !inConstants)
                slot.constantState = 3;
            else if (slot.constantState != 3)
            {
                const float* values = curves->m_ConstantClip.data.Get() + constantIndex;
                if (slot.constantState == 0)
                {
                    slot.constantState = 2;
                    std::copy(values, values + count, slot.constantValue);
                }
                else
                    for (int c = 0; c < count; ++c)
                        if (!(std::fabs(values[c] - slot.constantValue[c]) <= 1e-6f))
                            slot.constantState = 3;
            }
            offset += uint32_t(count);
        }
    }

    dynamic_array<BindingSlot> sorted(kMemTempAlloc);
    sorted.reserve(slots.size());
    for (auto& entry : slots)
        sorted.push_back(BindingSlot(entry.first, entry.second));
    // The numbers given out below follow this order, and it stays valid afterwards because each
    // slot keeps its constantState.
    std::sort(sorted.begin(), sorted.end(), BindingSort);

    // Slot indices per kind, in sorted order; object references after the ints.
    int32_t intCount = 0;
    // Object references are numbered after all ints, yet sorting by type first can place one
    // type's references before another type's ints. The ints are therefore counted beforehand:
    // with 3 ints and 2 references, the ints take 0 to 2 and the references 3 and 4.
    for (const BindingSlot& entry : sorted)
        if (!IsTransformBinding(entry.first) && !entry.first.isPPtrCurve && entry.first.isDiscreteIntCurve)
            ++intCount;
    int32_t floats = 0, ints = 0, pptrs = 0, positions = 0, rotations = 0, scales = 0;
    dynamic_array<GenericBinding> floatBindings(kMemTempAlloc), intBindings(kMemTempAlloc), pptrBindings(kMemTempAlloc);
    dynamic_array<TransformBinding> transformBindings(kMemTempAlloc);
    dynamic_array<float> constantValues(kMemTempAlloc);
    size_t varyingTransforms = 0;
    for (BindingSlot& entry : sorted)
    {
        const GenericBinding& binding = entry.first;
        BoundIndex& slot = entry.second;
        if (IsTransformBinding(binding))
        {
            if (binding.attribute == 1)
                slot = BoundIndex{kPositionType, positions++, slot.constantState, {}};
            else if (IsRotationChannel(binding.attribute))
                slot = BoundIndex{kQuaternionType, rotations++, slot.constantState, {}};
            else if (binding.attribute == 3)
                slot = BoundIndex{kScaleType, scales++, slot.constantState, {}};
            transformBindings.push_back(TransformBinding{binding.path, binding.attribute});
            // Varying slots are sorted first, so the list's size at the last varying one is also
            // their number.
            if (slot.constantState == 3)
                varyingTransforms = transformBindings.size();
            else
            {
                // The assignments above emptied the values in the sorted copy, so they are read
                // from the map, which still holds them until the end of this step. They are
                // appended in the order of the constant transforms, as many floats for each as it
                // has curves.
                const BoundIndex& merged = slots.find(binding)->second;
                constantValues.insert(constantValues.end(), merged.constantValue,
                                      merged.constantValue + GetCurveCount(binding));
            }
        }
        else if (binding.isPPtrCurve)
        {
            slot = BoundIndex{kInt32Type, intCount + pptrs++, slot.constantState, {}};
            pptrBindings.push_back(binding);
        }
        else if (binding.isDiscreteIntCurve)
        {
            slot = BoundIndex{kInt32Type, ints++, slot.constantState, {}};
            intBindings.push_back(binding);
        }
        else if (!IsMuscleBinding(binding))
        {
            // Muscle bindings do not reach this branch and get no number or list entry, but their
            // curves still count in each clip's offset below.
            slot = BoundIndex{kFloatType, floats++, slot.constantState, {}};
            floatBindings.push_back(binding);
        }
        // The per-clip pass looks slots up by binding, so the map needs the final kind and number
        // too.
        slots.find(binding)->second = slot;
    }

    // Each clip's maps from the slots to its curves.
    const int32_t intSlots = intCount + pptrs;
    for (uint32_t i = 0; i < clipCount; ++i)
    {
        const ClipSource& source = sources[i];
        if (source.bindings == nullptr || set->m_ClipEntries == nullptr)
            continue;
        AnimationSetClip& entry = set->m_ClipEntries[i];
        ClipBindings& maps = entry.m_Bindings;
        maps.m_PositionIndex = NewIndexMap(size_t(positions), allocator, -1);
        maps.m_QuaternionIndex = NewIndexMap(size_t(rotations), allocator, -1);
        // Quaternion and Euler maps both span all rotation slots, since one clip may store a
        // rotation one way and another clip the other way.
        maps.m_EulerIndex = NewIndexMap(size_t(rotations), allocator, -1);
        maps.m_RotationOrder = NewIndexMap(size_t(rotations), allocator, 0);
        maps.m_ScaleIndex = NewIndexMap(size_t(scales), allocator, -1);
        maps.m_FloatIndex = NewIndexMap(size_t(floats), allocator, -1);
        maps.m_IntIndex = NewIndexMap(size_t(intSlots), allocator, -1);
        maps.m_IntIsRemapped = NewIndexMap(size_t(intSlots), allocator, 0);
        uint32_t offset = 0, usedCurves = 0;
        for (const GenericBinding& binding : *source.bindings)
        {
            const BoundIndex& slot = slots.find(binding)->second;
            // The map takes the binding's first curve, so the number is read before offset moves
            // on. Offset must advance for skipped bindings as well, or the later curves would be
            // misnumbered.
            const int16_t curve = int16_t(offset);
            offset += uint32_t(GetCurveCount(binding));
            // Only varying slots raise the count, so constants at the end of a clip are not
            // included: 3 and 4 varying curves followed by 3 constant ones give 7, not 10.
            if (slot.constantState == 3)
                usedCurves = offset;
            if (slot.index < 0)
                continue;
            switch (slot.valueType)
            {
            case kFloatType:
                maps.m_FloatIndex[slot.index] = curve;
                break;
            case kInt32Type:
                maps.m_IntIndex[slot.index] = curve;
                if (binding.isPPtrCurve)
                    maps.m_IntIsRemapped[slot.index] = 1;
                break;
            case kPositionType:
                maps.m_PositionIndex[slot.index] = curve;
                break;
            case kQuaternionType:
                if (binding.attribute == 4)
                {
                    maps.m_EulerIndex[slot.index] = curve;
                    maps.m_RotationOrder[slot.index] = int16_t(binding.customType);
                }
                else
                    maps.m_QuaternionIndex[slot.index] = curve;
                break;
            case kScaleType:
                maps.m_ScaleIndex[slot.index] = curve;
                break;
            default:
                break;
            }
        }
        // Curves that the muscle data refers to must be covered even when their slots are
        // constant. Index 9 raises the count to at least 10, while -1 becomes 0 and changes
        // nothing.
        for (int32_t index : source.muscle->m_IndexArray)
            usedCurves = std::max(usedCurves, uint32_t(index + 1));
        entry.m_UsedCurveCount = usedCurves;
    }

    // The layout: floats, ints, object references, then the transforms.
    const uint32_t slotCount = uint32_t(floats + intSlots) + uint32_t(transformBindings.size());
    ValueArrayConstant* layout = CreateValueArrayConstant(kFloatType, slotCount, allocator);
    if (layout != nullptr)
    {
        ValueConstant* values = layout->m_ValueArray.Get();
        // k is the position in the whole layout, while each value's index counts within its kind.
        // With 4 floats and 2 ints, the first int sits at position 4 with index 0, and the first
        // object reference at position 6 with index 2.
        uint32_t k = 0;
        for (int32_t f = 0; f < floats; ++f, ++k)
            values[k] = ValueConstant{floatBindings[size_t(f)].attribute, kFloatType, uint32_t(f)};
        for (int32_t n = 0; n < ints; ++n, ++k)
            values[k] = ValueConstant{intBindings[size_t(n)].attribute, kInt32Type, uint32_t(n)};
        for (int32_t p = 0; p < pptrs; ++p, ++k)
            values[k] = ValueConstant{pptrBindings[size_t(p)].attribute, kInt32Type, uint32_t(intCount + p)};
        // This walks the same sorted order that filled transformBindings, so the layout's
        // transform part matches that list entry by entry.
        for (const BindingSlot& entry : sorted)
        {
            if (!IsTransformBinding(entry.first))
                continue;
            const BoundIndex& slot = entry.second;
            if (slot.index >= 0)
                values[k] = ValueConstant{entry.first.path, uint32_t(slot.valueType), uint32_t(slot.index)};
            else
                values[k].m_ID = entry.first.path; // an unknown channel keeps its created kind and index
            ++k;
        }
    }
    set->m_ValuesConstant = layout;
    set->m_GravityWeightIndex = -1;
    if (layout != nullptr)
    {
        const int32_t found = FindValueIndex(layout, CRCKey(eGravityWeight));
        // The stored number is the value's index within its kind, not its position in the layout;
        // -1 means that no clip binds it.
        set->m_GravityWeightIndex = found >= 0 ? int32_t(layout->m_ValueArray[found].m_Index) : -1;
    }

    AnimationSetBindings* result = memory::New<AnimationSetBindings>(allocator);
    if (result == nullptr)
    {
        // Without a result record nothing would own the set, so it is destroyed before giving up.
        DestroyAnimationSet(set, allocator);
        return nullptr;
    }
    result->genericBindingsSize = floatBindings.size();
    result->genericBindings = CopyArray(floatBindings, allocator);
    result->genericIntBindingsSize = intBindings.size();
    result->genericIntBindings = CopyArray(intBindings, allocator);
    result->genericPPtrBindingsSize = pptrBindings.size();
    result->genericPPtrBindings = CopyArray(pptrBindings, allocator);
    result->transformBindingsNonConstantSize = varyingTransforms;
    result->transformBindingsSize = transformBindings.size();
    result->transformBindings = CopyArray(transformBindings, allocator);
    result->constantCurveValueCount = constantValues.size();
    result->constantCurveValues = CopyArray(constantValues, allocator);
    result->animationSet = set;
    return result;
}

AnimationSetBindings* CreateAnimationSetBindings(const dynamic_array<PPtr<AnimationClip>>& clips,
                                                 marionet::memory::Allocator& allocator)
{
    dynamic_array<AnimationClip*> resolved(kMemTempAlloc);
    resolved.reserve(clips.size());
    // A pointer that resolves to null keeps its place, so entry i of the set still stands for
    // clips[i].
    for (const PPtr<AnimationClip>& clip : clips)
        resolved.push_back(clip);
    return CreateAnimationSetBindings(resolved, allocator);
}

// The allocator must be the one the bindings were created with. The set is destroyed before the
// record that holds its pointer, and null bindings are accepted.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, marionet::memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    allocator.Deallocate(bindings->genericBindings);
    allocator.Deallocate(bindings->genericPPtrBindings);
    allocator.Deallocate(bindings->genericIntBindings);
    allocator.Deallocate(bindings->transformBindings);
    allocator.Deallocate(bindings->constantCurveValues);
    marionet::animation::DestroyAnimationSet(bindings->animationSet, allocator);
    marionet::memory::Delete(allocator, bindings);
}
} // namespace Animation
} // namespace OrreryEngine
