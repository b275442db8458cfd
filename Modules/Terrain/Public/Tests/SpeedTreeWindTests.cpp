// Tree wind: the wind model's linear turns, clocks and table; the manager's
// global and local winds aimed from the zones; and the two property layouts.
#include "Modules/Terrain/Public/SpeedTreeWindManager.h"
#include "Modules/Terrain/Public/Tests/TerrainTestSupport.h"
#include "Modules/Terrain/Public/Tree.h"
#include "Modules/Terrain/Public/WindZone.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/Asset/Material.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace speed_tree_wind_tests
{
using terrain_tests::TerrainScene;

// Steps the tree wind by hand, from the bare model up to the Tree component. The model tests call
// Advance with absolute times. The fixture tests first let TickWind choose a model for a tree and
// mark it for updating, and then let the manager's Update, through Frames, aim and advance it. The
// manager is a shared instance that outlives a test, so winds added to it must be taken out again.
// Results that reach a shader are read back from a ShaderPropertySheet by name.
Tintwork::FastPropertyName Name(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

// A missing property fails the test here and yields -1 in all four parts, so the caller can carry
// on without reading a bad index. Otherwise the four floats are copied out of the sheet.
Vector4f VectorOf(const ShaderPropertySheet& sheet, const char* name)
{
    const int index = sheet.FindVectorPropertyIndex(Name(name));
    EXPECT_GE(index, 0) << name;
    if (index < 0)
        return Vector4f(-1, -1, -1, -1);
    const float* v = sheet.GetValuePtr(index);
    return Vector4f(v[0], v[1], v[2], v[3]);
}

// A missing property gives -1 without a failure of its own. The callers expect 0 or 1, so their
// comparison catches it.
float FloatOf(const ShaderPropertySheet& sheet, const char* name)
{
    const int index = sheet.FindFloatPropertyIndex(Name(name));
    return index >= 0 ? *sheet.GetValuePtr(index) : -1.0f;
}

TEST(SpeedTreeWindModel, TurnsLinearlyOverItsResponseTimeAndSettlesOnItsAim)
{
    SpeedTreeWind wind;
    wind.GetSettings().strengthResponse = 2.0f;
    wind.GetSettings().directionResponse = 2.0f;
    EXPECT_FALSE(wind.InTransition());
    // The first three numbers are the direction, the fourth is the strength.
    const float aim[4] = {0.0f, 0.0f, 1.0f, 0.8f};
    wind.SetDirectionAndStrength(aim);
    EXPECT_TRUE(wind.InTransition());
    EXPECT_EQ(0.8f, wind.GetTargetStrength());
    // The turn starts from the strength the model has now, which is 0.
    EXPECT_EQ(0.0f, wind.GetStrengthChangeStart());
    // Times are absolute and the model's clock starts at 0, so this is one second of a two-second
    // turn: half of 0.8 is 0.4.
    wind.Advance(true, 1.0);
    EXPECT_FLOAT_EQ(0.4f, wind.GetCurrentStrength());
    EXPECT_TRUE(wind.InTransition());
    // Halfway from +X to +Z, normalised.
    EXPECT_NEAR(0.7071068f, wind.GetCurrentDirection()[0], 1e-5f);
    EXPECT_NEAR(0.7071068f, wind.GetCurrentDirection()[2], 1e-5f);
    // The table's first vector is the direction and strength.
    EXPECT_FLOAT_EQ(0.4f, wind.GetShaderTable()[3]);

    SpeedTreeWind copy = wind; // one block: the copy continues where the original is
    copy.Advance(true, 2.0);
    wind.Advance(true, 2.0);
    // Compares the raw bytes of both models, so it holds only because they went through exactly
    // the same steps.
    EXPECT_EQ(0, std::memcmp(&copy, &wind, sizeof(wind)));
    EXPECT_FALSE(wind.InTransition());
    EXPECT_EQ(0.8f, wind.GetCurrentStrength());
    // Once settled, the start of the next turn is the strength just reached.
    EXPECT_EQ(0.8f, wind.GetStrengthChangeStart());
    EXPECT_EQ(1.0f, wind.GetCurrentDirection()[2]);

    // Only the settings are copied into a fresh model.
    SpeedTreeWind fresh;
    fresh.CopySettingsFrom(wind);
    EXPECT_EQ(2.0f, fresh.GetSettings().strengthResponse);
    EXPECT_EQ(0.0f, fresh.GetCurrentStrength());
}

TEST(SpeedTreeWindModel, OscillationTimesStartFromTheAbsoluteClocksThenAddEachStep)
{
    SpeedTreeWind wind;
    wind.Advance(true, 1.0);
    wind.Advance(true, 2.0);
    SpeedTreeWindTimes times;
    // Asks for the times to be taken from the absolute clocks. The call clears the flag, so later
    // calls add only the latest step.
    times.reset = true;
    wind.ComputeOscillationTimes(times);
    EXPECT_FALSE(times.reset);
    // Two seconds of calm at the first clock's calm rate.
    const float calm = wind.GetSettings().calmFrequency[0];
    EXPECT_FLOAT_EQ(2.0f * calm, times.times[0]);
    // The table is a run of four-float vectors, so entry 4 opens the second one.
    EXPECT_FLOAT_EQ(wind.GetShaderTable()[4], times.times[0]) << "t0 is _ST_WindGlobal.x";
    wind.Advance(true, 2.5);
    wind.ComputeOscillationTimes(times);
    // The step from 2.0 to 2.5 adds half a second.
    EXPECT_FLOAT_EQ(2.5f * calm, times.times[0]);
    // A clock moved without an update adds nothing, and the next advance counts from there.
    wind.AdvanceWithoutUpdate(10.0);
    wind.ComputeOscillationTimes(times);
    EXPECT_FLOAT_EQ(2.5f * calm, times.times[0]);
    wind.Advance(true, 11.0);
    wind.ComputeOscillationTimes(times);
    // From 10 to 11 is one more second on top of 2.5. The jump from 2.5 to 10 is left out of the
    // oscillation, though the model's own clock does read 11.
    EXPECT_FLOAT_EQ(3.5f * calm, times.times[0]);
    EXPECT_EQ(11.0, wind.GetTime());
}

// Registers one model as a global wind for the length of a test. Both response times are half a
// second, so a single one-second frame is enough to finish a turn.
struct WindFixture : ::testing::Test
{
    TerrainScene scene;
    SpeedTreeWindManager& winds = SpeedTreeWindManager::GetInstance();
    SpeedTreeWind model;
    // Points at model, which is how TickWind finds the global wind a tree belongs to.
    SpeedTreeWindAsset asset{&model};
    SpeedTreeWindTimes times;
    // Passed to TickWind by reference, which fills it when the tree needs its own wind and sets it
    // back to null when that is dropped.
    SpeedTreeLocalWind* local = nullptr;
    const AABB tree = AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1));

    WindFixture()
    {
        model.GetSettings().strengthResponse = 0.5f;
        model.GetSettings().directionResponse = 0.5f;
        winds.AddGlobalWind(model);
    }
    ~WindFixture() override
    {
        // Still null in tests that never needed a local wind.
        winds.DeleteLocalWind(local);
        // The manager refers to model, a member of this fixture, so it has to let go before the
        // fixture is destroyed.
        winds.RemoveGlobalWind(model);
    }
    // Two frames a second apart: the global wind read in Update is the previous frame's.
    void Frames(int count)
    {
        // Counts on from the manager's own clock, which earlier tests may have moved.
        for (int i = 0; i < count; i++)
            winds.Update(winds.GetTime() + 1.0f);
    }
    // The second strength and the pulse are zero, which keeps the wind steady so that its values
    // can be predicted. The radius of 10 takes in the test tree when the zone is spherical.
    WindZone* Zone(int mode, float main)
    {
        GameObject* go = scene.MakeObject("Wind", Vector3f(0, 0, 0), "WindZone");
        WindZone* zone = go->QueryComponent<WindZone>();
        zone->SetMode(mode);
        zone->SetRadius(10.0f);
        zone->SetStrengths(main, 0.0f);
        zone->SetPulse(0.0f, 0.0f);
        return zone;
    }
};

