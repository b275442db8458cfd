// Older records of the physics settings, box colliders and bodies, read by the
// tolerant reader against their own type trees.
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace physics_transfer_tests
{
using physics_tests::PhysicsWorld;
using transfer_test_support::GenerateTree;
using transfer_test_support::SafeReadObject;
using transfer_test_support::WriteValue;

// Settings of version 3 (a PCM switch) or 1 (the old trigger rule name).
struct OldPhysicsSettings
{
    DECLARE_SERIALIZE(PhysicsManager)
    int version = 3;
    bool writePCM = true;
    bool pcm = true;
    bool raycastsHitTriggers = true;
    // 0 and 300 lie on either side of the range [1, 255], so one record tests both ends of the
    // clamp.
    int iterations = 0;
    int velocityIterations = 300;
    // One word, 0xFFFFFFF7, instead of 32: layer 0 ignores layer 3 and collides with the rest.
    std::vector<uint32_t> matrix{0xFFFFFFFFu & ~(1u << 3)};
};
template <class TransferFunction> void OldPhysicsSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    transfer.Transfer(iterations, "m_SolverIterationCount");
    transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
    // The fields written depend on the values in the struct, so the tree and the bytes have to be
    // made from the same filled-in object, or the reader would find a layout that does not match
    // the data.
    if (version == 1)
        transfer.Transfer(raycastsHitTriggers, "m_RaycastsHitTriggers");
    if (writePCM)
        transfer.Transfer(pcm, "m_EnablePCM");
    // Pads after the one-byte switches, so the array that follows starts aligned whichever of them
    // were written.
    transfer.Align();
    transfer.Transfer(matrix, "m_LayerCollisionMatrix");
}

TEST(PhysicsSettingsTransfer, OlderVersionsConvertAndShortMatricesStayInBounds)
{
    PhysicsWorld world;
    struct Case
    {
        int version;
        bool writePCM, pcm, hitTriggers;
        int contactsGeneration;
    };
    // A stored PCM switch becomes contacts generation 1 or 0, and a record without one gives 0.
    // The version 3 records do not hold the trigger rule, so true there is the value from Reset;
    // the version 1 record must carry its false over from the old name.
    const Case cases[] = {
        {3, true, true, true, 1}, {3, true, false, true, 0}, {3, false, false, true, 0}, {1, false, false, false, 0}};
    for (const Case& c : cases)
    {
        // Fields missing from a record keep what the manager holds, so each case has to start from
        // the defaults and not from the case before.
        world.manager->Reset();
        OldPhysicsSettings stored;
        stored.version = c.version;
        stored.writePCM = c.writePCM;
        stored.pcm = c.pcm;
        stored.raycastsHitTriggers = c.hitTriggers;
        TypeTree tree(kMemTypeTree);
        GenerateTree(stored, tree);
        SafeReadObject(*world.manager, tree, WriteValue(stored));
        EXPECT_EQ(c.contactsGeneration, world.manager->GetContactsGeneration()) << c.version << c.writePCM << c.pcm;
        EXPECT_EQ(c.hitTriggers, world.manager->GetQueriesHitTriggers()) << c.version;
        // The old name of the iteration count, and both counts clamped to [1, 255].
        EXPECT_EQ(1, world.manager->GetDefaultSolverIterations());
        EXPECT_EQ(255, world.manager->GetDefaultSolverVelocityIterations());
        // One word read: words past it collide with everything.
        ASSERT_EQ(1u, world.manager->GetLayerCollisionMatrix().size());
        // Bit 3 of word 0 is the one cleared in the record, while bit 4 is still set.
        EXPECT_TRUE(world.manager->GetIgnoreCollision(0, 3));
        EXPECT_FALSE(world.manager->GetIgnoreCollision(0, 4));
        EXPECT_FALSE(world.manager->GetIgnoreCollision(31, 3));
    }
}

