// The renderer component: materials, static batch info, sorting, lightmaps,
// its stored record and its place in the renderer scene.
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

namespace renderer_tests
{
using camera_tests::CameraWorld;

// Walks one cube's renderer through its slot and batch rules. The steps build on each other, since
// the batch range set at three slots is the one the later shrink to one slot cuts down.
TEST(Renderer, MaterialSlotsAndStaticBatchInfo)
{
    CameraWorld world;
    Renderer& r = *world.MakeCube(Vector3f(0.0f, 0.0f, 0.0f)).QueryComponent<MeshRenderer>();
    EXPECT_EQ(1, r.GetMaterialCount()); // one slot after adding
    r.SetMaterialCount(3);
    r.SetStaticBatchInfo(4, 2);
    // With a batch range the index is clamped to the range and then offset by its first submesh: 7
    // becomes 1, the last of two, and 4 + 1 gives 5. Index 1 is already in range and lands on the
    // same submesh.
    EXPECT_EQ(5, r.GetSubsetIndex(7));
    EXPECT_EQ(5, r.GetSubsetIndex(1));
    r.SetMaterialCount(1);
    // Dropping to one slot also cuts the batch's submesh count from 2 to 1, so the range never
    // outruns the materials.
    EXPECT_EQ(1, r.GetRendererData().staticBatchSubMeshCount);
    r.ResetStaticBatchInfo();
    // Without a batch range the index comes back unchanged, even though 2 is past the single slot
    // left.
    EXPECT_EQ(2, r.GetSubsetIndex(2));

    // A slot past the array is refused and changes nothing.
    LogCapture log;
    // The log capture starts after the setup above, so the one message counted comes from this
    // refused call.
    r.SetMaterial(PPtr<Material>(), 5);
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(1, r.GetMaterialCount());
}

// Checks how out-of-range and signed inputs end up in the narrow stored words: the 16-bit lightmap
// index, the sorting group fields and the combined sorting key.
TEST(Renderer, LightmapIndicesAndSortingWords)
{
    CameraWorld world;
    Renderer& r = *world.MakeCube(Vector3f(0.0f, 0.0f, 0.0f)).QueryComponent<MeshRenderer>();
    LogCapture log;
    struct Case
    {
        int index;
        uint16_t stored;
        size_t errors;
    };
    // -1 is the quiet way to ask for no lightmap and stores 0xFFFF. 65535 is that same bit pattern
    // and passes without an error, while 65536 and -7 fall back to 0xFFFF and log once.
    const Case cases[] = {{-1, 0xFFFF, 0}, {0, 0, 0}, {65535, 65535, 0}, {65536, 0xFFFF, 1}, {-7, 0xFFFF, 1}};
    for (const Case& c : cases)
    {
        // Clearing per case makes the error count belong to this index alone.
        log.Clear();
        r.SetLightmapIndexInt(c.index, kStaticLightmap);
        EXPECT_EQ(c.stored, r.GetRendererData().lightmapIndex) << c.index;
        EXPECT_EQ(c.errors, log.CountContaining("Lightmap index must be less than 65535")) << c.index;
    }
    // The order keeps its low twelve bits, so 0x1ABC reads back as 0xABC. The ID is set first and
    // must still read 0x12345, which shows that the dropped bit does not spill into it.
    r.SetSortingGroupID(0x12345);
    r.SetSortingGroupOrder(0x1ABC);
    EXPECT_EQ(0x12345u, r.GetSortingGroupID());
    EXPECT_EQ(0xABCu, r.GetSortingGroupOrder());
    r.SetSortingLayerValue(-1);
    r.SetSortingOrder(2);
    // Each signed half is biased by 0x8000 so that an unsigned compare keeps the signed order.
    // Layer -1 becomes 0x7FFF in the high half, order 2 becomes 0x8002 in the low half, so the
    // layer outranks the order.
    EXPECT_EQ(0x7FFF8002u, r.GetRendererData().sortingKey);
}

// Writes a renderer with non-default settings and reads the bytes into a fresh one. A field that
// is written but not read, or the reverse, shows up as a wrong value or a wrong byte count.
TEST(Renderer, StoredRecordRoundTrips)
{
    // Renderers of no game object: the record's owner reference stays empty.
    MeshRenderer* source = Object::Produce<MeshRenderer>();
    source->SetMaterialCount(2);
    source->SetLightmapIndexInt(9, kStaticLightmap);
    source->SetSortingOrder(-4);
    source->SetFlagField(kShadowCastingShift, 3, 2);
    const std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*source);
    MeshRenderer* copy = Object::Produce<MeshRenderer>();
    // The reader must use up exactly the bytes the writer made; a mismatch means the two
    // directions disagree on the layout.
    EXPECT_EQ(bytes.size(), transfer_test_support::ReadObject(*copy, bytes));
    EXPECT_EQ(2, copy->GetMaterialCount());
    EXPECT_EQ(9, copy->GetRendererData().lightmapIndex);
    // A negative order checks that the sign survives the stored form.
    EXPECT_EQ(-4, copy->GetSortingOrder());
    EXPECT_EQ(2u, copy->GetShadowCastingMode());
    // Light probe usage is not set in this test, so this is the value a new renderer starts with,
    // unharmed by the shadow casting write to the flags.
    EXPECT_EQ(1u, copy->GetLightProbeUsage());
    // No game object owns these two renderers, so the test destroys them itself.
    DestroySingleObject(source);
    DestroySingleObject(copy);
}