TEST_F(WindFixture, ACalmTreeGetsNoModelAndZeroTimes)
{
    ASSERT_NE(nullptr, gPlayerLoopCallbacks.PreUpdate.WindUpdate) << "the manager fills the pre-update wind step";
    // Leftover values, to show that a calm tick clears the times as well as returning no model.
    times.times[3] = 7.0f;
    times.timeStamp = 3.0f;
    EXPECT_EQ(nullptr, winds.TickWind(times, local, tree, asset));
    EXPECT_EQ(nullptr, local);
    EXPECT_EQ(0.0f, times.times[3]);
    EXPECT_EQ(0.0f, times.timeStamp);
    EXPECT_FALSE(winds.GetGlobalWinds()[0].needsUpdate);
}

TEST_F(WindFixture, GlobalModelsAreAimedFromTheDirectionalZonesOrAtTheirDirectionWithNoStrength)
{
    const float start[4] = {0.0f, 0.0f, 1.0f, 0.5f};
    // Some strength is needed first, because TickWind returns nothing for a calm model and would
    // not mark it for updating.
    model.SetDirectionAndStrength(start);
    ASSERT_EQ(&model, winds.TickWind(times, local, tree, asset));
    ASSERT_TRUE(winds.GetGlobalWinds()[0].needsUpdate);
    Frames(2);
    // No zone: the vector is zero, so the model keeps its direction at strength 0.
    EXPECT_EQ(0.0f, model.GetTargetStrength());
    // A zero vector has no direction to take over, so the model holds on to +Z and only loses its
    // strength.
    EXPECT_EQ(1.0f, model.GetTargetDirection()[2]);
    EXPECT_FALSE(winds.GetGlobalWinds()[0].needsUpdate);

    WindZone* zone = Zone(WindZone::kDirectional, 3.0f);
    zone->QueryComponent<Transform>()->SetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f)); // +X
    Frames(1); // caches the zone's vector for the next frame
    // Update cleared the mark, so the model has to be ticked again before the next frame will aim
    // it at the zone.
    winds.TickWind(times, local, tree, asset);
    Frames(1);
    EXPECT_NEAR(1.0f, model.GetTargetDirection()[0], 1e-5f);
    EXPECT_NEAR(3.0f, model.GetTargetStrength(), 1e-5f);
    EXPECT_EQ(nullptr, local) << "a directional zone needs no local wind";
}

