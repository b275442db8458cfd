/*
 * Loads, clones, edits and regenerates a material whose textures are generated from a package.
 * Loading and cloning link the record to its archive and output textures through
 * AwakeDependencies, which marks the material broken when a needed piece is missing. Setting an
 * input only stores the value and raises flags; generation starts when awaking, RebuildTextures or
 * RebuildClone hands the material to the SubstanceSystem. SetData later copies a worker's snapshot
 * back into the live record. Throwing away the linked data, as Clean does, must also mark the
 * inputs for re-application, because the next handle knows none of their values.
 */
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Format.h"

ProceduralMaterialData* ProceduralMaterial::m_PackedSubstance = nullptr;

namespace procedural_material_detail
{
// For these two behaviors Callback_SetSubstanceInput turns a single changed input into a full
// regeneration.
bool IsCachingBehavior(int behavior)
{
    return behavior == kProceduralCacheAtLoad || behavior == kProceduralCacheOnRequest;
}
} // namespace procedural_material_detail

using namespace procedural_material_detail;

ProceduralMaterial::ProceduralMaterial(MemLabelId label, ObjectCreationMode mode) : Material(label, mode) {}

ProceduralMaterial::~ProceduralMaterial() = default;

template <class TransferFunction> void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Records up to version 2 hold one size for both sides, so a stored 10 gives a width and a
    // height of 10.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
    {
        int32_t maximumSize = m_Width;
        transfer.Transfer(maximumSize, "m_MaximumSize");
        m_Width = m_Height = maximumSize;
    }
    else
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
    }
    if (transfer.IsReading())
        m_GenerateMipmaps = true; // what a record without the field means
    transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    transfer.Align();
    transfer.Transfer(m_Textures, "m_Textures");
    transfer.Align();
    uint32_t& flags = m_MaterialData.m_Flags;
    transfer.Transfer(flags, "m_Flags");
    flags &= ~uint32_t(kProceduralInputsChanged);
    // The old load-at-startup bit is turned into a behavior before m_LoadingBehavior is read, so a
    // stored behavior overrides it and an older record keeps the translated one. Flags of 0x1, for
    // example, give kProceduralGenerateAtLoad and end up as 0. Reading the field first would let
    // the old bit overwrite it.
    if (transfer.IsReading())
    {
        m_MaterialData.m_LoadingBehavior =
            (flags & kProceduralLoadAtStartupOldFlag) != 0 ? kProceduralGenerateAtLoad : kProceduralGenerateOnRequest;
        flags &= ~uint32_t(kProceduralLoadAtStartupOldFlag);
    }
    transfer.Transfer(m_MaterialData.m_LoadingBehavior, "m_LoadingBehavior");
    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_MaterialData.m_Inputs, "m_Inputs");
    transfer.Align();
    transfer.Transfer(m_MaterialData.m_PrototypeName, "m_PrototypeName");
    transfer.Align();
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_MaterialData.m_Hash, "m_Hash");
    // Falls back to the object's own name. Clone copies the prototype name, so a clone still
    // carries its source's name here after being renamed itself.
    if (m_MaterialData.m_PrototypeName.empty())
        m_MaterialData.m_PrototypeName = GetName();
}

void ProceduralMaterial::SetSubstancePackage(SubstanceArchive* package)
{
    m_SubstancePackage = package;
}

SubstanceArchive* ProceduralMaterial::GetSubstancePackage() const
{
    return m_SubstancePackage;
}

// The order matters: AwakeDependencies fills m_Outputs, which FixAlphaSourcesUIDs then walks, and
// it sets the broken flag that decides below whether the material may be queued.
void ProceduralMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_MaterialData.m_MaterialInstanceID = GetInstanceID();
    AwakeDependencies();
    SetFlag(kProceduralRegenerateAll, true);
    FixAlphaSourcesUIDs();
    SubstanceSystem* system = GetSubstanceSystem();
    const int behavior = GetLoadingBehavior();
    // Without the system, materials show baked pixels or the placeholder and queue nothing.
    if (system != nullptr && (behavior == kProceduralGenerateAtLoad || behavior == kProceduralCacheAtLoad) &&
        !IsBroken())
    {
        // Assigned, not incremented: awaking starts the count afresh with the one request queued
        // here.
        m_PendingGenerationCount = 1;
        system->QueueSubstance(this, false);
    }
    if (system != nullptr)
        system->NotifySubstanceCreation(this);
}