struct OldBoxCollider
{
    DECLARE_SERIALIZE(BoxCollider)
    Vector3f extents = Vector3f(0.5f, 1.0f, 2.0f);
};
template <class TransferFunction> void OldBoxCollider::Transfer(TransferFunction& transfer)
{
    // The version tells the reader that the box is stored as half sizes and has to be converted.
    transfer.SetVersion(1);
    transfer.Transfer(extents, "m_Extents");
}

TEST(BoxColliderTransfer, HalfSizesOfVersionOneLoadAsSizes)
{
    PhysicsWorld world;
    GameObject* go = world.MakeObject("Old", Vector3f(0, 0, 0));
    BoxCollider* box = static_cast<BoxCollider*>(AddComponent(*go, TypeOf<BoxCollider>()));
    OldBoxCollider stored;
    TypeTree tree(kMemTypeTree);
    GenerateTree(stored, tree);
    SafeReadObject(*box, tree, WriteValue(stored));
    // Each stored half size is doubled: (0.5, 1, 2) loads as (1, 2, 4).
    EXPECT_FLOAT_EQ(1.0f, box->GetSize().x);
    EXPECT_FLOAT_EQ(2.0f, box->GetSize().y);
    EXPECT_FLOAT_EQ(4.0f, box->GetSize().z);
}

struct OldRigidbody
{
    DECLARE_SERIALIZE(Rigidbody)
    float mass = 3.0f;
    bool freezeRotation = true;
};
template <class TransferFunction> void OldRigidbody::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(mass, "m_Mass");
    transfer.Transfer(freezeRotation, "m_FreezeRotation");
}

TEST(RigidbodyTransfer, FrozenRotationOfVersionOneLoadsAsConstraints)
{
    PhysicsWorld world;
    Rigidbody* body = world.Box("Old", Vector3f(0, 0, 0), Vector3f(1, 1, 1), true)->QueryComponent<Rigidbody>();
    // Both records are loaded into the same body, frozen first. The second pass therefore also
    // checks that a stored false clears the constraints left by the first.
    for (bool freeze : {true, false})
    {
        OldRigidbody stored;
        stored.freezeRotation = freeze;
        TypeTree tree(kMemTypeTree);
        GenerateTree(stored, tree);
        SafeReadObject(*body, tree, WriteValue(stored));
        // 112 is the constraint value that frozen rotation turns into.
        EXPECT_EQ(freeze ? 112 : 0, body->GetConstraints());
        EXPECT_FLOAT_EQ(3.0f, body->GetMass());
    }
}

// Records of the current versions holding only the fields below (the tolerant
// reader leaves the others, the game object among them, as they are).
struct StoredBox
{
    DECLARE_SERIALIZE(BoxCollider)
    Vector3f size = Vector3f(1.0f, 1.0f, 1.0f);
};
template <class TransferFunction> void StoredBox::Transfer(TransferFunction& transfer)
{
    // Version 2 stores full sizes, so the value is taken as it is, without the doubling that
    // version 1 needs.
    transfer.SetVersion(2);
    transfer.Transfer(size, "m_Size");
}

struct StoredBody
{
    // The defaults make a valid record, so a case has to spell out only the record it damages.
    DECLARE_SERIALIZE(Rigidbody)
    float mass = 1.0f, drag = 0.0f, angularDrag = 0.05f;
};
template <class TransferFunction> void StoredBody::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(mass, "m_Mass");
    transfer.Transfer(drag, "m_Drag");
    transfer.Transfer(angularDrag, "m_AngularDrag");
}