// Turns off enabled, active and renderable one at a time, restoring each before the next, so each
// condition is shown to take the renderer out of the scene by itself. Handle -1 means out of the
// scene.
TEST(Renderer, SceneMembershipFollowsEnabledAndActive)
{
    CameraWorld world;
    GameObject& go = world.MakeCube(Vector3f(0.0f, 0.0f, 0.0f));
    Renderer& r = *go.QueryComponent<MeshRenderer>();
    // Fatal on failure, because the next line looks up a node with this handle.
    ASSERT_NE(-1, r.GetSceneHandle());
    // Renderer has several base classes, so the cast brings the node's pointer back to the
    // Renderer address before comparing.
    EXPECT_EQ(&r, static_cast<Renderer*>(GetRendererScene().GetNode(r.GetSceneHandle()).renderer));
    r.SetEnabled(false);
    EXPECT_EQ(-1, r.GetSceneHandle());
    r.SetEnabled(true);
    EXPECT_NE(-1, r.GetSceneHandle());
    go.Deactivate(kNormalDeactivate);
    EXPECT_EQ(-1, r.GetSceneHandle());
    go.Activate();
    EXPECT_NE(-1, r.GetSceneHandle());
    r.SetIsRenderable(false);
    EXPECT_EQ(-1, r.GetSceneHandle());
    r.SetIsRenderable(true);
    // The node's layer follows the game object.
    go.SetLayer(5);
    // The handle is asked for again because the renderer left and re-entered the scene since the
    // first lookup, and it need not get the same one.
    EXPECT_EQ(5u, GetRendererScene().GetNode(r.GetSceneHandle()).layer);
}
} // namespace renderer_tests

#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Utilities/Format.h"

