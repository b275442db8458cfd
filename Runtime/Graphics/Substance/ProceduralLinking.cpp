// Linking the materials queued in one frame into one kit binary (worker).
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/SubstanceKit.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>

namespace procedural_linking_detail
{
// Turns a batch of materials into one linked Substance binary with a single kit handle that they
// share. PackSubstances pushes the packages into a linker, lets ProceduralShuffleOutputs define
// the outputs, links, and then looks up where the inputs landed. Package UIDs stay fixed, while
// linked UIDs are the names inside the linker and may be changed by ProceduralHandleUIDConflict,
// which finds its material through the static m_PackedSubstance. A failure tied to one material
// marks it broken and drops it; a failure of the whole link breaks those that remain.
void MakeBroken(ProceduralMaterialData* data)
{
    data->m_Flags |= kProceduralBroken;
}

struct Linker
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;
    // Can stop halfway with a context and no handle, so callers run Release after a failure too;
    // Release skips whatever is null.
    bool Init(SubstanceLinkerUIDCallback callback)
    {
        SubstanceKitFunctions& kit = GetSubstanceKit();
        if (kit.linkerContextInit(&context, 0x10001, 27) != 0)
            return false;
        if (callback != nullptr &&
            kit.linkerContextSetCallback(context, kSubstanceLinkerCallbackUIDCollision, callback) != 0)
            return false;
        return kit.linkerHandleInit(&handle, context) == 0;
    }
    void Release()
    {
        SubstanceKitFunctions& kit = GetSubstanceKit();
        if (handle != nullptr)
            kit.linkerHandleRelease(handle);
        if (context != nullptr)
            kit.linkerContextRelease(context);
        handle = nullptr;
        context = nullptr;
    }
};

SubstanceContext* KitContext()
{
    SubstanceSystem* system = GetSubstanceSystem();
    return system != nullptr ? system->GetKitContext() : nullptr;
}

// Learns the inputs' UIDs from a link of the package alone.
bool LearnInputIdentifiers(ProceduralMaterialData& data)
{
    SubstanceKitFunctions& kit = GetSubstanceKit();
    Linker linker;
    const void* bytes = nullptr;
    size_t size = 0;
    const std::vector<uint8_t>& package = data.m_ArchiveData->packageBytes;
    bool ok =
        linker.Init(nullptr) && kit.linkerHandlePushAssemblyMemory(linker.handle, package.data(), package.size()) == 0;
    // Every source output is kept so that the link has something to hold.
    SubstanceShuffleRecord record{};
    for (const ProceduralTextureData& output : data.m_Outputs)
    {
        if (!ok)
            break;
        // Each channel reads its own source channel over the range 0 to 1, so the output passes
        // through unchanged.
        for (int c = 0; c < 4; ++c)
            record.channels[c] = {output.GetPackageUID(), uint32_t(c), 0.0f, 1.0f};
        uint32_t uid = 0;
        ok = kit.linkerHandleCreateOutput(linker.handle, &uid, 0, 1, 2, &record) == 0 &&
             kit.linkerHandleSelectOutputs(linker.handle, 1, output.GetPackageUID()) == 0;
    }
    ok = ok && kit.linkerHandleLink(linker.handle, &bytes, &size) == 0;
    if (!ok)
    {
        linker.Release();
        return false;
    }
    SubstanceHandle_* handle = nullptr;
    if (KitContext() != nullptr && kit.handleInit(&handle, KitContext(), bytes, size, nullptr) == 0)
    {
        for (SubstanceInput& input : data.m_Inputs)
        {
            SubstanceInputDesc desc{};
            if (kit.handleGetInputDesc(handle, input.internalIndex, &desc) == 0)
                input.internalIdentifier = desc.uid;
        }
        kit.handleRelease(handle);
    }
    // Comes after the kit handle is gone, since that handle was built on the bytes this linker
    // produced.
    linker.Release();
    return true;
}
} // namespace procedural_linking_detail

using namespace procedural_linking_detail;

// Called by the linker when a UID is already taken: kind 0 is an output, kind 1 an input. Matching
// uses the package's UID, and just the linked one is replaced. If output 42 becomes 1007, its
// linked UID turns into 1007, and so does the alpha link of each output taking alpha from 42,
// hence no early exit in that loop.
void ProceduralHandleUIDConflict(SubstanceLinkerHandle*, int kind, uint32_t previousUID, uint32_t newUID)
{
    ProceduralMaterialData* data = ProceduralMaterial::m_PackedSubstance;
    if (data == nullptr)
        return;
    if (kind == 0)
    {
        for (ProceduralTextureData& output : data->m_Outputs)
        {
            if (output.GetPackageUID() == previousUID)
                output.SetLinkedUID(newUID);
            if (output.GetAlphaSourcePackageUID() == previousUID)
                output.SetAlphaSourceLinkedUID(newUID);
        }
    }
    else if (kind == 1)
    {
        for (SubstanceInput& input : data->m_Inputs)
            if (input.internalIdentifier == previousUID)
            {
                input.linkedIdentifier = newUID;
                break;
            }
    }
}

