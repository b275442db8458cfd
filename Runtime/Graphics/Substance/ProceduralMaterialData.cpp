/*
 * Carries the material record that generation works on and runs one generation pass over it.
 * Handles, archives and raw textures are shared between live record and snapshots by reference
 * count, so copying retains before it releases. ProcessTextures first lets PreProcess settle the
 * pass; otherwise it pushes changed inputs and wanted outputs to the kit, pushes both again as
 * hints, starts the computation and lets PostProcess collect the results. SyncMaterial afterwards
 * hands the outputs to the textures.
 */
#include "Runtime/Graphics/Substance/ProceduralMaterialData.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/SubstanceKit.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

void TextureInput::ClearImage()
{
    delete image;
    image = nullptr;
}

// Frees only the owned pixels; the instance id and the kit record stay.
void TextureInput::Clean()
{
    if (buffer != nullptr)
        ORRERY_FREE(kMemSubstance, buffer);
    buffer = nullptr;
    ClearImage();
}

// The buffer and image are owned by one object and are not copied; sharing them would free them
// twice. The self-assignment test is needed because Clean would otherwise destroy the object's own
// pixels.
TextureInput& TextureInput::operator=(const TextureInput& other)
{
    if (this == &other)
        return *this;
    Clean();
    textureInstanceID = other.textureInstanceID;
    std::memcpy(kitRecord, other.kitRecord, sizeof(kitRecord));
    return *this;
}

void SubstanceRawTextureShared::Retain()
{
    // relaxed: a new share is taken from one already held.
    referenceCount.fetch_add(1, std::memory_order_relaxed);
}

void SubstanceRawTextureShared::Release()
{
    // acq_rel: the last releaser sees every holder's reads before freeing.
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (buffer != nullptr)
        ORRERY_FREE(kMemSubstance, buffer);
    {
        auto* self = this;
        ORRERY_DELETE(self, kMemSubstance);
    }
}

// Clean leaves the raw textures alone, so their shares are given back here.
ProceduralMaterialData::~ProceduralMaterialData()
{
    Clean();
    for (auto& raw : m_RawTextures)
        raw.second->Release();
}

// Takes over a reference the caller already holds, unlike SetArchiveData, which retains for
// itself. Passing a pointer without a Retain of its own would release it once too often later.
void ProceduralMaterialData::SetSubstanceData(SubstanceData* data)
{
    if (m_SubstanceData != nullptr)
        m_SubstanceData->Release();
    m_SubstanceData = data;
}

// Retaining first matters when the same archive is set again: a count of 1 goes to 2 and back to
// 1, where the reverse order would reach 0 and lose it.
void ProceduralMaterialData::SetArchiveData(SubstanceArchiveData* archive)
{
    if (archive != nullptr)
        archive->Retain();
    if (m_ArchiveData != nullptr)
        m_ArchiveData->Release();
    m_ArchiveData = archive;
}

void ProceduralMaterialData::Clean()
{
    SetSubstanceData(nullptr);
    SetArchiveData(nullptr);
}

void ProceduralMaterialData::CopyFromData(const ProceduralMaterialData& other)
{
    // The retain supplies the reference SetSubstanceData takes over. Done first, it also keeps the
    // data alive when both records already share it.
    if (other.m_SubstanceData != nullptr)
        other.m_SubstanceData->Retain();
    SetSubstanceData(other.m_SubstanceData);
    m_MaterialInstanceID = other.m_MaterialInstanceID;
    m_Flags = other.m_Flags;
    if (&other != this)
    {
        m_Inputs = other.m_Inputs;
        m_TextureInputs = other.m_TextureInputs;
        m_Outputs = other.m_Outputs;
    }
    m_PrototypeName = other.m_PrototypeName;
    m_LoadingBehavior = other.m_LoadingBehavior;
    m_Hash = other.m_Hash;
    SetArchiveData(other.m_ArchiveData);
    // All new shares are taken before old ones are dropped, so a raw texture present in both maps
    // does not reach zero in between.
    for (auto& raw : other.m_RawTextures)
        raw.second->Retain();
    for (auto& raw : m_RawTextures)
        raw.second->Release();
    m_RawTextures = other.m_RawTextures;
}

void ProceduralMaterialData::CopyFromMaterial(ProceduralMaterial& material)
{
    CopyFromData(material.GetMaterialData());
    for (ProceduralTextureData& output : m_Outputs)
    {
        if (output.textureInstanceID == 0)
            continue;
        bool resolves = false;
        for (const PPtr<ProceduralTexture>& reference : material.GetTextures())
            resolves = resolves || (reference.GetInstanceID() == output.textureInstanceID &&
                                    static_cast<ProceduralTexture*>(reference) != nullptr);
        output.ready = resolves;
    }
}