namespace renderer_tests
{
// Drives the flag through the curve interface with values on both sides of the threshold, and
// checks that no neighbouring flag moves.
TEST(RendererBinding, ReceiveShadowsReadsAndWritesItsFlag)
{
    CameraWorld world;
    Renderer& r = *world.MakeCube(Vector3f(0.0f, 0.0f, 0.0f)).QueryComponent<MeshRenderer>();
    GenericPropertyBinding* binding = CreateRendererPropertyBinding();
    GenericBinding generic;
    ASSERT_TRUE(binding->GenerateBinding("m_ReceiveShadows", false, generic));
    EXPECT_FALSE(binding->GenerateBinding("m_CastShadows", false, generic)) << "only the one property";
    // Generated again after the refused name, so the binding used below comes from a call that
    // succeeded.
    ASSERT_TRUE(binding->GenerateBinding("m_ReceiveShadows", false, generic));
    BoundCurve bound;
    ASSERT_TRUE(binding->BindValue(r, generic, bound));
    // Snapshot of the other flags before any write; each case compares against it.
    const uint32_t others = r.GetRendererData().GetFlags() & ~uint32_t(kReceiveShadowsBit);
    struct Case
    {
        // The threshold is on the magnitude and excludes its edge: -0.5 turns the flag on, -0.001
        // does not, 0.002 does. On and off alternate, so from the second case on every write has
        // to change the flag.
        float value;
        bool receives;
    } cases[] = {{1.0f, true}, {0.0005f, false}, {-0.5f, true}, {-0.001f, false}, {0.002f, true}, {0.0f, false}};
    for (const Case& c : cases)
    {
        binding->SetFloatValue(bound, c.value);
        EXPECT_EQ(c.receives, (r.GetRendererData().GetFlags() & kReceiveShadowsBit) != 0) << c.value;
        // Reading gives the flag's state and not the value written: after -0.5 it returns 1.
        EXPECT_EQ(c.receives ? 1.0f : 0.0f, binding->GetFloatValue(bound)) << c.value;
        EXPECT_EQ(others, r.GetRendererData().GetFlags() & ~uint32_t(kReceiveShadowsBit)) << "other flags stay";
    }
    // The Create function hands over ownership, so the test deletes the binding, under the
    // animation memory label.
    ORRERY_DELETE(binding, kMemAnimation);
}
} // namespace renderer_tests

namespace renderer_tests
{
// A cube's renderer with two material slots and two shader-less materials for them.
class MaterialBindingTest : public testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so the materials go while the world and its
    // renderer still exist.
    void TearDown() override
    {
        DestroySingleObject(m_First);
        DestroySingleObject(m_Second);
    }
    LogCapture m_Log; // shader-less materials report the error shader missing here
    CameraWorld m_World;
    // Members initialise in declaration order: the log capture must come first to catch what
    // creating the materials reports, and the world must precede the renderer taken from it.
    Renderer& m_Renderer = *m_World.MakeCube(Vector3f(0.0f, 0.0f, 0.0f)).QueryComponent<MeshRenderer>();
    Material* m_First = Material::CreateMaterial(nullptr, Object::kHideAndDontSave);
    Material* m_Second = Material::CreateMaterial(nullptr, Object::kHideAndDontSave);
};

