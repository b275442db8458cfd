/*
 * Implements the part of a texture that does not depend on its kind: the device id, the sampler
 * settings and the queuing of streamed pixels. A setter stores its value and calls the virtual
 * ApplySettings, so a subclass can change what reaches the device. For streamed pixels,
 * CreateFileTextureUploadInstruction queues the read and keeps its fence, and
 * VerifyFileTextureUploadCompletion later registers the id and waits on that fence. File-level
 * variables hold the id registry, the mip limit and the anisotropic mode, and changing either of
 * the last two can walk every loaded texture. Quality values, linear rendering, sprites and
 * procedural materials are reached through function pointers that may be unset.
 */
#include "Runtime/Graphics/Texture/Texture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/AsyncTextureUpload.h"
#include "Runtime/Graphics/Texture/ProceduralReloadCallback.h"
#include "Runtime/Graphics/Texture/SpriteReloadCallback.h"
#include "Runtime/Graphics/Texture/TextureQuality.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

namespace
{
// Main-thread state shared by every texture.
std::map<TextureID, Texture*>* s_TextureIDMap = nullptr;
int gTextureBaseLevel = 0;
int gAnisoSetting = Texture::kEnableAnisotropicFiltering;
// Lower limit in the force mode; the other modes use 1.
const int gForceAnisoMinLevel = 9;
const int gAnisoMaxLevel = 16;

TextureQualityProvider gQualityProvider = nullptr;
LinearRenderingQuery gLinearQuery = nullptr;

// Every loaded texture, optionally by instance id.
dynamic_array<Object*> AllTextures(bool sorted)
{
    // The list lives in temporary memory. A range-for over the returned value keeps it alive for
    // the whole loop.
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(Texture::GetTypeStatic(), objects, sorted);
    return objects;
}
} // namespace

void SetTextureQualityProvider(TextureQualityProvider provider)
{
    gQualityProvider = provider;
}

TextureQualityValues GetTextureQualityValues()
{
    // Without a provider the result is a default-constructed set, so callers need no null check.
    return gQualityProvider != nullptr ? gQualityProvider() : TextureQualityValues();
}

void SetLinearRenderingQuery(LinearRenderingQuery query)
{
    gLinearQuery = query;
}

bool IsLinearRendering()
{
    return gLinearQuery != nullptr && gLinearQuery();
}

// The id is made before any pixels exist, so settings, names and bindings can refer to it from the
// start. MainThreadCleanup gives it back; the destructor does not.
Texture::Texture(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_StreamData(), m_TextureID(GetUncheckedGfxDevice().CreateTextureID())
{
}

Texture::~Texture() = default;

void Texture::InitializeClass()
{
    // RegisterTextureID calls this each time, so an existing map and its entries must survive.
    if (s_TextureIDMap == nullptr)
        s_TextureIDMap = new std::map<TextureID, Texture*>();
    // The last argument is false, so a Texture2D marked unreloadable keeps its device copy.
    GfxDevice::SetReloadTexturesCallback([] { Texture::ReloadAll(true, true, false); });
    InstallTextureUploadManager();
}

void Texture::CleanupClass()
{
    GfxDevice::SetReloadTexturesCallback(nullptr);
    UninstallTextureUploadManager();
    delete s_TextureIDMap;
    // Null lets lookups and removals after this point return quietly, and lets InitializeClass
    // build a new map.
    s_TextureIDMap = nullptr;
}

template <class TransferFunction> void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
    transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
    transfer.Align();
}

void Texture::MainThreadCleanup()
{
    // Each step here needs the id, so the member is cleared only after the registry, the global
    // bindings and the device have let go of it.
    UnregisterTextureID(m_TextureID);
    // A global binding of a destroyed texture would name an id the device no longer knows.
    if (m_TextureID.IsValid() && Tintwork::g_SharedPassContext != nullptr &&
        Tintwork::g_SharedPassContext->globals != nullptr)
        const_cast<ShaderPropertySheet*>(Tintwork::g_SharedPassContext->globals)
            ->SetMatchingTextureIDToNone(m_TextureID);
    GetUncheckedGfxDevice().FreeTextureID(m_TextureID);
    m_TextureID = TextureID();
}

void Texture::Reset()
{
    Super::Reset();
    m_UsageMode = 0;
    m_ColorSpace = TextureColorSpace(0);
}

void Texture::SetName(const char* name)
{
    const char* current = GetName();
    // The names are compared before the base stores the new one; afterwards they would always be
    // equal.
    if (m_TextureID.IsValid() && name != nullptr && std::strcmp(current, name) != 0)
        GetUncheckedGfxDevice().SetTextureName(m_TextureID, name);
    NamedObject::SetName(name);
}

int Texture::GetActiveTextureColorSpace() const
{
    return IsLinearRendering() ? m_ColorSpace : 0;
}