TEST_F(WindFixture, ASphericalZoneGivesATreeItsOwnWindUntilItMatchesTheGlobalOne)
{
    Zone(WindZone::kSpherical, 2.0f);
    const SpeedTreeWind* got = winds.TickWind(times, local, tree, asset);
    ASSERT_NE(nullptr, local);
    // The result points into the local wind, so it is valid only as long as that is.
    EXPECT_EQ(&local->wind, got);
    EXPECT_EQ(1u, winds.GetLocalWinds().size());
    EXPECT_TRUE(local->needsUpdate);
    EXPECT_GT(local->wind.GetTargetStrength(), 0.0f);
    // The stamp is the manager's time at the tick, where a calm tree gets 0.
    EXPECT_EQ(winds.GetTime(), times.timeStamp);
    Frames(1);
    EXPECT_FALSE(local->needsUpdate);
    EXPECT_GT(local->wind.GetCurrentStrength(), 0.0f);

    // Without the zone the local model turns to the (calm) global wind and is then dropped.
    for (WindZone* zone : std::vector<WindZone*>(WindManager::GetInstance().GetZones().begin(),
                                                 WindManager::GetInstance().GetZones().end()))
        zone->SetEnabled(false);
    // Aims the local model at the global wind. It is not dropped yet, because it still has to turn
    // there.
    winds.TickWind(times, local, tree, asset);
    // One second outlasts the half-second response, so the turn is complete.
    Frames(1);
    ASSERT_NE(nullptr, local);
    EXPECT_FALSE(local->wind.InTransition());
    // Only a tick drops a settled local wind; the frame before left it in place. Clearing the
    // caller's pointer keeps it from referring to a wind that is gone.
    EXPECT_EQ(nullptr, winds.TickWind(times, local, tree, asset));
    EXPECT_EQ(nullptr, local);
    EXPECT_TRUE(winds.GetLocalWinds().empty());
}