// Resolves the package, the image inputs and the output textures into m_MaterialData. The broken
// flag is only ever set here, not cleared, and each early return leaves the later parts of the
// record as they were. It can run more than once on a material; RebuildClone calls it again after
// swapping the textures.
void ProceduralMaterial::AwakeDependencies()
{
    if (m_Textures.empty())
    {
        SetFlag(kProceduralBroken, true);
        return;
    }
    SubstanceArchive* package = m_SubstancePackage;
    if (package == nullptr)
    {
        m_SubstancePackage = nullptr;
        // Only a bake-and-discard material may go without a package; any other behavior needs the
        // archive to generate from.
        if (GetLoadingBehavior() != kProceduralBakeAndDiscard)
        {
            SetFlag(kProceduralBroken, true);
            return;
        }
    }
    else
        m_MaterialData.SetArchiveData(package->GetArchiveData());

    // m_TextureInputs has one entry per image input, in input order, and ApplyInputs counts the
    // same way. With inputs float, image, float, image, the images use entries 0 and 1. Existing
    // entries only get a new id, and the list grows when it is too short.
    size_t imageInput = 0;
    for (SubstanceInput& input : m_MaterialData.m_Inputs)
    {
        if (input.internalType != kSubstanceInputImage)
            continue;
        Texture2D* texture = input.value.texture;
        if (texture == nullptr)
            input.value.texture = nullptr;
        const int32_t id = texture != nullptr ? texture->GetInstanceID() : 0;
        if (imageInput < m_MaterialData.m_TextureInputs.size())
            m_MaterialData.m_TextureInputs[imageInput].textureInstanceID = id;
        else
        {
            m_MaterialData.m_TextureInputs.emplace_back();
            m_MaterialData.m_TextureInputs.back().textureInstanceID = id;
        }
        ++imageInput;
    }

    // m_Outputs runs parallel to m_Textures: entry k describes texture k.
    m_MaterialData.m_Outputs.resize(m_Textures.size());
    for (size_t k = 0; k < m_Textures.size(); ++k)
    {
        ProceduralTexture* texture = m_Textures[k];
        if (texture == nullptr)
        {
            // One missing texture breaks the whole material; its output is reset and the outputs
            // after it are not linked.
            m_Textures[k] = nullptr;
            m_MaterialData.m_Outputs[k] = ProceduralTextureData();
            SetFlag(kProceduralBroken, true);
            return;
        }
        ProceduralTextureData& output = m_MaterialData.m_Outputs[k];
        output = texture->GetOutputData();
        output.usageMode = texture->GetUsageMode();
        // An output that is not ready is requested by ApplyOutputs even when no input that affects
        // it has changed.
        output.ready = texture->HasGeneratedContent() && texture->GetTextureParameters().width != 0;
        // Only an unowned texture is claimed. A fresh clone still shares its source's textures,
        // and linking it must not take them from the source.
        if (texture->GetOwnerMaterial() == nullptr)
            texture->SetOwnerMaterial(this);
    }
}

// An output names its alpha source by output type; this finds the first output of that type and
// stores its package UID in the high 32 bits of alphaSourceUID, keeping the low 32. A source UID
// of 5 and a low word of 3 give 0x0000000500000003. Outputs without an alpha source, or with the
// package UID already present, are skipped, and one without a match stays unchanged.
void ProceduralMaterial::FixAlphaSourcesUIDs()
{
    std::vector<ProceduralTextureData>& outputs = m_MaterialData.m_Outputs;
    for (ProceduralTextureData& output : outputs)
    {
        if (output.alphaSource == 0 || output.GetAlphaSourcePackageUID() != 0)
            continue;
        for (const ProceduralTextureData& source : outputs)
            if (source.type == output.alphaSource)
            {
                output.alphaSourceUID = (uint64_t(source.GetPackageUID()) << 32) | uint32_t(output.alphaSourceUID);
                break;
            }
    }
}