// Only object-reference curves on "m_Materials.Array.data[n]" bind; a bound slot reads and
// stores the slot's material, and a slot past the count reads 0 and keeps the slots as they are.
TEST_F(MaterialBindingTest, SlotCurvesReadAndStoreTheSlotsMaterial)
{
    Renderer& r = m_Renderer;
    Material* first = m_First;
    Material* second = m_Second;
    r.SetMaterialCount(2);
    r.SetMaterial(PPtr<Material>(first), 0);
    IAnimationBinding* binding = CreateRendererMaterialSlotBinding();

    // One reason for refusal per row: a float curve on a valid slot, a missing closing bracket, a
    // negative slot, a wrong array name, and a name that belongs to the property binding.
    struct Refused
    {
        const char* attribute;
        bool objectReference;
    } const refused[] = {{"m_Materials.Array.data[1]", false},
                         {"m_Materials.Array.data[1", true},
                         {"m_Materials.Array.data[-1]", true},
                         {"m_Material.Array.data[1]", true},
                         {"material._Color", true}};
    GenericBinding generic;
    for (const Refused& c : refused)
        EXPECT_FALSE(binding->GenerateBinding(c.attribute, c.objectReference, generic)) << c.attribute;

    // Three curves on two slots: the third still binds, since the count is checked when the curve
    // is read or written and not when it is bound.
    BoundCurve slots[3];
    for (int slot = 0; slot < 3; slot++)
    {
        const core::string attribute = Format("m_Materials.Array.data[%d]", slot);
        ASSERT_TRUE(binding->GenerateBinding(attribute, true, generic)) << slot;
        ASSERT_TRUE(binding->BindValue(r, generic, slots[slot]));
    }
    EXPECT_EQ(first->GetInstanceID(), binding->GetPPtrValue(slots[0]));
    // Slot 1 was added by the count and never filled, and an empty slot reads as instance ID 0.
    EXPECT_EQ(0, binding->GetPPtrValue(slots[1]));
    binding->SetPPtrValue(slots[1], second->GetInstanceID());
    EXPECT_EQ(second->GetInstanceID(), r.GetMaterial(1).GetInstanceID());
    EXPECT_EQ(second->GetInstanceID(), binding->GetPPtrValue(slots[1]));
    binding->SetPPtrValue(slots[2], first->GetInstanceID());
    EXPECT_EQ(2, r.GetMaterialCount()) << "no slot is added";
    EXPECT_EQ(0, binding->GetPPtrValue(slots[2]));
    // Slot curves carry object references only, so the float calls are inert: the write is dropped
    // and the read gives 0.
    binding->SetFloatValue(slots[0], 5.0f);
    EXPECT_EQ(0.0f, binding->GetFloatValue(slots[0]));
    EXPECT_EQ(first->GetInstanceID(), r.GetMaterial(0).GetInstanceID()) << "float writes change nothing";

    ORRERY_DELETE(binding, kMemAnimation);
}

