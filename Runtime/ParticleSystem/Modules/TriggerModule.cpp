/*
 * Tests the path of each particle in a step against a few colliders, then ignores, reports or
 * kills it by whether it is inside, outside, entering or leaving. Cache runs first and turns the
 * references into a plain collider list in the update data, which Update then reads without
 * touching any game object. Update builds swept spheres in batches of four, has the raycast
 * interface fill in the overlaps, and applies the actions. Entering and leaving are found by
 * comparing with one inside bit per particle, kept in the particle store from the previous update.
 * Killing means setting agePercent to 100; no particle is removed here.
 */
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>

namespace trigger_module_detail
{
// These are the serialized field names, so changing one loses the reference in saved data. Raising
// kMaxColliders above six without adding names would leave null pointers at the end.
const char* const kTriggerShapeNames[TriggerModule::kMaxColliders] = {
    "collisionShape0", "collisionShape1", "collisionShape2", "collisionShape3", "collisionShape4", "collisionShape5"};

float TriggerRadiusOf(const ParticleSystemParticles& store, size_t i, float scale)
{
    // Half the size times the scale, taking the largest axis for 3D sizes: (1, 3, 2) with scale 1
    // gives a radius of 1.5.
    const ParticleChannel3& sizes = store.usesCurrentSize ? store.currentSize : store.size;
    float size = sizes.x[i];
    if (store.uses3DSize)
        size = std::max(size, std::max(sizes.y[i], sizes.z[i]));
    return 0.5f * scale * size;
}
} // namespace trigger_module_detail

using namespace trigger_module_detail;

TriggerModule::TriggerModule(MemLabelId)
{
    Reset();
}

void TriggerModule::Reset()
{
    enabled = false;
    // With the defaults, enabling the module kills whatever is inside a collider and does nothing
    // else.
    inside = int32_t(kKill);
    outside = enter = exit = int32_t(kIgnore);
    radiusScale = 1.0f;
}

bool TriggerModule::NeedsInsideBits() const
{
    // Killing on enter needs no history: a particle found inside is killed whether it has just
    // entered or not. Reporting an entry, or doing anything on exit, needs the previous state.
    return enter.Get() == kCallback || exit.Get() != kIgnore;
}

template <class TransferFunction> void TriggerModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    for (int k = 0; k < kMaxColliders; ++k)
        transfer.Transfer(collisionShapes[k], kTriggerShapeNames[k]);
    inside.Transfer(transfer, "inside");
    outside.Transfer(transfer, "outside");
    enter.Transfer(transfer, "enter");
    exit.Transfer(transfer, "exit");
    radiusScale.Transfer(transfer, "radiusScale");
}

void TriggerModule::Cache(ParticleSystemUpdateData& data)
{
    // Reset before any return, so no list from an earlier step is left in use.
    data.triggerColliderCount = 0;
    const TriggerModule& module = data.system->GetModules().trigger;
    const Orrery::Type* colliderType = Orrery::Type::FindTypeByName("Collider");
    if (colliderType == nullptr)
        return;
    for (const PPtr<Orrery::Component>& reference : module.collisionShapes)
    {
        // The loaded-object map only: the job's list never waits on a load.
        Object* object = Object::IDToPointer(reference.GetInstanceID());
        if (object == nullptr || !object->Is<Orrery::Component>())
            continue;
        GameObject* go = static_cast<Orrery::Component*>(object)->GetGameObjectPtr();
        if (go == nullptr)
            continue;
        // Takes the first collider on the referenced component's object, whichever component the
        // reference itself names. The break keeps it to one collider per reference.
        for (int c = 0; c < go->GetComponentCount(); ++c)
        {
            Orrery::Component* component = go->GetComponentPtrAtIndex(c);
            if (component != nullptr && component->IsDerivedFrom(colliderType))
            {
                // A collider's one base is Component: the same object address.
                data.triggerColliders[data.triggerColliderCount++] = reinterpret_cast<Collider*>(component);
                break;
            }
        }
    }
}

