/*
 * Turns a serialized shader record into a runtime shader and keeps a drawable substitute ready for
 * one that cannot run. Transfer reads the parsed form and unpacks the block chosen for the running
 * device; the awake calls then lead to CreateAndPostLoad, which builds the runtime form and drops
 * both inputs. Comparing a shader's form with g_DefaultTintworkShader tells a borrowed error form
 * from an owned one. Draw-setup threads only queue failing shaders by instance id, and
 * HandleShadersWithErrors later prunes or replaces their forms. The queues and the name map have
 * separate mutexes.
 */
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Utilities/Compression.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace
{
// Indexed by renderer id. Several renderers can share one platform, as ids 2 and 18 both give 4,
// so a platform cannot be mapped back to a single renderer.
const uint32_t kRendererToCompilerPlatform[kRendererToCompilerPlatformCount] = {
    21, 21, 4, 21, 21, 21, 21, 21, 5, 21, 21, 9, 10, 11, 12, 21, 14, 15, 4, 16, 17, 18, 19, 20};

// Copies the word out with memcpy, so `data` needs no particular alignment. There is no bounds
// check: the caller must know that byte wordIndex * 4 + 3 lies inside the buffer.
uint32_t ReadWord(const uint8_t* data, size_t wordIndex)
{
    uint32_t word;
    std::memcpy(&word, data + wordIndex * 4, 4);
    return word;
}
} // namespace

uint32_t ShaderCompilerPlatformFromGfxDeviceRenderer(int renderer)
{
    if (renderer < 0 || renderer >= kRendererToCompilerPlatformCount)
        return kShaderCompilerPlatformNone;
    return kRendererToCompilerPlatform[renderer];
}

// Returns a position in `platforms`, not a platform id: with {4, 9} and platform 9 wanted, the
// result is 1. Since 0 is also the answer when nothing matches, even for an empty list, callers
// must check the index against their own arrays.
uint32_t GetShaderCompilerPlatformForGfxDevice(const std::vector<uint32_t>& platforms)
{
    const int renderer = int(GetUncheckedRealGfxDevice().GetRenderer());
    if (renderer == kGfxRendererNull)
        return 0;
    const uint32_t wanted = ShaderCompilerPlatformFromGfxDeviceRenderer(renderer);
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == wanted)
            return uint32_t(i);
    DebugStringToFile(Format("Desired shader compiler platform %u is not available in shader blob", wanted).c_str(), 0,
                      __FILE__, __LINE__, kLogModeError, 0);
    return 0;
}

// A block starts with a 32-bit program count, followed by one (offset, length) pair of words per
// program, with offsets counted in bytes from the start of the block. In a 20-byte block with one
// program, offset 12 and length 8 pass, while length 9 fails.
bool IsProgramBlockValid(const uint8_t* data, size_t size)
{
    if (size < 4)
        return false;
    const uint64_t count = ReadWord(data, 0);
    // Bounds the table before the loop reads it: 20 bytes leave room for (20 - 4) / 8 = 2 pairs,
    // so a count of 3 is refused here.
    if ((uint64_t(size) - 4) / 8 < count)
        return false;
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t offset = ReadWord(data, size_t(1 + 2 * i));
        const uint64_t length = ReadWord(data, size_t(2 + 2 * i));
        // The offset is tested first, so the unsigned subtraction cannot wrap. An empty program at
        // the very end of the block (offset == size, length 0) is accepted.
        if (offset > size || length > size - offset)
            return false;
    }
    return true;
}