// A box and body whose records hold a non-finite size or damping are
// loaded onto a falling body: the kit refuses the values with an error instead
// of turning the body's pose into NaN, and it and a body beside it land as usual.
TEST(DamagedPhysicsRecords, NonFiniteValuesAreRefusedWithAnErrorAndBodiesStayFinite)
{
    struct Case
    {
        const char* name;
        StoredBox box;
        StoredBody body;
        const char* error;
    };
    // Each case damages a single value and leaves the other record at its defaults, so the
    // expected error can be traced to that value.
    const Case cases[] = {
        {"size NaN", {Vector3f(NAN, 1.0f, 1.0f)}, {}, "invalid geometry for a shape"},
        {"size infinite", {Vector3f(1.0f, INFINITY, 1.0f)}, {}, "invalid geometry for a shape"},
        {"drag NaN", {}, {1.0f, NAN, 0.05f}, "SetLinearDamping"},
        {"angular drag negative", {}, {1.0f, 0.0f, -1.0f}, "SetAngularDamping"},
    };
    for (const Case& c : cases)
    {
        PhysicsWorld world;
        world.Box("Ground", Vector3f(0, 0, 0), Vector3f(20, 1, 20), false);
        // The two bodies fall 6 apart on x, so they do not touch and each lands by itself.
        GameObject* good = world.Box("Good", Vector3f(-3, 3, 0), Vector3f(1, 1, 1), true);
        GameObject* bad = world.Box("Bad", Vector3f(3, 3, 0), Vector3f(1, 1, 1), true);
        BoxCollider& box = *bad->QueryComponent<BoxCollider>();
        Rigidbody& body = *bad->QueryComponent<Rigidbody>();
        // Transfer is not a const method, so the const records of the case are copied before trees
        // and bytes are made from them.
        StoredBox storedBox = c.box;
        StoredBody storedBody = c.body;
        TypeTree boxTree(kMemTypeTree), bodyTree(kMemTypeTree);
        GenerateTree(storedBox, boxTree);
        GenerateTree(storedBody, bodyTree);

        // Capturing starts after the objects are built, so the log holds what loading the records
        // reports.
        LogCapture log;
        SafeReadObject(box, boxTree, WriteValue(storedBox));
        SafeReadObject(body, bodyTree, WriteValue(storedBody));
        // Both records are read before either component is awakened, and the log is checked after
        // all four calls, so the error may come from the read or from the awake.
        box.AwakeFromLoad(kDefaultAwakeFromLoad);
        body.AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(log.Contains(c.error)) << c.name;
        // 100 steps of 0.02 are 2 seconds. The fall from y 3 to 1 takes about 0.64 seconds, which
        // leaves time to settle.
        world.Step(100);

        const Vector3f position = body.GetPosition();
        EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) << c.name;
        // Ground top 0.5 plus half the box's height, 0.5, gives 1. Landing at that height also
        // shows that the refused size did not leave the body without a working shape.
        EXPECT_NEAR(1.0f, bad->QueryTransform()->GetPosition().y, 0.02f) << c.name;
        EXPECT_NEAR(1.0f, good->QueryTransform()->GetPosition().y, 0.01f) << c.name;
    }
}

// A script's non-finite velocity is refused the same way.
TEST(DamagedPhysicsRecords, NonFiniteVelocitiesAreRefused)
{
    PhysicsWorld world;
    Rigidbody& body = *world.Box("Body", Vector3f(0, 3, 0), Vector3f(1, 1, 1), true)->QueryComponent<Rigidbody>();
    // A valid velocity is set first, so the check below can tell a refused value that keeps the
    // old velocity from one that resets it to zero.
    body.SetVelocity(Vector3f(1.0f, 0.0f, 0.0f));
    LogCapture log;
    body.SetVelocity(Vector3f(NAN, 0.0f, 0.0f));
    body.SetAngularVelocity(Vector3f(0.0f, INFINITY, 0.0f));
    // One error from each setter; infinity is refused as well as NaN.
    EXPECT_EQ(2u, log.CountContaining("is not finite"));
    EXPECT_FLOAT_EQ(1.0f, body.GetVelocity().x);
    // Stepping shows that neither refused value reached the simulation, where it would spread into
    // the position.
    world.Step(10);
    EXPECT_TRUE(std::isfinite(body.GetPosition().x));
}
} // namespace physics_transfer_tests