TEST_F(WindFixture, FullAndBillboardLayoutsCarryTheTableAndTheTimes)
{
    const float aim[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    model.SetDirectionAndStrength(aim);
    model.Advance(true, winds.GetTime() + 1.0);
    // Each time is its index plus one, so a value found in a property tells which time went there:
    // 6 is times[5].
    for (int i = 0; i < SpeedTreeWindTimes::kCount; i++)
        times.times[i] = float(i + 1);

    ShaderPropertySheet full;
    winds.PrepareWindProperties(full, false);
    EXPECT_EQ(16, full.GetPropertyCount());
    // Preparing creates the properties but leaves the wind switched off until a model fills them.
    EXPECT_EQ(0.0f, FloatOf(full, "_WindEnabled"));
    winds.FillWindProperties(full, false, &model, times);
    EXPECT_EQ(1.0f, FloatOf(full, "_WindEnabled"));
    const float* table = model.GetShaderTable();
    EXPECT_EQ(Vector4f(table[0], table[1], table[2], table[3]), VectorOf(full, "_ST_WindVector"));
    // Entries 24 to 27 are the table's seventh vector.
    EXPECT_EQ(Vector4f(table[24], table[25], table[26], table[27]), VectorOf(full, "_ST_WindBranchAdherences"));
    EXPECT_EQ(1.0f, VectorOf(full, "_ST_WindGlobal").x);
    // The branch vector takes two times, times[1] in x and times[2] in z.
    EXPECT_EQ(2.0f, VectorOf(full, "_ST_WindBranch").x);
    EXPECT_EQ(3.0f, VectorOf(full, "_ST_WindBranch").z);
    EXPECT_EQ(6.0f, VectorOf(full, "_ST_WindLeaf1Twitch").z);
    EXPECT_EQ(9.0f, VectorOf(full, "_ST_WindLeaf2Twitch").z);
    EXPECT_EQ(10.0f, VectorOf(full, "_ST_WindFrondRipple").x);

    ShaderPropertySheet billboard;
    winds.PrepareWindProperties(billboard, true);
    EXPECT_EQ(4, billboard.GetPropertyCount());
    winds.FillWindProperties(billboard, true, &model, times);
    // The billboard layout leaves the first time at 0 but still takes y from the table.
    EXPECT_EQ(0.0f, VectorOf(billboard, "_ST_WindGlobal").x);
    EXPECT_EQ(table[5], VectorOf(billboard, "_ST_WindGlobal").y);

    ShaderPropertySheet copied;
    winds.FillGlobalWindOnlyPropertiesFrom(copied, full);
    EXPECT_EQ(4, copied.GetPropertyCount());
    EXPECT_EQ(1.0f, FloatOf(copied, "_WindEnabled"));
    // The source sheet holds 1 here. The copy zeroes it, so it matches what the billboard layout
    // would have been given.
    EXPECT_EQ(0.0f, VectorOf(copied, "_ST_WindGlobal").x);
    EXPECT_EQ(VectorOf(full, "_ST_WindBranchAdherences"), VectorOf(copied, "_ST_WindBranchAdherences"));

    // Without a model the values return to zero, and a sheet already zero stays as it is.
    winds.FillWindProperties(full, false, nullptr, times);
    EXPECT_EQ(0.0f, FloatOf(full, "_WindEnabled"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), VectorOf(full, "_ST_WindFrondRipple"));
    // An equal hash after the second fill shows that the sheet's contents did not change.
    const uint32_t zeroHash = full.GetHash();
    winds.FillWindProperties(full, false, nullptr, times);
    EXPECT_EQ(zeroHash, full.GetHash());
}
} // namespace speed_tree_wind_tests