bool DecompressSubprogramBlob(const IDecompressor& decompressor, const std::vector<uint8_t>& blob,
                              dynamic_array<uint8_t, 4>& block, uint64_t decompressedLength, uint64_t compressedLength,
                              uint64_t offset)
{
    // Zero lengths and a start beyond the blob fail without a log entry. Ruling out offset >=
    // blob.size() here also keeps the subtraction in the next test from wrapping.
    if (compressedLength == 0 || decompressedLength == 0 || offset >= blob.size())
        return false;
    // The whole compressed range must lie inside the blob, not only its start.
    if (compressedLength > blob.size() - offset)
    {
        ErrorString("Shader program block lies outside the shader's compressed data");
        return false;
    }
    // LZ4 unpacks at most 255 bytes from each stored byte: a larger length is corrupt,
    // and would only reserve the memory it names.
    if (decompressedLength / 255 > compressedLength)
    {
        // The division rounds down, so 10 stored bytes admit up to 2804 unpacked ones; 2805 / 255
        // = 11 is the first length refused.
        ErrorStringMsg("Shader program block of %llu bytes cannot unpack from %llu bytes and was dropped",
                       static_cast<unsigned long long>(decompressedLength),
                       static_cast<unsigned long long>(compressedLength));
        return false;
    }
    block.resize_buffer(size_t(decompressedLength), kExactResize);
    if (block.size() != decompressedLength)
        return false; // the allocation failed and was logged
    // Both sizes are passed by pointer, and dstSize is compared after the call, so data that
    // unpacks to fewer bytes than the record promised counts as corrupt.
    size_t srcSize = size_t(compressedLength), dstSize = size_t(decompressedLength);
    const bool unpacked = decompressor.DecompressMemory(blob.data() + offset, &srcSize, block.data(), &dstSize) &&
                          dstSize == decompressedLength;
    // A block that does not unpack, or whose table points outside it, serves no programs.
    if (!unpacked || !IsProgramBlockValid(block.data(), block.size()))
    {
        ErrorString("Shader program block is corrupt and was dropped");
        // GetBlobData relies on the block being either valid or shorter than 4 bytes, and emptying
        // it keeps that rule.
        block.clear();
        return false;
    }
    return true;
}

namespace
{
// The asset whose runtime form is shared as g_DefaultTintworkShader. GetDefault looks it up on
// demand.
Shader* g_DefaultShader = nullptr;
// The error shader's runtime form, shared by every shader that cannot run and
// freed only by the error shader itself (or at graphics shut-down).
Tintwork::IntShader* g_DefaultTintworkShader = nullptr;
// While this is null, GetDefault and GetScreenClearShader can only return a shader they have
// already found.
Shader::BuiltinShaderLookup g_BuiltinShaderLookup = nullptr;
Shader* g_ClearShader = nullptr;

// Failed shaders are queued by whichever thread sets up a draw.
std::mutex g_QueueMutex;
// Ids are queued rather than pointers because a shader may be destroyed before the queue is
// drained; ResolveShader then yields null and the entry is skipped.
std::vector<int> g_ShadersWithErrors;
std::vector<int> g_ShadersWithUnsupportedStates;
// Whether either queue may hold an id: written under g_QueueMutex, read first
// by the once-a-frame handler so that an empty frame takes no lock.
std::atomic<bool> g_AnyShaderQueued{false};

// Loaded shaders by shader name, for fallbacks and use-passes.
std::mutex g_NameMapMutex;
// One id per name: a shader built later under the same name takes over the entry.
std::map<std::string, int> g_ShadersByName;

// Gives null both for an id with no object and for an object that is not a Shader.
Shader* ResolveShader(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
}
} // namespace

// The shader found is built first if that is still pending, so a lookup can trigger a whole
// runtime build. A null name is looked up as the empty string.
Shader* FindShaderByName(const char* name)
{
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(g_NameMapMutex);
        auto it = g_ShadersByName.find(name != nullptr ? name : "");
        if (it == g_ShadersByName.end())
            return nullptr;
        id = it->second;
    }
    // The lock must be released by now: building the shader takes g_NameMapMutex again in
    // CreateFromParsedForm, and a std::mutex locked twice by one thread would deadlock.
    Shader* shader = ResolveShader(id);
    if (shader != nullptr)
        shader->CreateAndPostLoad();
    return shader;
}