void TriggerModule::Update(ParticleSystemUpdateData& data, ParticleSystemParticles& store, size_t from, float dt) const
{
    TriggerEvents& events = store.triggerEvents;
    // Emptied before the early return, so last step's particles are not reported again when there
    // is nothing to test. Enter and exit entries are appended to what their lists already hold.
    events.inside.resize_buffer(0);
    events.outside.resize_buffer(0);
    const size_t count = store.array_size();
    if (from >= count ||
        (inside.Get() == kIgnore && outside.Get() == kIgnore && enter.Get() == kIgnore && exit.Get() == kIgnore))
        return;
    // The inside bits are kept only while an action needs them; the store is switched over when
    // the settings change.
    const bool bits = NeedsInsideBits();
    if (bits != store.usesTriggerEvents)
        store.SetUsesTriggerEvents(bits);
    if (bits && store.insideTrigger.size() < count)
        store.insideTrigger.resize(count);
    if (data.triggerColliderCount == 0)
    {
        // Every particle inside before has left.
        if (bits)
        {
            // Starts at 0 rather than at from, since any flagged particle has lost its collider.
            for (size_t i = 0; i < count; ++i)
            {
                if (!store.insideTrigger.test(i))
                    continue;
                if (exit.Get() == kCallback)
                    events.exit.push_back(uint32_t(i));
                else if (exit.Get() == kKill)
                    store.agePercent[i] = 100.0f;
                // Cleared so that the exit is handled once and not again in the next step.
                store.insideTrigger.set(i, false);
            }
        }
        return;
    }
    const bool world = data.readOnlyState->moveWithTransform == kSimulationSpaceWorld;
    const Matrix4x4f& toWorld = data.state->localToWorld;
    dynamic_array<BatchedOverlaps, 16> batches(kMemTempJobAlloc);
    // Rounded up: 10 particles make (10 + 3) / 4 = 3 batches, the last with two lanes in use.
    batches.resize_initialized((count - from + 3) / 4);
    for (size_t b = 0; b < batches.size(); ++b)
    {
        BatchedOverlaps& batch = batches[b];
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t at = from + b * 4 + size_t(lane);
            // Unused lanes repeat a valid sphere so that no lane reads past the arrays; they are
            // marked with lane = count, and their results are never looked up.
            const size_t i = at < count ? at : from + b * 4; // past the end: the first lane's sphere
            Vector3f end(store.position.x[i], store.position.y[i], store.position.z[i]);
            const Vector3f v(store.velocity.x[i] + store.animatedVelocity.x[i],
                             store.velocity.y[i] + store.animatedVelocity.y[i],
                             store.velocity.z[i] + store.animatedVelocity.z[i]);
            // The position is the end of this step's movement, so the start is found by going back
            // along the total velocity. Testing the whole path catches a particle that crosses a
            // thin collider within one step.
            Vector3f start = end - v * dt;
            // The colliders are tested in world space, so both ends of the path are moved there
            // unless the simulation already runs in it.
            if (!world)
                start = toWorld.MultiplyPoint3(start), end = toWorld.MultiplyPoint3(end);
            batch.lane[lane] = int32_t(at < count ? at : count);
            batch.startX[lane] = start.x, batch.startY[lane] = start.y, batch.startZ[lane] = start.z;
            batch.endX[lane] = end.x, batch.endY[lane] = end.y, batch.endZ[lane] = end.z;
            batch.radius[lane] = TriggerRadiusOf(store, i, radiusScale.Get());
            // Zero means no overlap. Without a raycast interface nothing overwrites it, and every
            // particle then counts as outside.
            batch.result[lane] = 0;
        }
    }
    if (const IRaycast* raycast = GetRaycastInterface())
        raycast->FindParticleOverlaps(batches, data.triggerColliders, data.triggerColliderCount);
    // One word per particle: index x 2 + inside.
    dynamic_array<uint32_t> words(kMemTempJobAlloc);
    words.resize_initialized(count - from);
    // Particle 7 inside gives 7 x 2 + 1 = 15, and 15 >> 1 is 7 again. The batch is found relative
    // to from: with from = 8, particle 14 is in batch 1, lane 2.
    for (size_t i = from; i < count; ++i)
        words[i - from] = uint32_t(i) * 2u + (batches[(i - from) / 4].result[(i - from) % 4] != 0 ? 1u : 0u);
    auto each = [&](bool wantInside, auto&& action)
    {
        for (uint32_t word : words)
            if (((word & 1u) != 0) == wantInside)
                action(word >> 1);
    };
    if (inside.Get() == kCallback)
        each(true, [&](uint32_t i) { events.inside.push_back(i); });
    if (outside.Get() == kCallback)
        each(false, [&](uint32_t i) { events.outside.push_back(i); });
    // This and the two exit passes compare with the bits of the previous update, so they have to
    // run before the bits are overwritten below.
    if (enter.Get() == kCallback)
        each(true,
             [&](uint32_t i)
             {
                 if (!store.insideTrigger.test(i))
                     events.enter.push_back(i);
             });
    if (exit.Get() == kCallback)
        each(false,
             [&](uint32_t i)
             {
                 if (store.insideTrigger.test(i))
                     events.exit.push_back(i);
             });
    // Kills only particles that were inside before; one that has been outside all along is left to
    // the outside action.
    if (exit.Get() == kKill)
        each(false,
             [&](uint32_t i)
             {
                 if (store.insideTrigger.test(i))
                     store.agePercent[i] = 100.0f;
             });
    // Now the bits take this step's result and become the previous state for the next update.
    if (bits)
        for (uint32_t word : words)
            store.insideTrigger.set(word >> 1, (word & 1u) != 0);
    // A single pass serves both settings, since every entering particle is also inside. Kills
    // change only the age, so a particle can be reported and killed in the same step.
    if (inside.Get() == kKill || enter.Get() == kKill)
        each(true, [&](uint32_t i) { store.agePercent[i] = 100.0f; });
    if (outside.Get() == kKill)
        each(false, [&](uint32_t i) { store.agePercent[i] = 100.0f; });
}

int TriggerModulePropertyBindings::GetPropertyCount()
{
    // Index 0, which has no name here, and "radiusScale".
    return 2;
}

const char* TriggerModulePropertyBindings::GetPropertyName(int index)
{
    return index == 1 ? "radiusScale" : nullptr;
}

float TriggerModulePropertyBindings::GetFloatValue(const TriggerModule& module, int index)
{
    return index == 1 ? module.radiusScale.Get() : 0.0f;
}

void TriggerModulePropertyBindings::SetFloatValue(TriggerModule& module, int index, float value)
{
    // Other indices, 0 included, are ignored; the getter answers 0 for them.
    if (index == 1)
        module.radiusScale = value;
}

INSTANTIATE_TEMPLATE_TRANSFER(TriggerModule)