// Creates one new linker output per texture with its channels rearranged, and returns 0 or the
// kit's first error code. Outputs handled before a failure keep their new UIDs.
int ProceduralShuffleOutputs(SubstanceLinkerHandle* handle, std::vector<ProceduralTextureData>& outputs,
                             std::vector<SubstanceInput>& inputs)
{
    for (ProceduralTextureData& output : outputs)
    {
        // SetLinkedUID below overwrites this UID with that of the new output, and PackSubstances
        // still needs the source one for its selection.
        output.linkerSourceUID = output.GetLinkedUID();
        const uint32_t own = output.GetLinkedUID();
        SubstanceShuffleRecord record{};
        if (output.usageMode == 3)
        {
            // Each entry gives source UID, source channel, low level and high level. Levels 1, 1
            // yield a constant 1 and levels 1, 0 invert: channels 0 and 2 are constant, channel 1
            // is source channel 1 inverted, and channel 3 carries source channel 0.
            record.channels[0] = {own, 1, 1, 1};
            record.channels[1] = {own, 1, 1, 0};
            record.channels[2] = {own, 1, 1, 1};
            record.channels[3] = {own, 0, 0, 1};
            record.useLevels = 1;
        }
        else if (output.usageMode == 4)
        {
            record.channels[0] = {own, 0, 0, 1};
            record.channels[1] = {own, 1, 1, 0};
            record.channels[2] = {own, 2, 0, 1};
            record.channels[3] = {own, 3, 0, 1};
            record.useLevels = 1;
        }
        else
        {
            // The alpha link does not follow the SetLinkedUID call below, so it names the source
            // output as pushed, whichever of the two is handled first. Without an alpha source or
            // a UID for it, the output's own UID is used.
            const uint32_t alphaUID = output.alphaSource != 0 && output.GetAlphaSourceLinkedUID() != 0
                                          ? output.GetAlphaSourceLinkedUID()
                                          : own;
            record.channels[0] = {own, 0, 0, 1};
            record.channels[1] = {own, 1, 0, 1};
            record.channels[2] = {own, 2, 0, 1};
            record.channels[3] = {alphaUID, output.alphaSourceIsGrayscale ? 0u : 3u, 0, 1};
            if (output.alphaSourceIsInverted)
            {
                record.useLevels = 1;
                record.channels[3].levelLow = 1;
                record.channels[3].levelHigh = 0;
            }
        }
        uint32_t newUID = 0;
        const int error = GetSubstanceKit().linkerHandleCreateOutput(
            handle, &newUID, GetSubstanceKitFormatCode(output.generationFormat), output.mipmaps, 2, &record);
        if (error != 0)
            return error;
        output.SetLinkedUID(newUID);
        // An input that changes the alpha source now changes this output as well: with output 9
        // taking alpha from 7, an input listing 7 gains 9. The set holds package UIDs, so
        // collisions do not disturb it.
        if (output.alphaSource != 0)
            for (SubstanceInput& input : inputs)
                if (input.alteredTexturesUID.count(output.GetAlphaSourcePackageUID()) != 0)
                    input.alteredTexturesUID.insert(output.GetPackageUID());
    }
    return 0;
}

void ProceduralMaterial::SetMaterialsBroken(std::vector<ProceduralMaterialData*>& list)
{
    for (size_t i = list.size(); i-- > 0;)
        MakeBroken(list[i]);
}

// On false the packed materials are already broken and the caller's reference to data is gone, so
// the caller must simply return.
bool ProceduralMaterial::AddSubstanceGraphData(SubstanceData* data, const void* bytes, size_t size,
                                               std::vector<ProceduralMaterialData*>& packed)
{
    SharedBinaryData* binary = SharedBinaryData::Create(bytes, size);
    if (binary == nullptr)
    {
        ErrorString("Could not allocate memory for Substance linked data");
        SetMaterialsBroken(packed);
        data->Release();
        return false;
    }
    data->SetSubstanceData(binary);
    binary->Release();
    return true;
}

