// The sub-emitter list: filtering and ordering for the core, the size request,
// and the older record forms.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <gtest/gtest.h>

namespace sub_module_tests
{
// Owns three GameObjects that each carry a ParticleSystem and destroys them when the test leaves
// scope, so a pointer taken from System() must not be used beyond that scope.
struct Systems
{
    Systems()
    {
        // The loop variable is a reference to the pointer, so the created objects land in the
        // array itself.
        for (GameObject*& go : objects)
            go = CreateGameObject("sub", "Transform", "ParticleSystem", nullptr);
        // a has the lower instance id.
        if (objects[0]->GetInstanceID() > objects[1]->GetInstanceID())
            std::swap(objects[0], objects[1]);
    }
    ~Systems()
    {
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
    }
    ParticleSystem* System(int k) { return objects[k]->QueryComponent<ParticleSystem>(); }
    GameObject* objects[3];
};

// Builds one list entry. A null system is allowed and stands for a missing reference; without a
// third argument no property bits are set.
SubModule::SubEmitterData Entry(ParticleSystem* system, int type, int properties = 0)
{
    return SubModule::SubEmitterData{PPtr<ParticleSystem>(system), type, properties};
}

TEST(SubModule, LiveSystemsAreSortedByTypeThenIdAndWrittenOncePerType)
{
    Systems s;
    ParticleSystem* a = s.System(0);
    ParticleSystem* b = s.System(1);
    SubModule module(kMemParticles);
    // The list is out of order on purpose: a appears under two types, which must both survive, and
    // b appears twice under birth, which must collapse to one.
    for (const SubModule::SubEmitterData& entry :
         {Entry(a, kParticleSubEmitterDeath, 8), Entry(b, kParticleSubEmitterBirth, 1),
          Entry(a, kParticleSubEmitterBirth, 2), Entry(b, kParticleSubEmitterBirth, 1)})
        module.subEmitters.push_back(entry);
    ParticleSystem* systems[8] = {};
    int properties[8] = {};
    // Starting at -1 shows that the counts are reset even for a disabled module; left untouched
    // they would add up to -3.
    int birth = -1, collision = -1, death = -1;
    EXPECT_EQ(0, module.GetSubEmitterPtrs(systems, properties, birth, collision, death)) << "disabled";
    EXPECT_EQ(0, birth + collision + death);

    module.SetEnabled(true);
    // Four entries become three: a for birth with 2, b for birth with 1, then a for death with 8.
    // The counts per type let a caller split the flat array into its ranges.
    ASSERT_EQ(3, module.GetSubEmitterPtrs(systems, properties, birth, collision, death));
    EXPECT_EQ(a, systems[0]);
    EXPECT_EQ(b, systems[1]);
    EXPECT_EQ(a, systems[2]);
    EXPECT_EQ(2, properties[0]);
    EXPECT_EQ(8, properties[2]);
    EXPECT_EQ(2, birth);
    EXPECT_EQ(0, collision);
    EXPECT_EQ(1, death);
    EXPECT_TRUE(module.RequiresIncrementalSize());

    // An inactive system and a missing one take no part; the size request stays.
    s.objects[1]->Deactivate();
    module.subEmitters.push_back(Entry(nullptr, kParticleSubEmitterCollision, 0));
    // Deactivating b removes its birth entry and the null collision entry is skipped, leaving a
    // for birth and a for death. Null is accepted for the properties when the caller has no use
    // for them.
    ASSERT_EQ(2, module.GetSubEmitterPtrs(systems, nullptr, birth, collision, death));
    EXPECT_EQ(1, birth);
    EXPECT_EQ(1, death);
    SubModule missing(kMemParticles);
    // This module is never enabled, so both answers come from the entries alone. The size request
    // is read from the property bits and does not need a live system.
    missing.subEmitters.push_back(Entry(nullptr, kParticleSubEmitterBirth, kParticleSubInheritSize));
    EXPECT_EQ(0, missing.GetSubEmittersCount());
    EXPECT_TRUE(missing.RequiresIncrementalSize());
    missing.subEmitters.push_back(Entry(a, kParticleSubEmitterBirth));
    // One live system is enough for the count to be 2, so it covers the null entry as well and is
    // not the number of usable systems.
    EXPECT_EQ(2, missing.GetSubEmittersCount());
}

// Sub-emitter records of the first form: two references per type.
struct OldSub
{
    // Names SubModule as the record's type, so the bytes and type tree made from this struct pass
    // for the real module's.
    DECLARE_SERIALIZE(SubModule)
    PPtr<ParticleSystem> death;
};
template <class TransferFunction> void OldSub::Transfer(TransferFunction& transfer)
{
    // The version selects the conversion on reading, so it must stay 1 even when the module's own
    // version moves on.
    transfer.SetVersion(1);
    bool enabled = true;
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    // One reference is enough: reading goes through a type tree generated from this struct, so the
    // fields left out are absent rather than misread.
    transfer.Transfer(death, "subEmitterDeath");
}

// An entry of the first element form, inside a current module record.
struct OldEntry
{
    static const char* GetTypeString() { return "SubEmitterData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(emitter, "emitter");
        transfer.Transfer(type, "type");
        transfer.Transfer(properties, "properties");
    }
    PPtr<ParticleSystem> emitter;
    int32_t type = 2;
    // 15 sets the four lowest bits, so a conversion that clears the bit of value 8 shows up as 7.
    int32_t properties = 15;
};
struct OldEntries
{
    DECLARE_SERIALIZE(SubModule)
    dynamic_array<OldEntry> subEmitters{kMemParticles};
};
template <class TransferFunction> void OldEntries::Transfer(TransferFunction& transfer)
{
    // The module record is at version 2 while its elements stay at 1, so only the element
    // conversion is exercised.
    transfer.SetVersion(2);
    bool enabled = true;
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
    transfer.Transfer(subEmitters, "subEmitters");
    transfer.Align();
}

TEST(SubModule, OlderRecordsBecomeEntries)
{
    Systems s;
    // The cast gives both elements of the braced list the same type, without which the loop could
    // not deduce one.
    for (ParticleSystem* death : {s.System(0), static_cast<ParticleSystem*>(nullptr)})
    {
        OldSub old;
        old.death = PPtr<ParticleSystem>(death);
        TypeTree tree(kMemTypeTree);
        // The tree describes the layout of the bytes written below, so both must come from the
        // same struct.
        transfer_test_support::GenerateTree(old, tree);
        SubModule module(kMemParticles);
        transfer_test_support::ReadValue(transfer_test_support::WriteValue(old), module, 0, &tree);
        ASSERT_EQ(1u, module.subEmitters.size());
        // A record without any reference still yields one entry, of type 0 with a null emitter,
        // rather than an empty list.
        EXPECT_EQ(death != nullptr ? int(kParticleSubEmitterDeath) : 0, module.subEmitters[0].type);
        EXPECT_EQ(0, module.subEmitters[0].properties);
        EXPECT_EQ(death, static_cast<ParticleSystem*>(module.subEmitters[0].emitter));
    }

    OldEntries old;
    old.subEmitters.push_back(OldEntry());
    TypeTree tree(kMemTypeTree);
    transfer_test_support::GenerateTree(old, tree);
    SubModule module(kMemParticles);
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(old), module, 0, &tree);
    ASSERT_EQ(1u, module.subEmitters.size());
    EXPECT_EQ(7, module.subEmitters[0].properties) << "the first element form had no lifetime bit";

    // A record in the current form keeps all of 15, so the bit is dropped only for old elements.
    SubModule current(kMemParticles);
    current.SetEnabled(true);
    current.subEmitters.push_back(Entry(s.System(1), kParticleSubEmitterCollision, 15));
    SubModule read(kMemParticles);
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(current), read);
    ASSERT_EQ(1u, read.subEmitters.size());
    EXPECT_EQ(15, read.subEmitters[0].properties);
    EXPECT_EQ(s.System(1), static_cast<ParticleSystem*>(read.subEmitters[0].emitter));
}
} // namespace sub_module_tests
