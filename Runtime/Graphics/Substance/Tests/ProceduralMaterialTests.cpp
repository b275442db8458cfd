/*
 * Exercises procedural materials and their input values while no substance system exists, so
 * awakening a material resolves its textures and package and raises flags but generates nothing.
 * The first tests call the value helpers directly; the rest build a material through the
 * ProceduralScene fixture, which records object ids and destroys what is left at tear-down. Tests
 * of live behaviour prepare inputs and flags, call AwakeFromLoad, change something and read the
 * result back. Input flags are zeroed before a checked step, because one left by an earlier step
 * would hide the result.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/SubstanceInput.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Graphics/Substance/Tests/ProceduralTestSupport.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cmath>
#include <limits>

namespace procedural_material_tests
{
using namespace procedural_test_support;

// Runs a table of values through ClampSubstanceInputValues, which edits the value in place
// according to the input's type, internal type and flags.
TEST(SubstanceInputValues, SetValuesAreClampedByKindAndRange)
{
    struct Case
    {
        const char* name;
        int type, internalType;
        uint32_t flags;
        float minimum, maximum;
        std::vector<int> items;
        float given[3];
        float expected[3];
    };
    // An enum compares the truncated value with its items: 2.7 becomes 2, which is not in {1, 4},
    // so the first item 1 is stored, while 4.9 becomes 4, which is, and the float 4.9 is kept as
    // given. Without the clamp flag the range is ignored, so 7.4 ends as 7 although the maximum is
    // 1. The expected integers fit adding 0.5 and then truncating: -2.7 gives -2.2 and so -2, not
    // -3.
    const Case cases[] = {
        {"enum snaps to its first item", kSubstanceTypeEnum, 4, 0, 0, 0, {1, 4}, {2.7f, 0, 0}, {1, 0, 0}},
        {"enum keeps a value whose truncation is an item",
         kSubstanceTypeEnum,
         4,
         0,
         0,
         0,
         {1, 4},
         {4.9f, 0, 0},
         {4.9f, 0, 0}},
        {"clamped integer below", 1, 4, kSubstanceInputClamp, 0, 10, {}, {-0.6f, 0, 0}, {0, 0, 0}},
        {"clamped integer above", 1, 4, kSubstanceInputClamp, 0, 10, {}, {10.6f, 0, 0}, {10, 0, 0}},
        {"integers round half up without the flag", 1, 9, 0, 0, 1, {}, {2.5f, -2.7f, 7.4f}, {3, -2, 7}},
        {"float3 without the flag is kept", 1, 2, 0, 0, 1, {}, {-5.5f, 0.25f, 99}, {-5.5f, 0.25f, 99}},
        {"clamped floats", 1, 2, kSubstanceInputClamp, -1, 1, {}, {-5.5f, 0.25f, 99}, {-1, 0.25f, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SubstanceInput input;
        input.type = c.type;
        input.internalType = c.internalType;
        input.flags = c.flags;
        input.minimum = c.minimum;
        input.maximum = c.maximum;
        for (int item : c.items)
            input.enumValues.push_back(SubstanceEnumItem{item, ""});
        SubstanceValue value;
        for (int i = 0; i < 3; ++i)
            value.scalar[i] = c.given[i];
        ClampSubstanceInputValues(input, value);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(c.expected[i], value.scalar[i]) << i;
    }
}

// SubstanceFloatToInt must give a defined answer where a plain C++ cast has none: for NaN, the
// infinities and values outside the int32 range, such as 3e9, which is above 2147483647.
TEST(SubstanceInputValues, FloatsBecomeIntegersByTruncationWithNaNAsZeroAndSaturation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, int32_t> cases[] = {
        {2.9f, 2}, {-2.9f, -2}, {nan, 0}, {3e9f, INT32_MAX}, {-3e9f, INT32_MIN}, {inf, INT32_MAX}, {-inf, INT32_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, SubstanceFloatToInt(c.first)) << c.first;
    // A clamped integer input of NaN reads as 0, then clamps.
    SubstanceInput input;
    input.internalType = 4;
    input.flags = kSubstanceInputClamp;
    input.minimum = 3;
    input.maximum = 5;
    SubstanceValue value;
    // NaN compares false with both bounds, so a clamp on the float alone could let it through;
    // turned into 0 first, it lies below the minimum and ends as 3.
    value.scalar[0] = nan;
    ClampSubstanceInputValues(input, value);
    EXPECT_EQ(3.0f, value.scalar[0]);
}

TEST(SubstanceInputValues, CopiesShareTheKitStringUntilTheLastGoes)
{
    SubstanceInput first;
    // The UTF-8 bytes C3 A9 are one code point, U+00E9, so the text has two code points and the
    // array a third, the terminating 0. The input takes over the reference that Create returned,
    // which is why one owner means a count of 1 and not 2.
    first.SetSharedString(SubstanceUTF32StringShared::Create("h\xC3\xA9"));
    SubstanceUTF32StringShared* shared = first.sharedString;
    ASSERT_EQ(3u, shared->codePoints.size());
    EXPECT_EQ(0xE9u, shared->codePoints[1]);
    EXPECT_EQ(0u, shared->codePoints[2]);
    {
        // Copy construction and assignment each add a reference, making three with the first
        // input; leaving the block runs both destructors and brings the count back to 1.
        SubstanceInput copy(first);
        SubstanceInput assigned;
        assigned = copy;
        EXPECT_EQ(shared, assigned.sharedString);
        EXPECT_EQ(3, shared->referenceCount.load());
    }
    EXPECT_EQ(1, shared->referenceCount.load());
}

class ProceduralMaterialTest : public ProceduralScene
{
};

// A version-2 record: one "m_MaximumSize" for both sides, the old load flag and no behaviour.
struct VersionTwoMaterial
{
    DECLARE_SERIALIZE(ProceduralMaterial)
    int32_t m_MaximumSize = 10;
    bool m_GenerateMipmaps = false;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    // Holds the old load flag, the changed-inputs flag and one more bit that must survive the read
    // as kProceduralReadable.
    uint32_t m_Flags = 0x1 | 0x20000 | 0x1000;
};
template <class TransferFunction> void VersionTwoMaterial::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_MaximumSize);
    TRANSFER(m_Textures);
    transfer.Align();
    TRANSFER(m_Flags);
}

TEST_F(ProceduralMaterialTest, AnOldRecordTakesItsSizeAndBehaviourFromTheOldFields)
{
    VersionTwoMaterial old;
    TypeTree tree;
    transfer_test_support::GenerateTree(old, tree);
    ProceduralMaterial* material = Make<ProceduralMaterial>();
    // A size other than 10 beforehand proves that both sides come from the record.
    material->SetSize(1, 1);
    transfer_test_support::SafeReadObject(*material, tree, transfer_test_support::WriteValue(old));
    EXPECT_EQ(10, material->GetWidth());
    EXPECT_EQ(10, material->GetHeight());
    EXPECT_EQ(kProceduralGenerateAtLoad, material->GetLoadingBehavior());
    // The load flag and the changed-inputs flag are cleared; others stay.
    EXPECT_EQ(uint32_t(kProceduralReadable), material->GetFlags());
}

// The fields checked come back equal except for flags: the material loses its changed-inputs bit,
// and the input's flags are rewritten so that its value is applied in the first pass.
TEST_F(ProceduralMaterialTest, TheRecordRoundTripsInputsAndClearsTheChangedFlag)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(CheckerPackage()), 5, kProceduralCacheAtLoad);
    material->SetFlag(kProceduralInputsChanged | kProceduralReadable, true);
    Hash128 hash(0x1234, 0x5678);
    material->SetHash(hash);
    SubstanceInput& tint = material->GetInputs()[2];
    tint.enumValues.push_back(SubstanceEnumItem{4, "four"});
    tint.flags = kSubstanceInputHintAlways | kSubstanceInputClamp;
    const std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*material);
    ProceduralMaterial* copy = Make<ProceduralMaterial>();
    transfer_test_support::ReadObject(*copy, bytes);
    EXPECT_EQ(kProceduralCacheAtLoad, copy->GetLoadingBehavior());
    EXPECT_EQ(uint32_t(kProceduralReadable), copy->GetFlags());
    EXPECT_EQ(hash, copy->GetMaterialData().m_Hash);
    ASSERT_EQ(3u, copy->GetInputs().size());
    const SubstanceInput& read = copy->GetInputs()[2];
    EXPECT_EQ("tint", read.name);
    EXPECT_EQ(0.5f, read.value.scalar[0]);
    ASSERT_EQ(1u, read.enumValues.size());
    EXPECT_EQ("four", read.enumValues[0].text);
    // Every read input is applied at the first pass and no longer hinted every pass.
    EXPECT_EQ(uint32_t(kSubstanceInputClamp | kSubstanceInputApplyNext), read.flags);
    EXPECT_EQ(std::set<uint32_t>{kCheckerUID}, read.alteredTexturesUID);
    EXPECT_EQ("checker", copy->GetMaterialData().m_PrototypeName);
    EXPECT_EQ(1u, copy->GetTextures().size());
}

// The update rate works as an interval in milliseconds: with 42, about 0.042 s must pass since the
// last regeneration. 0.03 is too early, 0.05 regenerates, 0.06 is just 0.01 s later and does
// nothing, and 0.01 lies before 0.05, so time went back and it regenerates at once.
TEST_F(ProceduralMaterialTest, AnimationRegeneratesAtItsRateAndWhenTimeGoesBack)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(CheckerPackage()));
    // Added before the lookup below, because growing the vector can move its elements and leave a
    // pointer to an input dangling.
    material->GetInputs().push_back(MakeInput("$time", 0, 3, 4, 0, 0, {kCheckerUID}));
    material->AwakeFromLoad(kDidLoadFromDisk);
    ASSERT_EQ(42, material->GetAnimationUpdateRate());
    SubstanceInput* time = material->FindSubstanceInput("$time");
    const std::pair<float, bool> steps[] = {
        {0.00f, false}, {0.03f, false}, {0.05f, true}, {0.06f, false}, {0.01f, true}};
    for (const auto& step : steps)
    {
        time->flags = 0;
        material->UpdateAnimation(step.first);
        EXPECT_EQ(step.second, (time->flags & kSubstanceInputChanged) != 0) << step.first;
        if (step.second)
        {
            EXPECT_FLOAT_EQ(step.first, time->value.scalar[0]);
        }
    }
    // A rate of 0 switches the animation off: even a jump to 5 s leaves the input untouched.
    material->SetAnimationUpdateRate(0);
    time->flags = 0;
    material->UpdateAnimation(5.0f);
    EXPECT_EQ(0u, time->flags);
}

// Setting a value marks the input as changed if it differs from the stored one. On a caching
// material the material itself is marked too, so that its cached outputs are no longer taken for
// the current inputs.
TEST_F(ProceduralMaterialTest, SettingAnInputTracksChangesAndCachingMaterialsLeaveTheirCache)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(CheckerPackage()));
    material->AwakeFromLoad(kDidLoadFromDisk);
    SubstanceInput* tint = material->FindSubstanceInput("tint");
    tint->flags = 0;
    // "tint" is a single float, so x alone is compared: 0.5 matches the stored value and the 9s
    // are ignored.
    material->SetSubstanceVector("tint", Vector4f(0.5f, 9, 9, 9));
    EXPECT_EQ(0u, tint->flags) << "an equal value is no change";
    material->SetSubstanceVector("tint", Vector4f(0.75f, 0, 0, 0));
    EXPECT_EQ(uint32_t(kSubstanceInputChanged), tint->flags);
    EXPECT_FALSE(material->HasFlag(kProceduralInputsChanged));

    SubstanceInput texture;
    texture.name = "image";
    texture.type = kSubstanceTypeTexture;
    material->GetInputs().push_back(texture);
    SubstanceValue value;
    // The push may have moved the inputs, so the new one is reached through back() and not through
    // a pointer taken earlier; later steps look "tint" up again by name.
    material->GetInputs().back().flags = 0;
    material->Callback_SetSubstanceInput(&material->GetInputs().back(), value);
    EXPECT_EQ(uint32_t(kSubstanceInputChanged), material->GetInputs().back().flags) << "textures always change";

    // From here the material caches, so one changed input asks for a full regeneration: each input
    // gets the apply-next flag, including those whose value stayed the same.
    material->SetLoadingBehavior(kProceduralCacheAtLoad);
    material->SetSubstanceVector("tint", Vector4f(0.25f, 0, 0, 0));
    EXPECT_TRUE(material->HasFlag(kProceduralInputsChanged));
    EXPECT_TRUE(material->HasFlag(kProceduralRegenerateAll));
    for (const SubstanceInput& input : material->GetInputs())
        EXPECT_NE(0u, input.flags & kSubstanceInputApplyNext) << input.name.c_str();
    // An unknown name changes nothing; a label finds its input.
    material->FindSubstanceInput("tint")->label = "Tint colour";
    EXPECT_EQ(material->FindSubstanceInput("tint"), material->FindSubstanceInput("Tint colour"));
    EXPECT_EQ(nullptr, material->FindSubstanceInput("nothing"));
}

// Setting "$randomseed" must clear the fixed flag, since a fixed seed is left out of the linked
// binary and could not take a new value. The package data has to be held again for another link.
TEST_F(ProceduralMaterialTest, FixingSizeAndSeedIsUndoneWhenEitherIsSet)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(CheckerPackage()));
    material->AwakeFromLoad(kDidLoadFromDisk);
    material->SetFlag(kProceduralConstSizeAndSeed, true);
    material->SetSubstanceVector("$randomseed", Vector4f(7, 0, 0, 0));
    EXPECT_FALSE(material->HasFlag(kProceduralConstSizeAndSeed));
    EXPECT_NE(nullptr, material->GetMaterialData().m_ArchiveData) << "the package data is stored again";
}

// A refused call logs a message naming the material and leaves the stored 0.5 in place.
TEST_F(ProceduralMaterialTest, BakeAndDiscardMaterialsRefuseInputsWhilePlaying)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(CheckerPackage()), 3, kProceduralBakeAndDiscard);
    material->AwakeFromLoad(kDidLoadFromDisk);
    LogCapture log;
    material->SetSubstanceVector("tint", Vector4f(0.9f, 0, 0, 0));
    EXPECT_TRUE(log.Contains("ProceduralMaterial checker is in 'BakeAndDiscard' mode and its inputs cannot be set."));
    EXPECT_EQ(0.5f, material->FindSubstanceInput("tint")->value.scalar[0]);
}

// AwakeFromLoad resolves textures and package, and a missing piece marks the material broken. The
// last case starts complete and loses a texture later.
TEST_F(ProceduralMaterialTest, DependenciesResolveOrMarkTheMaterialBroken)
{
    ProceduralMaterial* noTextures = Make<ProceduralMaterial>();
    noTextures->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_TRUE(noTextures->IsBroken());

    ProceduralMaterial* noPackage = MakeMaterial(nullptr);
    noPackage->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_TRUE(noPackage->IsBroken());

    ProceduralMaterial* baked = MakeMaterial(nullptr, 3, kProceduralBakeAndDiscard);
    baked->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_FALSE(baked->IsBroken()) << "a BakeAndDiscard material needs no package";

    ProceduralMaterial* material = MakeMaterial(MakeArchive(CheckerPackage()), 3, 1, true);
    ProceduralTexture* noise = material->GetTextures()[1];
    // An alpha source names another output by its type. Both values are set to 7 before
    // AwakeFromLoad, which looks for the output of type 7, finds the checker and stores its
    // package UID, 10.
    noise->GetOutputData().alphaSource = 7;
    static_cast<ProceduralTexture*>(material->GetTextures()[0])->GetOutputData().type = 7;
    material->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_FALSE(material->IsBroken());
    const ProceduralMaterialData& data = material->GetMaterialData();
    ASSERT_EQ(2u, data.m_Outputs.size());
    EXPECT_EQ(noise->GetInstanceID(), data.m_Outputs[1].textureInstanceID);
    EXPECT_EQ(material, noise->GetOwnerMaterial());
    EXPECT_EQ(material->GetInstanceID(), data.m_MaterialInstanceID);
    // The alpha source's package UID is taken from the output of that Type.
    EXPECT_EQ(kCheckerUID, data.m_Outputs[1].GetAlphaSourcePackageUID());

    // The material still holds a reference to the destroyed texture. Resolving again finds no
    // object behind it, so the reference is reset to id 0 and the material becomes broken.
    DestroySingleObject(noise);
    material->AwakeDependencies();
    EXPECT_TRUE(material->IsBroken());
    EXPECT_EQ(0, material->GetTextures()[1].GetInstanceID());
}

TEST_F(ProceduralMaterialTest, WithoutTheSystemAMaterialQueuesNothing)
{
    ASSERT_EQ(nullptr, GetSubstanceSystem());
    ProceduralMaterial* material = MakeMaterial(MakeArchive(CheckerPackage()));
    material->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(0, material->GetPendingGenerationCount());
    material->RebuildTextures();
    EXPECT_EQ(0, material->GetPendingGenerationCount());
    // The placeholder comes from MakeTexture, which awakens the texture; no generated content has
    // replaced it.
    ProceduralTexture* texture = material->GetTextures()[0];
    EXPECT_EQ(int(kProceduralPlaceholderUploaded), texture->GetOutputData().uploadState);
}

// The check returns true when the caller must stop. The operation name passed in appears in the
// message with "()" added.
TEST_F(ProceduralMaterialTest, AFrozenMaterialReportsTheOperation)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(CheckerPackage()));
    EXPECT_FALSE(material->ThrowOrWarnIfMaterialIsFrozen("QueueSubstance"));
    material->SetFlag(kProceduralFrozen, true);
    LogCapture log;
    EXPECT_TRUE(material->ThrowOrWarnIfMaterialIsFrozen("QueueSubstance"));
    EXPECT_TRUE(log.Contains("ProceduralMaterial checker has been frozen with FreezeAndReleaseSourceData() and "
                             "QueueSubstance() cannot be used anymore."));
}

// Instantiating gives a clone that shares the package data. Its textures are merely marked as
// pending until RebuildClone gives it its own.
TEST_F(ProceduralMaterialTest, AnInstantiatedProceduralMaterialIsAClone)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(CheckerPackage()));
    material->SetFlag(kProceduralConstSizeAndSeed, true);
    material->AwakeFromLoad(kDidLoadFromDisk);
    GameObject* owner = Make<GameObject>();
    Material* copy = Material::GetInstantiatedMaterial(material, *owner, true);
    // The fixture knows just the objects made by Make, so the copy, and later its texture, are
    // registered by hand for tear-down.
    m_Ids.push_back(copy->GetInstanceID());
    ASSERT_EQ(TypeOf<ProceduralMaterial>(), copy->GetType());
    ProceduralMaterial* clone = static_cast<ProceduralMaterial*>(copy);
    EXPECT_TRUE(clone->HasFlag(kProceduralClone));
    EXPECT_TRUE(clone->HasFlag(kProceduralCloneTexturesPending));
    EXPECT_FALSE(clone->HasFlag(kProceduralConstSizeAndSeed));
    EXPECT_EQ(material->GetMaterialData().m_ArchiveData, clone->GetMaterialData().m_ArchiveData);
    EXPECT_EQ(owner->GetInstanceID(), clone->GetOwnerInstanceID());

    clone->RebuildClone(true);
    ProceduralTexture* cloned = clone->GetTextures()[0];
    m_Ids.push_back(cloned->GetInstanceID());
    EXPECT_NE(material->GetTextures()[0].GetInstanceID(), cloned->GetInstanceID());
    EXPECT_EQ("(Clone)", std::string(cloned->GetName()).substr(std::string(cloned->GetName()).size() - 7));
    EXPECT_EQ(clone, cloned->GetOwnerMaterial());
    EXPECT_NE(0u, cloned->GetOutputData().flags & kProceduralOutputCloneToAwake);
    EXPECT_EQ(static_cast<ProceduralTexture*>(material->GetTextures()[0])->GetTextureID(),
              cloned->GetClonedFromTextureID());
}
} // namespace procedural_material_tests