// Looks each texture up again by id, because it may have been destroyed since the snapshot was
// taken; such outputs are skipped. Readiness is worked out after OnSyncMaterial, from the
// texture's new state.
void ProceduralMaterialData::SyncMaterial()
{
    for (ProceduralTextureData& output : m_Outputs)
    {
        Object* object = Object::IDToPointer(output.textureInstanceID);
        if (object == nullptr || !object->Is<ProceduralTexture>())
            continue;
        ProceduralTexture& texture = *static_cast<ProceduralTexture*>(object);
        texture.OnSyncMaterial(output);
        output.ready = texture.HasGeneratedContent() && texture.GetTextureParameters().width != 0;
    }
}

namespace procedural_material_data_detail
{
// True for size and seed inputs while they are linked in as constants; ApplyInputs does not push
// values for them.
bool IsSpecialInput(const ProceduralMaterialData& data, const SubstanceInput& input)
{
    return data.HasFlag(kProceduralConstSizeAndSeed) && IsSubstanceSizeOrSeedInput(input.name);
}

// Kit errors are passed to the main thread as a message; without a system to carry it, the error
// is logged directly.
void Report(const ProceduralMaterialData& data, const char* text, int code)
{
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
    {
        ErrorStringObject(
            Format("%s Material(%d) Error Code (%u)", text, data.m_MaterialInstanceID, unsigned(code)).c_str(),
            data.m_MaterialInstanceID);
        return;
    }
    SubstanceSystem::SubstanceMessage message;
    message.type = SubstanceSystem::kMessageError;
    message.a = uint32_t(data.m_MaterialInstanceID);
    message.b = uint32_t(code);
    message.text = text;
    system->SubmitMainThreadMessage(message, true);
}
} // namespace procedural_material_data_detail

using namespace procedural_material_data_detail;

// Runs twice per pass. The first run pushes values and collects the outputs they alter, leaving
// the input flags in place; the hint run reads the same flags, pushes changed inputs without a
// value and then clears them. Swapping the runs would clear the flags before any value was pushed.
void ProceduralMaterialData::ApplyInputs(bool& changed, bool hintPass, std::set<uint32_t>& altered)
{
    SubstanceHandle_* handle = m_SubstanceData != nullptr ? m_SubstanceData->handle : nullptr;
    SubstanceKitFunctions& kit = GetSubstanceKit();
    size_t imageIndex = 0;
    for (SubstanceInput& input : m_Inputs)
    {
        const bool image = input.internalType == kSubstanceInputImage;
        // The image index must advance before any of the continues below, or later images would be
        // matched with the wrong m_TextureInputs entry.
        const size_t k = imageIndex;
        if (image)
            ++imageIndex;
        const bool special = IsSpecialInput(*this, input);
        bool forced = false;
        if ((input.flags & kSubstanceInputApplyNext) != 0)
        {
            forced = true;
            changed = true;
        }
        else if (special)
            continue;

        if (hintPass)
        {
            if ((input.flags & (kSubstanceInputChanged | kSubstanceInputHintAlways)) != 0)
            {
                if ((input.flags & kSubstanceInputNeverHinted) == 0)
                {
                    const int error = kit.handlePushSetInput(handle, 0x800, input.internalIndex, input.internalType,
                                                             nullptr, nullptr);
                    if (error != 0)
                        Report(*this, "Failed to apply substance input as hint", error);
                }
                changed = true;
                input.flags &= ~uint32_t(kSubstanceInputChanged);
            }
            if (forced)
            {
                changed = true;
                input.flags &= ~uint32_t(kSubstanceInputApplyNext);
            }
            continue;
        }

        // Image inputs pass this test even when unchanged, so they are pushed, and their outputs
        // counted as altered, in every value run.
        if ((input.flags & kSubstanceInputChanged) == 0 && !forced && !image)
            continue;
        if (!special)
        {
            int error = 0;
            const void* value = nullptr;
            // Declared outside the switch because value still points into it when the kit is
            // called.
            int32_t integers[4];
            switch (input.internalType)
            {
            case 0:
            case 1:
            case 2:
            case 3:
                value = input.value.scalar;
                break;
            case 4:
            case 8:
            case 9:
            case 10:
                for (int i = 0; i < 4; ++i)
                    integers[i] = SubstanceFloatToInt(input.value.scalar[i]);
                value = integers;
                break;
            case kSubstanceInputImage:
                if (k < m_TextureInputs.size())
                    value = m_TextureInputs[k].kitRecord;
                else
                    Report(*this, "Failed to apply substance input image", 0);
                break;
            case kSubstanceInputString:
                // The converted string is held by the input, not by a local, so the code points
                // outlive this call.
                input.SetSharedString(SubstanceUTF32StringShared::Create(input.value.stringvalue));
                value = input.sharedString->GetCodePoints();
                break;
            default:
                Report(*this, "Unsupported substance input type", 0);
                break;
            }
            if (value != nullptr)
            {
                error = kit.handlePushSetInput(handle, 0, input.internalIndex, input.internalType, value, nullptr);
                if (error != 0)
                    Report(*this, "Failed to apply substance input", error);
            }
        }
        // Reached also when nothing was pushed, so a forced constant input still marks its outputs
        // for regeneration.
        altered.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
    }
}