// A new shader starts out on the shared error form, or on null while none exists. The awake calls
// recognise a shader that has not been built by this equality, which holds in both cases.
Shader::Shader(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ParsedForm(ORRERY_NEW(Tintwork::SerializedShader, kMemShader)()),
      m_TintworkShader(g_DefaultTintworkShader), m_UnpackedBlock(kMemDynamicArray)
{
    Tintwork::InitTintwork();
}

Shader::~Shader()
{
    if (g_DefaultShader == this)
        g_DefaultShader = nullptr;
    if (g_ClearShader == this)
        g_ClearShader = nullptr;
    DestroyOwnTintworkShader();
    ORRERY_DELETE(m_ParsedForm, kMemShader);
    std::lock_guard<std::mutex> lock(g_NameMapMutex);
    auto it = g_ShadersByName.find(m_ShaderName.c_str());
    // Another shader of the same name may have taken over the entry since; only an entry that
    // still holds this shader's id is removed.
    if (it != g_ShadersByName.end() && it->second == GetInstanceID())
        g_ShadersByName.erase(it);
}

void Shader::DestroyOwnTintworkShader()
{
    // The shared error form belongs to the error shader alone.
    if (m_TintworkShader != nullptr && (m_TintworkShader != g_DefaultTintworkShader || g_DefaultShader == this))
    {
        // SetErrorShaderState was given an address inside this form, so that pointer and the
        // shared one are withdrawn before the delete.
        if (m_TintworkShader == g_DefaultTintworkShader)
        {
            g_DefaultTintworkShader = nullptr;
            Tintwork::SetErrorShaderState(nullptr);
        }
        delete m_TintworkShader;
    }
    m_TintworkShader = nullptr;
    // The cached pass lives inside the runtime form, so it must be forgotten together with it.
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

void Shader::MainThreadCleanup()
{
    Material::ResetAllCachedMaterialData(this);
    DestroyOwnTintworkShader();
}

// Also false before a form exists, and for the error shader itself once its own form has become
// the shared one.
bool Shader::IsSupported() const
{
    return m_TintworkShader != nullptr && m_TintworkShader != g_DefaultTintworkShader;
}

// Only marks the build as pending; the build itself waits for CreateAndPostLoad. Setting the
// pointer to null means the shader counts as unbuilt rather than as one that failed.
void Shader::AwakeFromLoadThreaded()
{
    if (m_TintworkShader == g_DefaultTintworkShader)
    {
        m_TintworkShader = nullptr;
        m_NeedsCreation = true;
    }
}

void Shader::AwakeFromLoad(AwakeFromLoadMode)
{
    // Covers a shader that did not go through AwakeFromLoadThreaded. The parsed-form test leaves a
    // shader that already failed on the error form, since there is nothing left to build from.
    if (m_TintworkShader == g_DefaultTintworkShader && m_ParsedForm != nullptr)
        m_NeedsCreation = true;
    CreateAndPostLoad();
}

// Can be called repeatedly: it returns at once when a form exists and no build is pending. The
// order matters, because the shadow pass search walks the sub-shaders of the finished form.
void Shader::CreateAndPostLoad()
{
    if (!m_NeedsCreation && m_TintworkShader != nullptr)
        return;
    if (m_ParsedForm == nullptr || m_Creating)
        return;
    m_Creating = true;
    CreateFromParsedForm();
    // Cleared before PostLoad; by then m_NeedsCreation is false as well, so a nested call stops at
    // the first test as long as a form is set.
    m_Creating = false;
    if (m_TintworkShader != nullptr)
        m_TintworkShader->PostLoad(this);
    FindShadowCasterPass();
}

// Keeps the first pass in sub-shader order whose light mode tag is the shadow caster's. The index
// kept counts within that pass's own sub-shader, not across the shader.
void Shader::FindShadowCasterPass()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_TintworkShader == nullptr)
        return;
    const ShaderTagID shadowCaster = shadertag::kPassLightModeTagNameIDs[kPassShadowCaster];
    for (size_t s = 0; s < m_TintworkShader->GetSubShaderCount(); ++s)
    {
        const Tintwork::SubShader& sub = m_TintworkShader->GetSubShader(s);
        for (size_t p = 0; p < sub.GetPassCount(); ++p)
            if (sub.GetPass(p)->GetTags().GetTag(shadertag::kLightMode) == shadowCaster)
            {
                m_ShadowCasterPass = sub.GetPass(p);
                m_ShadowCasterPassIndex = int32_t(p);
                return;
            }
    }
}