// Float curves on "material.<name>[.<component>]": before any write they read the first
// material that has the property; writes go to the renderer's own sheet (a copy when a render
// node still holds it) and read back from there.
TEST_F(MaterialBindingTest, PropertyCurvesWriteTheRenderersOwnSheet)
{
    Renderer& r = m_Renderer;
    Material* plain = m_First;
    Material* tinted = m_Second;
    // The first slot's material lacks the properties and the second has them, so a read has to
    // search past slot 0.
    r.SetMaterialCount(2);
    Tintwork::FastPropertyName tint, gloss, offset;
    tint.Init("_BindingTint");
    gloss.Init("_BindingGloss");
    offset.Init("_BindingOffset");
    tinted->SetColor(tint, ColorRGBAf(0.1f, 0.25f, 0.5f, 1.0f));
    tinted->SetFloat(gloss, 0.7f);
    r.SetMaterial(PPtr<Material>(plain), 0);
    r.SetMaterial(PPtr<Material>(tinted), 1);
    IAnimationBinding* binding = CreateRendererMaterialPropertyBinding();

    GenericBinding generic;
    // In turn: a wrong prefix, an unknown component letter, two letters, an empty component, and a
    // name for the slot binding.
    for (const char* refused : {"materials._BindingTint", "material._BindingTint.q", "material._BindingTint.rg",
                                "material._BindingTint.", "m_Materials.Array.data[0]"})
        EXPECT_FALSE(binding->GenerateBinding(refused, false, generic)) << refused;
    EXPECT_FALSE(binding->GenerateBinding("material._BindingGloss", true, generic)) << "only float curves";

    // All curves share one GenericBinding that each call overwrites, so a bound curve must stay
    // usable without it. The checks are EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    auto bind = [&](const char* attribute)
    {
        BoundCurve bound;
        EXPECT_TRUE(binding->GenerateBinding(attribute, false, generic)) << attribute;
        EXPECT_TRUE(binding->BindValue(r, generic, bound)) << attribute;
        return bound;
    };
    const BoundCurve tintGreen = bind("material._BindingTint.g"), tintBlue = bind("material._BindingTint.b");
    const BoundCurve glossCurve = bind("material._BindingGloss"), offsetZ = bind("material._BindingOffset.z");
    EXPECT_FLOAT_EQ(0.25f, binding->GetFloatValue(tintGreen)) << "from the second slot's material";
    EXPECT_FLOAT_EQ(0.7f, binding->GetFloatValue(glossCurve));
    EXPECT_EQ(0.0f, binding->GetFloatValue(offsetZ)) << "no material has it";
    // The reads so far must not create a sheet; only a write does.
    EXPECT_EQ(nullptr, r.GetCustomProperties());

    binding->SetFloatValue(tintGreen, 0.75f);
    binding->SetFloatValue(offsetZ, 3.0f);
    const ShaderPropertySheet* sheet = r.GetCustomProperties();
    ASSERT_NE(nullptr, sheet);
    const int tintIndex = sheet->FindPropertyIndex(tint, kShaderPropVector);
    ASSERT_GE(tintIndex, 0);
    const Vector4f written = sheet->GetVectorValueInsRGBSpace(tintIndex);
    EXPECT_EQ(0.0f, written.x) << "a new vector starts from zero";
    EXPECT_NEAR(0.75f, written.y, 1e-5f);
    EXPECT_NEAR(0.75f, binding->GetFloatValue(tintGreen), 1e-5f) << "the sheet now answers";
    // The fallback is per property and not per component. Writing green alone made a whole vector,
    // so blue reads the sheet's 0 although the material holds 0.5.
    EXPECT_EQ(0.0f, binding->GetFloatValue(tintBlue)) << "not the material, once the sheet holds the property";
    EXPECT_NEAR(3.0f, binding->GetFloatValue(offsetZ), 1e-5f);
    EXPECT_FLOAT_EQ(0.7f, binding->GetFloatValue(glossCurve)) << "still the material's";
    EXPECT_FLOAT_EQ(0.25f, tinted->GetColor(tint).g) << "the material itself is untouched";

    // A render node holds the sheet: the next write goes to a copy and the node's sheet keeps
    // its values and hash.
    sheet->AddRef();
    // The extra reference keeps this sheet alive and stands in for a render node, so the old hash
    // and contents can still be compared after the renderer has moved to its copy.
    const uint32_t heldHash = sheet->GetHash();
    binding->SetFloatValue(glossCurve, 0.2f);
    EXPECT_NE(sheet, r.GetCustomProperties());
    EXPECT_EQ(heldHash, sheet->GetHash());
    EXPECT_LT(sheet->FindPropertyIndex(gloss, kShaderPropFloat), 0);
    EXPECT_NEAR(0.2f, binding->GetFloatValue(glossCurve), 1e-5f);
    // The copy's hash differs, so it was recomputed after the write and not just carried over.
    EXPECT_NE(heldHash, r.GetCustomProperties()->GetHash());
    EXPECT_NEAR(3.0f, binding->GetFloatValue(offsetZ), 1e-5f) << "the copy keeps the earlier writes";
    sheet->Release();

    ORRERY_DELETE(binding, kMemAnimation);
}

// Records the emission updates an animated renderer sends.
class EmissionRecorder : public IEnlighten
{
public:
    // Stores the colour by value in call order, so a test can inspect it after the call returns.
    // The renderer pointer is only kept for comparison.
    bool FastUpdateEmissive(Object* renderer, const ColorRGBAf& color) override
    {
        updates.push_back({renderer, color});
        return true;
    }
    // The other operations do nothing, so an empty list means that no emission update was sent.
    bool ScheduleMaterialUpdate(int) override { return false; }
    void SyncRuntimeData(int, int) override {}
    void SyncRuntimeData(int, bool, const std::string&) override {}
    bool LoadDataTimeSliced(int, int, Object*, int) override { return true; }
    void UpdateAllMaterials() override {}
    void ScheduleEnvironmentUpdate() override {}
    void BeginLoading() override {}
    void GetProfilerStats(GlobalIlluminationStats&) override {}
    std::vector<std::pair<Object*, ColorRGBAf>> updates;
};