// Requests the outputs that have a texture, are altered and were not found in the cache. altered
// and cached hold package UIDs, while the kit and the lookup table use linked UIDs.
void ProceduralMaterialData::ApplyOutputs(bool& changed, bool hintPass, std::set<uint32_t>& altered,
                                          const std::set<uint32_t>& cached)
{
    // Outputs that still lack content are added even if no input touched them.
    if (!hintPass)
        for (const ProceduralTextureData& output : m_Outputs)
            if (output.textureInstanceID != 0 && !output.ready)
            {
                altered.insert(output.GetPackageUID());
                changed = true;
            }
    SubstanceSystem* system = GetSubstanceSystem();
    std::map<uint32_t, ProceduralTextureData> localLookup;
    std::map<uint32_t, ProceduralTextureData>& lookup = system != nullptr ? system->GetOutputLookup() : localLookup;
    lookup.clear();
    std::vector<uint32_t> list;
    for (const ProceduralTextureData& output : m_Outputs)
        if (output.textureInstanceID != 0 && altered.count(output.GetPackageUID()) != 0 &&
            cached.count(output.GetPackageUID()) == 0)
        {
            lookup[output.GetLinkedUID()] = output;
            list.push_back(output.GetLinkedUID());
        }
    // With nothing to request, the pass is called off. Clearing altered also leaves the hint run
    // empty, as it adds no outputs itself, so a change it reports is reset here again.
    if (list.empty())
    {
        altered.clear();
        changed = false;
        return;
    }
    SubstanceHandle_* handle = m_SubstanceData != nullptr ? m_SubstanceData->handle : nullptr;
    // 0x802 is the ordinary 0x2 plus the 0x800 that ApplyInputs also uses for its hints.
    const int error = GetSubstanceKit().handlePushOutputs(handle, hintPass ? 0x802 : 0x2, list.data(),
                                                          uint32_t(list.size()), nullptr);
    if (error != 0)
        Report(*this, "Failed to apply substance texture outputs", error);
}

// Returns true when the pass is settled: the material is broken, PreProcess did the work, or a
// computation was run. False means there was no handle to work with or nothing had changed.
bool ProceduralMaterialData::ProcessTextures(SubstanceTextureMap& results)
{
    if (HasFlag(kProceduralBroken))
        return true;
    std::set<uint32_t> cached;
    // PreProcess has settled the pass without the kit, so the regeneration requests are cleared
    // here instead of by the steps below.
    if (PreProcess(cached, results))
    {
        for (SubstanceInput& input : m_Inputs)
            input.flags &= ~uint32_t(kSubstanceInputApplyNext);
        m_Flags &= ~uint32_t(kProceduralRegenerateAll);
        return true;
    }
    if (m_SubstanceData == nullptr || m_SubstanceData->handle == nullptr)
        return false;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
        system->UpdateMemoryBudget(m_SubstanceData);
    std::set<uint32_t> altered;
    bool changed = false;
    // Read before the flag is cleared, since the value is needed twice further down.
    const bool all = HasFlag(kProceduralRegenerateAll);
    m_Flags &= ~uint32_t(kProceduralRegenerateAll);
    const bool readable = HasFlag(kProceduralReadable);
    ApplyInputs(changed, false, altered);
    // Must precede ApplyOutputs, which requests only outputs found in altered.
    if (all || readable)
        for (const ProceduralTextureData& output : m_Outputs)
            altered.insert(output.GetPackageUID());
    ApplyOutputs(changed, false, altered, cached);
    ApplyInputs(changed, true, altered);
    ApplyOutputs(changed, true, altered, cached);
    // Overrides a pass called off by ApplyOutputs. If all outputs are cached, the request list is
    // empty and changed is false, yet the run still goes on to PostProcess.
    if (all || readable)
        changed = true;
    SubstanceKitFunctions& kit = GetSubstanceKit();
    if (!changed)
    {
        kit.handleFlush(m_SubstanceData->handle);
        return false;
    }
    const int error = kit.handleStart(m_SubstanceData->handle, 0);
    // A failed start is only reported; the flush and PostProcess still follow.
    if (error != 0)
        Report(*this, "Failed to start substance computation", error);
    kit.handleFlush(m_SubstanceData->handle);
    PostProcess(results, cached);
    return true;
}