// Makes a clone that at first shares the source's textures. kProceduralCloneTexturesPending
// records this, and the first RebuildTextures call then goes through RebuildClone, which gives the
// clone textures of its own.
ProceduralMaterial* ProceduralMaterial::Clone()
{
    ProceduralMaterial* clone = Object::Produce<ProceduralMaterial>();
    clone->Reset();
    clone->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    clone->m_SubstancePackage = m_SubstancePackage;
    clone->m_MaterialData.m_PrototypeName = m_MaterialData.m_PrototypeName;
    clone->m_Width = m_Width;
    clone->m_Height = m_Height;
    clone->m_GenerateMipmaps = m_GenerateMipmaps;
    clone->m_Textures = m_Textures;
    clone->m_AnimationUpdateRate = m_AnimationUpdateRate;
    clone->m_MaterialData.m_Inputs = m_MaterialData.m_Inputs;
    clone->m_MaterialData.m_LoadingBehavior = m_MaterialData.m_LoadingBehavior;
    clone->m_MaterialData.m_Hash = m_MaterialData.m_Hash;
    // Replaces the whole flag word, which also removes the broken flag that awaking set while the
    // texture list was still empty. Without kProceduralConstSizeAndSeed, the clone's size and seed
    // are applied as ordinary inputs.
    clone->m_MaterialData.m_Flags =
        (GetFlags() & ~uint32_t(kProceduralConstSizeAndSeed)) | kProceduralCloneTexturesPending | kProceduralClone;
    clone->m_MaterialData.SetArchiveData(m_MaterialData.m_ArchiveData);
    // The clone of a frozen material keeps the references copied above, but its outputs are not
    // linked here.
    if (!HasFlag(kProceduralFrozen))
        clone->AwakeDependencies();
    return clone;
}

void ProceduralMaterial::ReplaceTextureID(TextureID previous, Texture* texture)
{
    for (auto& slot : m_SavedProperties.m_TexEnvs)
    {
        Texture* bound = slot.second.m_Texture;
        if (bound != nullptr && bound->GetTextureID() == previous)
            SetTexture(slot.first, texture);
    }
}

// Swaps each shared texture for a copy owned by this material and queues a full generation. The
// pending flag is cleared first, so later RebuildTextures calls take the ordinary path. A
// bake-and-discard material in play returns before the swap and goes on sharing its source's
// textures.
void ProceduralMaterial::RebuildClone(bool setNames)
{
    SetFlag(kProceduralCloneTexturesPending, false);
    if (IsWorldPlaying() && GetLoadingBehavior() == kProceduralBakeAndDiscard)
        return;
    for (PPtr<ProceduralTexture>& reference : m_Textures)
    {
        ProceduralTexture* texture = reference;
        if (texture == nullptr)
            continue;
        ProceduralTexture* clone = texture->Clone(this);
        if (setNames)
            clone->SetName(Format("%s (Clone)", texture->GetName()).c_str());
        reference = clone;
    }
    // Marks each input so the next pass pushes it although its value has not changed.
    for (SubstanceInput& input : m_MaterialData.m_Inputs)
        input.flags |= kSubstanceInputApplyNext;
    SetFlag(kProceduralRegenerateAll, true);
    // Linking is repeated because m_Outputs still describes the source's textures.
    AwakeDependencies();
    const int behavior = GetLoadingBehavior();
    if (behavior == kProceduralGenerateOnRequest || behavior == kProceduralCacheOnRequest)
        SetFlag(kProceduralGenerateAfterLinking, true);
    if (SubstanceSystem* system = GetSubstanceSystem())
        if (!system->IsAlreadyLoadingOrQueueIfNot(this))
            ++m_PendingGenerationCount;
}

void ProceduralMaterial::RebuildTextures()
{
    // RebuildClone does its own queueing and counting, so falling through would request the
    // generation twice.
    if (HasFlag(kProceduralCloneTexturesPending))
    {
        RebuildClone(true);
        return;
    }
    if (IsWorldPlaying() && GetLoadingBehavior() == kProceduralBakeAndDiscard)
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
        return;
    ++m_PendingGenerationCount;
    system->QueueSubstance(this, false);
}