Tintwork::Pass* Shader::GetShadowCasterPassToUse(int subShader, int& outPassIndex) const
{
    outPassIndex = 0;
    if (m_TintworkShader == nullptr || subShader < 0 || size_t(subShader) >= m_TintworkShader->GetSubShaderCount())
        return nullptr;
    const Tintwork::SubShader& sub = m_TintworkShader->GetSubShader(size_t(subShader));
    if (!sub.CastsShadows())
        return nullptr;
    if (sub.GetShadowCasterPassIndex() < 0)
    {
        // The fallback pass may belong to another sub-shader, so this index must not be used to
        // look up a pass in `subShader`. The pass is null if the whole shader has none.
        outPassIndex = m_ShadowCasterPassIndex;
        return m_ShadowCasterPass;
    }
    outPassIndex = sub.GetShadowCasterPassIndex();
    return sub.GetPass(size_t(outPassIndex));
}

int Shader::GetSubShaderWithTagValue(ShaderTagID tag, ShaderTagID value) const
{
    if (m_TintworkShader == nullptr)
        return -1;
    for (size_t s = 0; s < m_TintworkShader->GetSubShaderCount(); ++s)
    {
        const ShaderTagID found = m_TintworkShader->GetSubShader(s).m_Tags.GetTag(tag);
        // The validity test stops an invalid `value` from matching a sub-shader whose lookup gave
        // an invalid id too.
        if (found.IsValid() && found == value)
            return int(s);
    }
    return -1;
}

// Works in two steps: the runtime form maps the dependency's name to a shader name, and that name
// is then searched for with the help of m_Dependencies. An empty target counts as no dependency.
Shader* Shader::GetDependency(const core::string& name)
{
    if (m_TintworkShader == nullptr)
        return nullptr;
    const char* target = m_TintworkShader->GetDependency(name.c_str());
    if (target == nullptr || *target == 0)
        return nullptr;
    return FindTintworkShader(target, m_Dependencies, m_ShaderIsBaked);
}

void Shader::SetMaximumShaderLOD(int lod)
{
    if (m_TintworkShader != nullptr && lod != m_TintworkShader->GetMaximumShaderLOD())
        m_TintworkShader->SetMaximumShaderLOD(this, lod);
}

int Shader::GetMaximumShaderLOD() const
{
    return m_TintworkShader != nullptr ? m_TintworkShader->GetMaximumShaderLOD() : -1;
}