void ProceduralMaterial::PackSubstances(std::vector<ProceduralMaterialData*>& list)
{
    if (list.empty())
        return;
    SubstanceKitFunctions& kit = GetSubstanceKit();
    Linker linker;
    if (!linker.Init(&ProceduralHandleUIDConflict))
    {
        ErrorString("Failed to initialize substance linker");
        linker.Release();
        SetMaterialsBroken(list);
        return;
    }
    std::vector<ProceduralMaterialData*> packed;
    for (ProceduralMaterialData* d : list)
    {
        if (d->HasFlag(kProceduralBroken) || d->m_LoadingBehavior == kProceduralBakeAndDiscard)
            continue;
        if (d->m_ArchiveData == nullptr)
        {
            MakeBroken(d);
            continue;
        }
        m_PackedSubstance = d;
        // Linked UIDs start equal to the package UIDs. This must happen before the push, since a
        // later reset would erase names given by the collision callback; the same holds for the
        // input and alpha resets below.
        for (ProceduralTextureData& output : d->m_Outputs)
            output.SetLinkedUID(output.GetPackageUID());
        // Zero in the first input means the identifiers are not learnt yet; they must be in place
        // before the copy that follows.
        if (!d->m_Inputs.empty() && d->m_Inputs.front().internalIdentifier == 0 && !LearnInputIdentifiers(*d))
        {
            ErrorStringObject("Failed to initialize substance linker", d->m_MaterialInstanceID);
            MakeBroken(d);
            continue;
        }
        for (SubstanceInput& input : d->m_Inputs)
            input.linkedIdentifier = input.internalIdentifier;
        for (ProceduralTextureData& output : d->m_Outputs)
            output.SetAlphaSourceLinkedUID(output.GetAlphaSourcePackageUID());
        SubstanceArchiveData& archive = *d->m_ArchiveData;
        // Materials from one archive share a push while their prototype names differ; a repeated
        // name pushes another copy of the package. For prototypes A, B, A the first A pushes, B
        // reuses that, and the second A pushes again, its clashing UIDs being renamed through the
        // callback.
        if (!archive.pushedInThisPack || archive.namesPushedInThisPack.count(d->m_PrototypeName) != 0)
        {
            if (kit.linkerHandlePushAssemblyMemory(linker.handle, archive.packageBytes.data(),
                                                   archive.packageBytes.size()) != 0)
            {
                ErrorStringObject("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)",
                                  d->m_MaterialInstanceID);
                MakeBroken(d);
                continue;
            }
            archive.pushedInThisPack = true;
        }
        archive.namesPushedInThisPack.insert(d->m_PrototypeName);
        const int shuffle = ProceduralShuffleOutputs(linker.handle, d->m_Outputs, d->m_Inputs);
        if (shuffle != 0)
        {
            ErrorStringObject(Format("Failed to pack substance (ShuffleOutputs, %d)", shuffle).c_str(),
                              d->m_MaterialInstanceID);
            MakeBroken(d);
            continue;
        }
        // The linked identifier is used because a collision may have renamed the input.
        if (d->HasFlag(kProceduralConstSizeAndSeed))
            for (SubstanceInput& input : d->m_Inputs)
            {
                if (!IsSubstanceSizeOrSeedInput(input.name))
                    continue;
                int32_t values[4];
                for (int i = 0; i < 4; ++i)
                    values[i] = SubstanceFloatToInt(input.value.scalar[i]);
                if (kit.linkerConstifyInput(linker.handle, input.linkedIdentifier, values) != 0)
                    break;
            }
        packed.push_back(d);
    }
    m_PackedSubstance = nullptr;

    // The marks live in the archives, which outlast this linker: left set, they would make the
    // next pack skip a push its new linker needs. It walks list, not packed, because a dropped
    // material may have set them.
    auto clearPushed = [&list]()
    {
        for (ProceduralMaterialData* d : list)
            if (d->m_ArchiveData != nullptr)
            {
                d->m_ArchiveData->pushedInThisPack = false;
                d->m_ArchiveData->namesPushedInThisPack.clear();
            }
    };
    if (!packed.empty() && kit.linkerHandleSelectOutputs(linker.handle, 2, 0) != 0)
    {
        ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
        SetMaterialsBroken(packed);
        clearPushed();
        linker.Release();
        return;
    }
    // Runs backwards so that erasing entry i moves just the entries already visited.
    for (size_t i = packed.size(); i-- > 0;)
    {
        ProceduralMaterialData* d = packed[i];
        for (const ProceduralTextureData& output : d->m_Outputs)
        {
            const int error = kit.linkerHandleSelectOutputs(linker.handle, 1, output.linkerSourceUID);
            if (error != 0)
            {
                ErrorStringObject(
                    Format("Failed to pack substance (Substance_Linker_Select_Select, %d)", error).c_str(),
                    d->m_MaterialInstanceID);
                MakeBroken(d);
                packed.erase(packed.begin() + std::ptrdiff_t(i));
                break;
            }
        }
    }
    if (packed.empty())
    {
        clearPushed();
        linker.Release();
        return;
    }
    SubstanceData* data = SubstanceData::Create();
    if (data == nullptr)
    {
        ErrorString("Could not allocate memory for Substance data (PackSubstances)");
        SetMaterialsBroken(packed);
        clearPushed();
        linker.Release();
        return;
    }
    ProceduralMaterialData* first = packed.front();
    // For a clone packed alone, the archive keeps the linked binary under the prototype name, and
    // a later clone reuses it. The link call is then skipped and bytes stays null, so the code
    // below tests saved first.
    const bool alone = packed.size() == 1 && first->HasFlag(kProceduralClone);
    SharedBinaryData* saved = alone ? first->m_ArchiveData->GetLinkedBinaryData(first->m_PrototypeName) : nullptr;
    const void* bytes = nullptr;
    size_t size = 0;
    if (saved == nullptr && kit.linkerHandleLink(linker.handle, &bytes, &size) != 0)
    {
        ErrorStringObject("Failed to pack substances (substanceLinkerHandleLink)", first->m_MaterialInstanceID);
        SetMaterialsBroken(packed);
        data->Release();
        clearPushed();
        linker.Release();
        return;
    }
    bool linked = true;
    if (alone)
    {
        // Reading back after saving lets the first clone use the archive's binary too; if saving
        // fails, AddSubstanceGraphData makes one for this material.
        if (saved == nullptr && first->m_ArchiveData->SaveLinkedBinaryData(first->m_PrototypeName, bytes, size))
            saved = first->m_ArchiveData->GetLinkedBinaryData(first->m_PrototypeName);
        if (saved != nullptr)
            data->SetSubstanceData(saved);
        else
        {
            WarningString(Format("Failed to save SBSBIN data for material %s", first->m_PrototypeName.c_str()).c_str());
            linked = AddSubstanceGraphData(data, bytes, size, packed);
        }
    }
    else
        linked = AddSubstanceGraphData(data, bytes, size, packed);
    clearPushed();
    linker.Release();
    if (!linked)
        return;

    // The handle works on the bytes held by data, as the linker is already released, and is stored
    // in data so that the two stay together.
    SubstanceHandle_* handle = nullptr;
    if (KitContext() == nullptr || kit.handleInit(&handle, KitContext(), data->linkedBinary->GetBytes(),
                                                  data->linkedBinary->GetSize(), nullptr) != 0)
    {
        ErrorStringObject("Failed to pack substances (substanceHandleInit)", first->m_MaterialInstanceID);
        SetMaterialsBroken(packed);
        data->Release();
        return;
    }
    data->handle = handle;
    for (ProceduralMaterialData* d : packed)
    {
        bool ok = true;
        for (SubstanceInput& input : d->m_Inputs)
        {
            // Indices from an earlier link mean nothing in this binary, so the linked identifier
            // is searched for until the kit refuses an index. With UIDs 10, 20, 30 an input linked
            // as 20 gets index 1; the value set here marks one not found.
            input.internalIndex = 0xFFFFFFFFu;
            SubstanceInputDesc desc{};
            for (uint32_t index = 0; kit.handleGetInputDesc(handle, index, &desc) == 0; ++index)
                if (desc.uid == input.linkedIdentifier)
                {
                    input.internalIndex = index;
                    break;
                }
            // Inputs fixed as constants vanish from the binary.
            if (input.internalIndex == 0xFFFFFFFFu &&
                !(d->HasFlag(kProceduralConstSizeAndSeed) && IsSubstanceSizeOrSeedInput(input.name)))
            {
                ErrorStringObject("Failed to pack substances (SubstanceInputDesc)", d->m_MaterialInstanceID);
                MakeBroken(d);
                ok = false;
                break;
            }
        }
        if (!ok)
            continue;
        // One reference per accepted material, taken before the material sees data. If three
        // materials were packed and one failed its input lookup, two references and a count of two
        // remain after the final Release.
        data->Retain();
        // seq_cst: the counters of the system all use full barriers.
        data->awaitingFirstOutputs.fetch_add(1, std::memory_order_seq_cst);
        d->m_Flags |= kProceduralAwaitingFirstOutputs;
        d->SetSubstanceData(data);
    }
    // Gives back the reference from Create; if no material was accepted, it is the last one.
    data->Release();
}