void Texture::ApplySettings()
{
    // Takes the GPU size, which a subclass may round up from the data size. A size of 100x64
    // counts as not a power of two because of its width, and so does a size of 0.
    const bool npot = !IsPowerOfTwoSize(GetGPUWidth()) || !IsPowerOfTwoSize(GetGPUHeight());
    m_TextureSettings.Apply(m_TextureID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(),
                            GetShadowSamplingMode(), npot);
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    TextureSettings& s = m_TextureSettings;
    // The three axes are stored apart and can differ, so all must match before the call is
    // skipped. Testing U alone could leave V or W at an old mode.
    if (s.m_WrapU == mode && s.m_WrapV == mode && s.m_WrapW == mode)
        return;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetUsageMode(TextureUsageMode mode)
{
    if (m_UsageMode == mode)
        return;
    m_UsageMode = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(TextureColorSpace space)
{
    if (m_ColorSpace == space)
        return;
    m_ColorSpace = space;
    ApplySettings();
}

bool Texture::QueryPersistentManagerForDataAvailability() const
{
    if (!IsPersistent())
        return false;
    PersistentManager* manager = GetPersistentManager();
    return manager != nullptr && manager->IsObjectAvailable(GetInstanceID());
}

bool Texture::ReloadFromStorageIfNeeded(const SharedTextureData* data, bool readable)
{
    // With CPU data or the readable flag, the caller is told to do the upload itself.
    if (data != nullptr || readable)
        return false;
    // Reading the file overwrites the sampler settings, so changes made at run time, such as
    // another wrap mode, are saved here and applied again afterwards.
    const TextureSettings saved = m_TextureSettings;
    PersistentManager* manager = GetPersistentManager();
    if (IsPersistent() && manager != nullptr)
        manager->ReloadFromDisk(this);
    m_TextureSettings = saved;
    ApplySettings();
    return true;
}

bool Texture::VerifyFileTextureUploadCompletion()
{
    if (m_StreamData.path.empty())
        return false;
    // Registration waits until this call because the upload is queued on the loading thread, while
    // the registry is main-thread state.
    RegisterTextureID(m_TextureID, this);
    // A path without an instruction means that nothing was queued for this object. True is still
    // returned after the error, so the caller does not try an upload from CPU data.
    if (m_UploadInstruction == nullptr)
    {
        ErrorStringObject("No texture data available. Please mark the texture readable or don't instantiate it.",
                          GetInstanceID());
        return true;
    }
    // Waits only when the fence is still open; an upload that finished in time costs no sync.
    if (!GetAsyncUploadManager().HasCompleted(m_UploadFence))
        GetGfxDevice().SyncAsyncResourceUpload(m_TextureID, m_UploadFence,
                                               GetTextureQualityValues().asyncUploadBufferSize);
    return true;
}

void Texture::CreateFileTextureUploadInstruction(TextureUploadFlags flags, uint32_t value)
{
    TextureUploadManager* manager = GetTextureUploadManager();
    if (m_StreamData.path.empty() || manager == nullptr)
        return;
    FileAssetUploadInstruction* i = manager->CreateInstruction();
    i->textureID = m_TextureID;
    i->name = GetName();
    i->fallbackFormat = m_ForcedFallbackFormat;
    if (m_DownscaleFallback)
        i->flags |= FileAssetUploadInstruction::kDownscaleFallback;
    i->imageCount = 1;
    i->dataWidth = GetDataWidth();
    i->dataHeight = GetDataHeight();
    i->uploadFlags = flags;
    i->mipBias = m_TextureSettings.m_MipBias;
    i->packed = FileAssetUploadInstruction::Pack(GetMipmapCount(), m_TextureSettings.m_Aniso, GetDimension(),
                                                 m_UsageMode, m_TextureSettings.m_FilterMode, m_TextureSettings.m_WrapU,
                                                 m_TextureSettings.m_WrapV, m_TextureSettings.m_WrapW);
    // The mask keeps the colour space out of the other flags that share this field. Without linear
    // rendering its bits stay 0.
    if (IsLinearRendering())
        i->flags |= uint8_t(int(m_ColorSpace) & FileAssetUploadInstruction::kColorSpaceMask);
    i->owner = this;
    i->creatorValue = value;
    // The subclass runs after the common fields are set because it may replace them: Texture2D
    // overwrites the image count and the low byte of packed.
    UpdateFileTextureUploadInstruction(*i, value);
    m_UploadInstruction = i;
    m_UploadFence = manager->UploadStreamingTexture(i);
}

Texture* Texture::FindTextureByID(TextureID id)
{
    if (s_TextureIDMap == nullptr)
        return nullptr;
    auto it = s_TextureIDMap->find(id);
    return it != s_TextureIDMap->end() ? it->second : nullptr;
}

void Texture::RegisterTextureID(TextureID id, Texture* texture)
{
    // Creates the map on demand, so registration works whatever ran before it.
    InitializeClass();
    // An existing entry for the id is kept.
    s_TextureIDMap->emplace(id, texture);
}

void Texture::UnregisterTextureID(TextureID id)
{
    if (s_TextureIDMap != nullptr)
        s_TextureIDMap->erase(id);
}

namespace
{
void (*s_ReloadSprites)() = nullptr;
void (*s_ReloadProceduralMaterials)(bool unload, bool load) = nullptr;

// Procedural textures are re-made by their materials, not re-uploaded.
bool IsProceduralTexture(const Texture& texture)
{
    // The check goes by type name. Renaming that class without changing this string would send its
    // textures through the ordinary reload.
    return std::strcmp(texture.GetType()->GetName(), "ProceduralTexture") == 0;
}
} // namespace

void SetReloadSpritesCallback(void (*reloadSprites)())
{
    s_ReloadSprites = reloadSprites;
}

void SetReloadProceduralMaterialsCallback(void (*reload)(bool unload, bool load))
{
    s_ReloadProceduralMaterials = reload;
}

void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (limit == gTextureBaseLevel)
        return;
    gTextureBaseLevel = limit;
    // Without a reload, the new limit takes effect at each texture's next upload.
    if (!reloadTextures)
        return;
    for (Object* object : AllTextures(false))
    {
        Texture* texture = static_cast<Texture*>(object);
        // A texture that cannot supply its pixels again keeps its present device copy, since
        // unloading would lose it.
        if (IsProceduralTexture(*texture) || !texture->CanReuploadDataToGfxDevice())
            continue;
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
    // The loop skipped procedural textures, so their materials re-make them here under the new
    // limit.
    if (s_ReloadProceduralMaterials != nullptr)
        s_ReloadProceduralMaterials(true, true);
    if (s_ReloadSprites != nullptr)
        s_ReloadSprites();
}

int Texture::GetMasterTextureLimit()
{
    return gTextureBaseLevel;
}

void Texture::ReloadAll(bool unload, bool load, bool forceUnloadAll)
{
    for (Object* object : AllTextures(true))
    {
        Texture* texture = static_cast<Texture*>(object);
        // Unloaded here, a procedural texture would look never uploaded to its material's reload.
        if (IsProceduralTexture(*texture))
            continue;
        // Each texture is unloaded and uploaded before the next one, so the device copies are not
        // all gone at once.
        if (unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        if (load)
            texture->UploadToGfxDevice();
    }
    if (s_ReloadSprites != nullptr)
        s_ReloadSprites();
    if (s_ReloadProceduralMaterials != nullptr)
        s_ReloadProceduralMaterials(unload, load);
}

void Texture::SetAnisoLimitEnumImpl(int setting, bool force)
{
    if (setting == gAnisoSetting && !force)
        return;
    gAnisoSetting = setting;
    // The limits become 1 to 16 when enabled, 9 to 16 when forced and 1 to 1 when disabled.
    int minLevel = 1;
    int maxLevel = gAnisoMaxLevel;
    if (setting == kForceEnableAnisotropicFiltering)
        minLevel = gForceAnisoMinLevel;
    else if (setting == kDisableAnisotropicFiltering)
        maxLevel = 1;
    // The limits are set before the loop so that each ApplySettings call works with the new range.
    TextureSettings::SetAnisoLimits(minLevel, maxLevel);
    for (Object* object : AllTextures(false))
        static_cast<Texture*>(object)->ApplySettings();
}

void Texture::SetAnisoLimit(int setting)
{
    SetAnisoLimitEnumImpl(setting, false);
}

int Texture::GetAnisoLimit()
{
    return gAnisoSetting;
}

void Texture::ApplyQualitySettings()
{
    const TextureQualityValues values = GetTextureQualityValues();
    // Both calls return early on an unchanged value, so applying the same quality level twice
    // reloads nothing.
    SetMasterTextureLimit(values.textureQuality, true);
    SetAnisoLimit(values.anisotropicTextures);
}

TextureRef MakeTextureRef(const Texture* texture)
{
    TextureRef ref;
    if (texture == nullptr || texture->IsMemoryless())
        return ref;
    ref.textureID = texture->GetTextureID();
    ref.dimension = texture->GetDimension();
    ref.vrUsage = texture->GetVRUsage();
    ref.multiSampled = texture->IsBoundMultisampled();
    // Holds the reciprocal sizes, then the sizes: 256x128 gives 1/256, 1/128, 256 and 128. The
    // second value is negative for a texture sampled upside down.
    ref.texelSize = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(texture->GetGPUWidth()),
                             float(texture->GetGPUHeight()));
    return ref;
}

IMPLEMENT_REGISTER_CLASS(Texture)
IMPLEMENT_OBJECT_SERIALIZE(Texture)
// Subclasses in modules above this one transfer their base through these.
INSTANTIATE_TEMPLATE_TRANSFER(Texture)