// Consumes the parsed form and block whether or not the build succeeds, so a failed shader is not
// tried again until Transfer has read a new form.
void Shader::CreateFromParsedForm()
{
    m_NeedsCreation = false;
    if (m_TintworkShader != g_DefaultTintworkShader)
        DestroyOwnTintworkShader();
    if (!m_ParsedForm->m_Name.empty())
        m_ShaderName = m_ParsedForm->m_Name;
    {
        std::lock_guard<std::mutex> lock(g_NameMapMutex);
        // Registered before the build, so a reference back to this name during the build finds
        // this shader; m_Creating then stops the nested call from building it again.
        g_ShadersByName[m_ShaderName.c_str()] = GetInstanceID();
    }
    m_TintworkShader = Tintwork::ShaderFromSerializedShader(*m_ParsedForm, this);
    ReleaseParsedFormAndBlock();
    if (m_TintworkShader == nullptr)
    {
        printf_console("WARNING: Shader Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        // Called for its side effect of making the shared error form. The error shader skips it,
        // as it cannot supply a substitute for itself.
        if (g_DefaultShader != this)
            GetDefault();
        m_TintworkShader = g_DefaultTintworkShader;
    }
}

void Shader::SetBuiltinShaderLookup(BuiltinShaderLookup lookup)
{
    g_BuiltinShaderLookup = lookup;
}

// While the lookup returns null, each call asks again. Once the error shader has a form of its
// own, that form is published as the shared one, which is what failed shaders are pointed at.
Shader* Shader::GetDefault()
{
    if (g_DefaultShader == nullptr && g_BuiltinShaderLookup != nullptr)
        g_DefaultShader = g_BuiltinShaderLookup("Internal-ErrorShader.shader");
    if (g_DefaultShader == nullptr)
        return nullptr;
    g_DefaultShader->CreateAndPostLoad();
    Tintwork::IntShader* tree = g_DefaultShader->m_TintworkShader;
    if (tree != nullptr && tree != g_DefaultTintworkShader)
    {
        g_DefaultTintworkShader = tree;
        // The sub-shader count is tested first, so the active sub-shader is only asked for when
        // there is one. The state is passed by address and stays owned by the form.
        if (tree->GetSubShaderCount() > 0 && tree->GetActiveSubShader().GetPassCount() > 0)
            Tintwork::SetErrorShaderState(&tree->GetActiveSubShader().GetPass(0)->GetState());
    }
    return g_DefaultShader;
}

// Returns the shader even if its build failed and it uses the error form; IsSupported tells the
// two apart.
Shader* Shader::GetScreenClearShader()
{
    if (g_ClearShader == nullptr && g_BuiltinShaderLookup != nullptr)
        g_ClearShader = g_BuiltinShaderLookup("Internal-Clear.shader");
    if (g_ClearShader != nullptr)
        g_ClearShader->CreateAndPostLoad();
    return g_ClearShader;
}

void Shader::CleanupShaders()
{
    DeleteDefaultTintworkShader();
    Tintwork::CleanupTintwork();
    g_ClearShader = nullptr;
}

void Shader::DeleteDefaultTintworkShader()
{
    // The error shader owns the shared form, so this call deletes it. The resets below also cover
    // the case where no error shader is set.
    if (g_DefaultShader != nullptr)
        g_DefaultShader->DestroyOwnTintworkShader();
    g_DefaultTintworkShader = nullptr;
    Tintwork::SetErrorShaderState(nullptr);
}

void Shader::MarkShaderHasErrors(const Shader* shader)
{
    // A null shader is queued as id 0, and the same shader may be queued many times in a frame;
    // the handler copes with both.
    std::lock_guard<std::mutex> lock(g_QueueMutex);
    g_ShadersWithErrors.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
    // Release: pairs with the handler's acquire load (the ids themselves are
    // read under the mutex).
    g_AnyShaderQueued.store(true, std::memory_order_release);
}

void Shader::MarkShaderStateNotSupported(const Shader* shader)
{
    std::lock_guard<std::mutex> lock(g_QueueMutex);
    g_ShadersWithUnsupportedStates.push_back(shader != nullptr ? shader->GetInstanceID() : 0);
    g_AnyShaderQueued.store(true, std::memory_order_release); // as in MarkShaderHasErrors
}

void Shader::HandleShadersWithErrors()
{
    // A shader queued after this load is seen by the next frame's call.
    if (!g_AnyShaderQueued.load(std::memory_order_acquire))
        return;
    // The queues are swapped into locals so that the work below runs without the lock, and marking
    // a shader meanwhile neither waits for it nor deadlocks.
    std::vector<int> errors, unsupported;
    {
        std::lock_guard<std::mutex> lock(g_QueueMutex);
        // Cleared under the lock that the markers set it under: no mark is lost.
        g_AnyShaderQueued.store(false, std::memory_order_relaxed);
        errors.swap(g_ShadersWithErrors);
        unsupported.swap(g_ShadersWithUnsupportedStates);
    }
    // Runs before the error loop because it can add to `errors`: a shader that loses its last
    // sub-shader here is switched to the error form in the same call.
    for (int id : unsupported)
    {
        Shader* shader = ResolveShader(id);
        if (shader == nullptr || shader->m_TintworkShader == nullptr ||
            shader->m_TintworkShader == g_DefaultTintworkShader)
            continue;
        shader->m_TintworkShader->RemoveUnsupportedSubShaders();
        if (shader->m_TintworkShader->GetSubShaderCount() == 0)
        {
            errors.push_back(id);
            continue;
        }
        shader->m_TintworkShader->PostLoad(shader);
        // The cached pass may have gone with a removed sub-shader. If there was none before,
        // removing sub-shaders cannot add one, so no search is needed.
        if (shader->m_ShadowCasterPass != nullptr)
            shader->FindShadowCasterPass();
    }
    for (int id : errors)
    {
        Shader* shader = ResolveShader(id);
        // Duplicates end here too, since the first pass over an id has already put the shader on
        // the shared form. The error shader is skipped because its form is the one being handed
        // out.
        if (shader == nullptr || shader->m_TintworkShader == g_DefaultTintworkShader || shader == g_DefaultShader)
            continue;
        shader->DestroyOwnTintworkShader();
        shader->m_TintworkShader = g_DefaultTintworkShader;
        Material::ResetAllCachedMaterialData(shader);
    }
}

void Shader::ReleaseParsedFormAndBlock()
{
    ORRERY_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
    m_UnpackedBlock.clear();
}

// The pointer returned leads into m_UnpackedBlock and is not a copy, so it must not be used after
// ReleaseParsedFormAndBlock.
bool Shader::GetBlobData(uint32_t index, const uint8_t*& data, uint32_t& size) const
{
    data = nullptr;
    size = 0;
    // The block was validated when unpacked, so every listed range lies inside it.
    if (m_UnpackedBlock.size() < 4)
        return false;
    const uint32_t count = ReadWord(m_UnpackedBlock.data(), 0);
    if (index >= count)
        return false;
    // Pair `index` sits behind the count word: program 0 uses words 1 and 2, program 3 uses words
    // 7 and 8.
    data = m_UnpackedBlock.data() + ReadWord(m_UnpackedBlock.data(), 1 + 2 * size_t(index));
    size = ReadWord(m_UnpackedBlock.data(), 2 + 2 * size_t(index));
    return true;
}

// The order of the fields and the Align calls is the stored layout, so changing either breaks the
// reading of existing records.
template <class TransferFunction> void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A reload after the runtime shader was built gets a fresh parsed form.
    if (m_ParsedForm == nullptr)
        m_ParsedForm = ORRERY_NEW(Tintwork::SerializedShader, kMemShader)();
    transfer.Transfer(*m_ParsedForm, "m_ParsedForm");

    // Only the running device's block is kept; everything else is dropped after the read.
    std::vector<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    std::vector<uint8_t> compressedBlob;
    transfer.Transfer(platforms, "platforms");
    transfer.Align();
    transfer.Transfer(offsets, "offsets");
    transfer.Align();
    transfer.Transfer(compressedLengths, "compressedLengths");
    transfer.Align();
    transfer.Transfer(decompressedLengths, "decompressedLengths");
    transfer.Align();
    transfer.Transfer(compressedBlob, "compressedBlob");
    transfer.Align();
    if (transfer.IsReading() && !platforms.empty())
    {
        IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
        // One index serves the three parallel arrays: if platform 9 is second in {4, 9}, then
        // offsets[1] and both lengths at 1 describe its block.
        const uint32_t i = GetShaderCompilerPlatformForGfxDevice(platforms);
        // Arrays of different lengths have no usable entry beyond the shortest.
        if (decompressor != nullptr && i < decompressedLengths.size() && i < compressedLengths.size() &&
            i < offsets.size())
            DecompressSubprogramBlob(*decompressor, compressedBlob, m_UnpackedBlock, decompressedLengths[i],
                                     compressedLengths[i], offsets[i]);
        ORRERY_DELETE(decompressor, kMemTempAlloc);
    }

    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Align();
    if (transfer.IsReading())
        transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    else
    {
        // Writing stores true whatever the member holds; the local keeps m_ShaderIsBaked itself
        // unchanged.
        bool baked = true;
        transfer.Transfer(baked, "m_ShaderIsBaked");
    }
    transfer.Align();
}

namespace
{
// The queues of the per-frame swap of failed shaders to the error shader (the
// player loop's ShaderHandleErrors step) are emptied at clean-up.
void StaticDestroyShader(void*)
{
    // The queues and their flag are reset under one lock, so they still agree if a marker runs at
    // the same time.
    std::lock_guard<std::mutex> lock(g_QueueMutex);
    g_ShadersWithErrors.clear();
    g_ShadersWithUnsupportedStates.clear();
    g_AnyShaderQueued.store(false, std::memory_order_relaxed);
}

RegisterRuntimeInitializeAndCleanup s_ShaderInitialize(nullptr, StaticDestroyShader);
} // namespace

IMPLEMENT_REGISTER_CLASS(Shader)
IMPLEMENT_OBJECT_SERIALIZE(Shader)