namespace tree_wind_tests
{
using speed_tree_wind_tests::FloatOf;
using speed_tree_wind_tests::VectorOf;
using speed_tree_wind_tests::WindFixture;

struct TreeWindFixture : WindFixture
{
    // The Tree is added last, when the renderer it puts its wind properties on is already there.
    Tree* MakeTree()
    {
        GameObject* go = scene.MakeObject("Pine", Vector3f(0, 0, 0), "MeshFilter");
        AddComponent(*go, "MeshRenderer");
        Tree* tree = static_cast<Tree*>(AddComponent(*go, "Tree"));
        return tree;
    }
    // Assumes a renderer on the same object, which MakeTree provides.
    Renderer& RendererOf(Tree& tree) { return *tree.QueryComponent<Renderer>(); }
    // Compares pointers only and never looks into the tree.
    static bool Listed(Tree* tree)
    {
        const std::vector<Tree*>& trees = Tree::GetVisibleTrees();
        return std::find(trees.begin(), trees.end(), tree) != trees.end();
    }
};

TEST_F(TreeWindFixture, VisibleTreesTakeThePlainWindInTheirOwnSpaceOnceAFrame)
{
    Tree* tree = MakeTree();
    // A quarter turn about y, which carries the tree's own +Z to world +X.
    tree->QueryComponent<Transform>()->SetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    MessageData data;
    // Becoming visible lists the tree and gives its renderer a property sheet whose wind is zero
    // until it is first computed.
    tree->GetGameObject().SendMessageAny(kBecameVisible, data);
    ASSERT_TRUE(Listed(tree));
    ASSERT_NE(nullptr, RendererOf(*tree).GetCustomProperties());
    EXPECT_EQ(Vector4f(0, 0, 0, 0), VectorOf(*RendererOf(*tree).GetCustomProperties(), "_Wind"));

    // A zone blowing along world +X is the tree's +Z after its quarter turn.
    WindZone* zone = Zone(WindZone::kDirectional, 2.0f);
    zone->QueryComponent<Transform>()->SetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    tree->ComputeWindProperties();
    EXPECT_FALSE(tree->QueryComponent<MeshRenderer>()->GetTreeWind()) << "the plain wind is no wind model";
    const Vector4f wind = VectorOf(*RendererOf(*tree).GetCustomProperties(), "_Wind");
    // The zone's strength of 2 along world +X lands wholly on the tree's z.
    EXPECT_NEAR(2.0f, wind.z, 1e-4f);
    EXPECT_NEAR(0.0f, wind.x, 1e-4f);

    // A second camera in the same frame changes nothing.
    zone->SetStrengths(5.0f, 0.0f);
    Tree::ComputeWindPropertiesForAllVisible(nullptr);
    Tree::ComputeWindPropertiesForAllVisible(nullptr);
    EXPECT_NEAR(2.0f, VectorOf(*RendererOf(*tree).GetCustomProperties(), "_Wind").z, 1e-4f);

    tree->GetGameObject().SendMessageAny(kBecameInvisible, data);
    EXPECT_FALSE(Listed(tree));
}

TEST_F(TreeWindFixture, ATreeInASphericalZoneDrawsWithItsOwnModelUntilItIsDestroyed)
{
    Tree* tree = MakeTree();
    Renderer& renderer = RendererOf(*tree);
    EXPECT_FALSE(tree->ComputeSpeedTreeWindProperties(asset)) << "no material";
    // The cast picks the overload that takes a shader; the material has none.
    Material* material = Material::CreateMaterial(static_cast<Shader*>(nullptr), Object::kHideAndDontSave);
    scene.Keep(*material);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(material), 0);
    EXPECT_FALSE(tree->ComputeSpeedTreeWindProperties(asset)) << "no _WindQuality";
    // A tree that is turned down must not leave a property sheet behind on its renderer.
    EXPECT_EQ(nullptr, renderer.GetCustomProperties());
    // Written straight into the saved properties, since there is no shader to declare it.
    material->m_SavedProperties.m_Floats[speed_tree_wind_tests::Name("_WindQuality")] = 3.0f;
    // Beside the tree, so it blows the tree away from itself.
    Zone(WindZone::kSpherical, 2.0f)->QueryComponent<Transform>()->SetPosition(Vector3f(-3, 0, 0));
    EXPECT_TRUE(tree->ComputeSpeedTreeWindProperties(asset));
    ASSERT_NE(nullptr, tree->GetLocalWind());
    EXPECT_EQ(1u, winds.GetLocalWinds().size());
    const ShaderPropertySheet& sheet = *renderer.GetCustomProperties();
    // The count of the full layout, as opposed to the 4 of the billboard one.
    EXPECT_EQ(16, sheet.GetPropertyCount());
    EXPECT_EQ(1.0f, FloatOf(sheet, "_WindEnabled"));
    EXPECT_TRUE(static_cast<MeshRenderer&>(renderer).GetTreeWind());
    // Aimed now, turned by the next pre-update step.
    EXPECT_GT(tree->GetLocalWind()->wind.GetTargetStrength(), 0.0f);
    // Ticking only sets the aim, so the strength a shader sees follows after the manager's next
    // Update.
    EXPECT_TRUE(tree->GetLocalWind()->needsUpdate);

    // Taken before the tree is destroyed, as it can't be queried afterwards. Only the Tree
    // component goes, so the renderer stays valid.
    MeshRenderer& mesh = static_cast<MeshRenderer&>(renderer);
    DestroyObjectHighLevel(tree);
    EXPECT_TRUE(winds.GetLocalWinds().empty()) << "the local wind went back to the pool";
    // The renderer outlives the tree, so its wind properties and flag have to be cleared or it
    // would go on drawing with a wind nobody updates.
    EXPECT_EQ(nullptr, mesh.GetCustomProperties());
    EXPECT_FALSE(mesh.GetTreeWind());
}
} // namespace tree_wind_tests