// Writing blue is what sends the colour; red and green only fill the sheet. The test first tries
// each case that must stay silent, then the one that sends.
TEST_F(MaterialBindingTest, AnAnimatedEmissionColourReachesTheRealtimeGIOnceItsBlueIsWritten)
{
    Renderer& r = m_Renderer;
    IAnimationBinding* binding = CreateRendererMaterialPropertyBinding();
    auto bind = [&](const char* attribute)
    {
        GenericBinding generic;
        BoundCurve bound;
        EXPECT_TRUE(binding->GenerateBinding(attribute, false, generic)) << attribute;
        EXPECT_TRUE(binding->BindValue(r, generic, bound)) << attribute;
        return bound;
    };
    // Names are known to the name table before curves bind to them.
    Tintwork::FastPropertyName emission, other;
    emission.Init("_EmissionColor");
    other.Init("_OtherColor");
    const BoundCurve red = bind("material._EmissionColor.r"), green = bind("material._EmissionColor.g");
    const BoundCurve blue = bind("material._EmissionColor.b"), otherBlue = bind("material._OtherColor.b");
    EmissionRecorder gi;
    // The realtime GI module is a global and the recorder lives on this stack, so the old one is
    // kept here and put back before the test ends.
    IEnlighten* previous = GetIEnlighten();
    SetIEnlighten(&gi);

    r.GetRendererData().realtimeLightmapIndex = 0xFFFF; // not in a realtime lightmap
    // Blue alone is not enough: the renderer must also have a realtime lightmap index.
    binding->SetFloatValue(blue, 0.5f);
    r.GetRendererData().realtimeLightmapIndex = 3;
    binding->SetFloatValue(red, 0.25f);
    binding->SetFloatValue(green, 0.5f);
    binding->SetFloatValue(otherBlue, 1.0f);
    EXPECT_TRUE(gi.updates.empty()) << "red, green, another colour or no realtime lightmap send nothing";
    binding->SetFloatValue(blue, 1.0f);
    ASSERT_EQ(1u, gi.updates.size());
    EXPECT_EQ(&r, gi.updates[0].first);
    // Red and green come from the earlier silent writes, so the single update carries the complete
    // colour.
    EXPECT_NEAR(0.25f, gi.updates[0].second.r, 1e-5f);
    EXPECT_NEAR(0.5f, gi.updates[0].second.g, 1e-5f);
    EXPECT_NEAR(1.0f, gi.updates[0].second.b, 1e-5f);

    r.GetRendererData().realtimeLightmapIndex = 0xFFFD; // the last index that counts
    binding->SetFloatValue(blue, 0.75f);
    EXPECT_EQ(2u, gi.updates.size());
    SetIEnlighten(previous);
    binding->SetFloatValue(blue, 0.5f);
    EXPECT_EQ(2u, gi.updates.size()) << "without a realtime GI module nothing is sent";
    ORRERY_DELETE(binding, kMemAnimation);
}

// BindValue returns the type a curve carries, which the other tests use only as a success check.
// Here the type itself is compared for both kinds.
TEST_F(MaterialBindingTest, SlotCurvesReferToMaterialsAndPropertyCurvesToFloats)
{
    IAnimationBinding* slots = CreateRendererMaterialSlotBinding();
    IAnimationBinding* properties = CreateRendererMaterialPropertyBinding();
    Tintwork::FastPropertyName tint;
    tint.Init("_BindingTint");
    GenericBinding generic;
    BoundCurve slot, property;
    ASSERT_TRUE(slots->GenerateBinding("m_Materials.Array.data[0]", true, generic));
    EXPECT_EQ(TypeOf<Material>(), slots->BindValue(m_Renderer, generic, slot));
    ASSERT_TRUE(properties->GenerateBinding("material._BindingTint.r", false, generic));
    EXPECT_EQ(TypeOf<float>(), properties->BindValue(m_Renderer, generic, property));
    ORRERY_DELETE(slots, kMemAnimation);
    ORRERY_DELETE(properties, kMemAnimation);
}
} // namespace renderer_tests