// Unloads and/or regenerates the textures of all procedural materials. The first wait lets running
// work end before inputs and textures are touched; the second holds the caller until the
// generations queued here are done.
void ProceduralMaterial::ReloadAll(bool unload, bool load)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<ProceduralMaterial>(), materials, false);
    if (materials.empty())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
        system->WaitFinished(nullptr);
    for (Object* object : materials)
    {
        ProceduralMaterial& material = *static_cast<ProceduralMaterial*>(object);
        // A material is reloaded only if each of its textures was on the device. With two uploaded
        // textures and a third in another state, the two are unloaded and nothing is reloaded.
        bool go = load;
        if (unload)
            for (PPtr<ProceduralTexture>& reference : material.m_Textures)
            {
                ProceduralTexture* texture = reference;
                if (texture == nullptr)
                    continue;
                const int state = texture->GetOutputData().uploadState;
                if (state == kProceduralBakedUploaded || state == kProceduralGeneratedUploaded)
                    texture->UnloadFromGfxDevice(false);
                else
                    go = false;
            }
        if (!go || !load)
            continue;
        // Bake-and-discard textures are uploaded again from what they hold, since RebuildTextures
        // refuses this behavior in play.
        if (material.GetLoadingBehavior() == kProceduralBakeAndDiscard)
        {
            for (PPtr<ProceduralTexture>& reference : material.m_Textures)
                if (ProceduralTexture* texture = reference)
                    texture->UploadToGfxDevice();
            continue;
        }
        for (SubstanceInput& input : material.m_MaterialData.m_Inputs)
            input.flags |= kSubstanceInputApplyNext;
        material.SetFlag(kProceduralRegenerateAll, true);
        material.RebuildTextures();
    }
    if (system != nullptr)
        system->WaitFinished(nullptr);
}

// Drops the generated-data handle and the archive. The handle's user must be removed first,
// because m_MaterialData.Clean() releases the object the handle is read from. A caller that wants
// to generate again must set the archive again, as Callback_SetSubstanceInput does.
void ProceduralMaterial::Clean()
{
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr && m_MaterialData.m_SubstanceData != nullptr)
        system->RemoveHandleUser(m_MaterialData.m_SubstanceData->handle, GetInstanceID());
    m_MaterialData.Clean();
    for (SubstanceInput& input : m_MaterialData.m_Inputs)
        input.flags |= kSubstanceInputApplyNext;
    SetFlag(kProceduralRegenerateAll, true);
}

void ProceduralMaterial::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    Clean();
    if (SubstanceSystem* system = GetSubstanceSystem())
        if (HasFlag(kProceduralAnimated))
            system->RemoveFromAnimatedSubstanceList(GetInstanceID());
}

// Takes over the worker's snapshot but puts the live input values back by position. If an input
// was 1 when the snapshot was taken and has since been set to 2, it stays 2. If the lists differ
// in length, only the common leading part is restored.
void ProceduralMaterial::SetData(const ProceduralMaterialData& data)
{
    const std::vector<SubstanceInput> kept = m_MaterialData.m_Inputs;
    m_MaterialData.CopyFromData(data);
    // Values set while the worker ran win.
    const size_t count = std::min(kept.size(), m_MaterialData.m_Inputs.size());
    for (size_t i = 0; i < count; ++i)
    {
        SubstanceValue& value = m_MaterialData.m_Inputs[i].value;
        for (int c = 0; c < 4; ++c)
            value.scalar[c] = kept[i].value.scalar[c];
        value.texture = kept[i].value.texture;
        value.stringvalue = kept[i].value.stringvalue;
    }
    // Must follow the copy, as it hands the outputs just received to their textures.
    m_MaterialData.SyncMaterial();
}

// The update rate is an interval in milliseconds: the default of 42 lets a material updated at
// 10.0 seconds update again once time passes 10.042. A time earlier than the last one means the
// clock was set back, and updates at once instead of waiting to catch up. A rate of zero or less
// turns animation off.
void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate <= 0)
        return;
    if (time < m_LastAnimationTime || time > m_LastAnimationTime + float(m_AnimationUpdateRate) / 1000.0f)
    {
        m_LastAnimationTime = time;
        SetSubstanceVector("$time", Vector4f(time, 0, 0, 0));
        RebuildTextures();
    }
}

// Names are searched through the whole list before any label, so an input's name wins over an
// earlier input's identical label. The pointer leads into m_Inputs and is lost when that vector is
// reassigned or grows.
SubstanceInput* ProceduralMaterial::FindSubstanceInput(const core::string& name)
{
    for (SubstanceInput& input : m_MaterialData.m_Inputs)
        if (input.name == name)
            return &input;
    for (SubstanceInput& input : m_MaterialData.m_Inputs)
        if (input.label == name)
            return &input;
    return nullptr;
}

// An unknown name or a broken material is ignored without a message. All four components are
// passed on; the callback stores only as many as the input's type has.
void ProceduralMaterial::SetSubstanceVector(const core::string& name, const Vector4f& v)
{
    if (!CheckIfInputModificationIsAllowedAndWarnIfNot())
        return;
    SubstanceValue value;
    value.scalar[0] = v.x;
    value.scalar[1] = v.y;
    value.scalar[2] = v.z;
    value.scalar[3] = v.w;
    SubstanceInput* input = FindSubstanceInput(name);
    if (input != nullptr && !IsBroken())
        Callback_SetSubstanceInput(input, value);
}

void ProceduralMaterial::Callback_SetSubstanceInput(SubstanceInput* input, SubstanceValue& value)
{
    if (input == nullptr)
        return;
    // Clamping changes the caller's value and must come before the comparison. For an input
    // limited to 0..1 that already holds 1, setting 5 becomes 1 and counts as no change.
    ClampSubstanceInputValues(*input, value);
    bool changed = true;
    if (input->type == kSubstanceTypeString)
    {
        changed = value.stringvalue != input->value.stringvalue;
        if (changed)
            input->value.stringvalue = value.stringvalue;
    }
    else if (input->type == kSubstanceTypeTexture)
        input->value.texture = value.texture;
    else
    {
        const int count = GetSubstanceInputComponentCount(input->internalType);
        bool equal = true;
        for (int i = 0; i < count; ++i)
            equal = equal && input->value.scalar[i] == value.scalar[i];
        changed = !equal;
        if (changed)
            for (int i = 0; i < count; ++i)
                input->value.scalar[i] = value.scalar[i];
    }
    if (changed)
    {
        input->flags |= kSubstanceInputChanged;
        // With a caching behavior, one changed input marks all of them for re-application and
        // requests a full regeneration.
        if (IsCachingBehavior(GetLoadingBehavior()))
        {
            SetFlag(kProceduralInputsChanged, true);
            for (SubstanceInput& other : m_MaterialData.m_Inputs)
                other.flags |= kSubstanceInputApplyNext;
            SetFlag(kProceduralRegenerateAll, true);
        }
    }
    // Size and seed were linked in as constants, so the present handle cannot take a new value for
    // them. It is dropped, and the archive that Clean also released is set again for the next
    // linking.
    if (HasFlag(kProceduralConstSizeAndSeed) && IsSubstanceSizeOrSeedInput(input->name))
    {
        // The next linking no longer fixes these inputs as constants.
        SetFlag(kProceduralConstSizeAndSeed, false);
        Clean();
        if (SubstanceArchive* package = m_SubstancePackage)
            m_MaterialData.SetArchiveData(package->GetArchiveData());
    }
}

bool ProceduralMaterial::CheckIfInputModificationIsAllowedAndWarnIfNot()
{
    if (IsWorldPlaying() && GetLoadingBehavior() == kProceduralBakeAndDiscard)
    {
        WarningStringObject(
            Format("ProceduralMaterial %s is in 'BakeAndDiscard' mode and its inputs cannot be set.", GetName())
                .c_str(),
            GetInstanceID());
        return false;
    }
    return true;
}

bool ProceduralMaterial::ThrowOrWarnIfMaterialIsFrozen(const char* operation)
{
    if (!HasFlag(kProceduralFrozen))
        return false;
    // Reported, not thrown: the callers are engine code, not a script's internal call.
    ErrorStringObject(Format("ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot "
                             "be used anymore.",
                             GetName(), operation)
                          .c_str(),
                      GetInstanceID());
    return true;
}

IMPLEMENT_REGISTER_CLASS(ProceduralMaterial)
IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial)
