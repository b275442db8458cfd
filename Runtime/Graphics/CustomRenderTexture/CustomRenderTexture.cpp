/*
 * Keeps render textures whose contents are drawn by materials, with zones, double buffering and
 * dependencies between textures. Once per frame the manager's UpdateFrame recomputes queued
 * dependencies, ticks the registered textures, draws pending initialisations and then runs the
 * updates, inputs before the textures that read them. Tick must come before drawing, because it
 * creates the render texture, rebuilds the zone arrays and matches the second buffer that the
 * drawing steps use. Textures, materials and second buffers refer to each other by instance ID and
 * are resolved at each use, while the manager's lists hold raw pointers that the texture's
 * destructor has to remove.
 */
#include "Runtime/Graphics/CustomRenderTexture/CustomRenderTexture.h"

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>

namespace custom_render_texture_detail
{
CustomRenderTextureManager* s_Manager = nullptr;

Tintwork::FastPropertyName PropertyName(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

struct PropertyNames
{
    Tintwork::FastPropertyName centers = PropertyName("CustomRenderTextureCenters");
    Tintwork::FastPropertyName sizesAndRotations = PropertyName("CustomRenderTextureSizesAndRotations");
    Tintwork::FastPropertyName primitiveIDs = PropertyName("CustomRenderTexturePrimitiveIDs");
    Tintwork::FastPropertyName parameters = PropertyName("CustomRenderTextureParameters");
    Tintwork::FastPropertyName info = PropertyName("_CustomRenderTextureInfo");
    Tintwork::FastPropertyName self2D = PropertyName("_SelfTexture2D");
    Tintwork::FastPropertyName self3D = PropertyName("_SelfTexture3D");
    Tintwork::FastPropertyName selfCube = PropertyName("_SelfTextureCube");
    Tintwork::FastPropertyName color = PropertyName("_Color");
    Tintwork::FastPropertyName mainTex = PropertyName("_MainTex");
};

// The names are built on the first call rather than at program load, and the same set is returned
// from then on.
const PropertyNames& Names()
{
    static const PropertyNames s_Names;
    return s_Names;
}

// ID 0 stands for "nothing assigned". An object of another type also gives null through the
// dynamic_cast, so every caller has to check the result.
template <class T> T* Resolve(int instanceID)
{
    return instanceID != 0 ? dynamic_cast<T*>(Object::IDToPointer(instanceID)) : nullptr;
}

// Uses the shared pass context when there is one and otherwise a private static one, so blits and
// SetPassFast have a context to work with either way.
Tintwork::ShaderPassContext& PassContext()
{
    static Tintwork::ShaderPassContext s_Fallback;
    return Tintwork::g_SharedPassContext != nullptr ? *Tintwork::g_SharedPassContext : s_Fallback;
}

void Remove(std::vector<CustomRenderTexture*>& list, const CustomRenderTexture* texture)
{
    list.erase(std::remove(list.begin(), list.end(), texture), list.end());
}

// Keeps the list free of duplicates and in order of first insertion, so queuing a texture twice in
// a frame still draws it once from that list.
void AddOnce(std::vector<CustomRenderTexture*>& list, CustomRenderTexture* texture)
{
    if (std::find(list.begin(), list.end(), texture) == list.end())
        list.push_back(texture);
}

// The parameters both the initialisation and the update materials read.
void SetLayerParameters(Material& material, const CustomRenderTexture& texture, int layer)
{
    // The lower bound of 1 keeps the division below defined. For a volume of depth 8, layer 2
    // gives parameters (0, 0.25, 1, 0) in normalised space.
    const int depth = std::max(1, texture.GetVolumeDepth());
    const bool volume = texture.GetDimension() == kTexDim3D;
    material.SetVector(Names().parameters, Vector4f(texture.IsPixelSpace() ? 1.0f : 0.0f, float(layer) / float(depth),
                                                    volume ? 1.0f : 0.0f, 0.0f));
    material.SetVector(Names().info, Vector4f(float(texture.GetWidth()), float(texture.GetHeight()),
                                              float(texture.GetVolumeDepth()), float(layer)));
}

// Every layer's target: face for cubes, slice for volumes.
void LayerFaceAndSlice(const CustomRenderTexture& texture, int layer, int& face, int& slice)
{
    face = texture.GetDimension() == kTexDimCUBE ? layer : -1;
    slice = texture.GetDimension() == kTexDim3D ? layer : 0;
}
} // namespace custom_render_texture_detail

using namespace custom_render_texture_detail;

// ---------------------------------------------------------------- the texture

CustomRenderTexture::CustomRenderTexture(MemLabelId label, ObjectCreationMode mode) : RenderTexture(label, mode) {}

// Unlinks the texture from both directions of the dependency graph and from the manager before it
// goes away. The manager's lists hold raw pointers, so a texture left in one of them would be
// dereferenced after its destruction on the next frame.
CustomRenderTexture::~CustomRenderTexture()
{
    DropInputs();
    for (int id : m_Consumers)
        if (CustomRenderTexture* consumer = Resolve<CustomRenderTexture>(id))
            consumer->m_Inputs.erase(GetInstanceID());
    if (s_Manager != nullptr)
        s_Manager->RemoveTexture(*this);
    ReleaseSecondBuffer();
}

// Returns null when production fails. The instance ID must be assigned before the texture is used,
// since dependency links and the second buffer lookup are keyed by ID. Without a manager the
// texture is not registered here and so gets no Tick.
CustomRenderTexture* CustomRenderTexture::Make()
{
    Object* object = ProduceHelper<CustomRenderTexture, false>::Produce(kMemTexture, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    object->AllocateAndAssignInstanceID();
    CustomRenderTexture* texture = static_cast<CustomRenderTexture*>(object);
    if (s_Manager != nullptr)
        s_Manager->AddTexture(*texture);
    return texture;
}

// Stores only the ID. Dependencies are not recomputed here: the next Tick sees that the material's
// CRC differs from the recorded one and does it then.
void CustomRenderTexture::SetUpdateMaterial(Material* material)
{
    m_UpdateMaterial = material != nullptr ? material->GetInstanceID() : 0;
}

Material* CustomRenderTexture::GetUpdateMaterial() const
{
    return Resolve<Material>(m_UpdateMaterial);
}

void CustomRenderTexture::SetInitializationMaterial(Material* material)
{
    m_InitializationMaterial = material != nullptr ? material->GetInstanceID() : 0;
}

Material* CustomRenderTexture::GetInitializationMaterial() const
{
    return Resolve<Material>(m_InitializationMaterial);
}

void CustomRenderTexture::SetInitializationTexture(Texture* texture)
{
    m_InitializationTexture = texture != nullptr ? texture->GetInstanceID() : 0;
}

Texture* CustomRenderTexture::GetInitializationTexture() const
{
    return Resolve<Texture>(m_InitializationTexture);
}

// Like the other zone setters, this only marks the GPU arrays as stale, so several changes in one
// frame cost a single rebuild in the next Tick.
void CustomRenderTexture::SetUpdateZoneSpace(int space)
{
    m_UpdateZoneSpace = space;
    m_ZonesDirty = true;
}

void CustomRenderTexture::SetUpdateZones(const std::vector<UpdateZoneInfo>& zones)
{
    m_UpdateZones = zones;
    m_ZonesDirty = true;
}

void CustomRenderTexture::SetWrapUpdateZones(bool wrap)
{
    m_WrapUpdateZones = wrap;
    m_ZonesDirty = true;
}

// Brings the texture's derived state up to date without drawing its zones. The accumulated time
// grows here and is compared with the update period in UpdateTextures.
void CustomRenderTexture::Tick(float deltaTime)
{
    m_AccumulatedTime += deltaTime;
    EnsureRenderTextureIsCreated(this);
    if (m_ZonesDirty)
        CheckUpdateDataConsistency();
    CheckDoubleBufferConsistentcy();
    if (NeedUpdateDependencies())
    {
        ComputeTextureDependencies();
        // A changed material redraws a non-periodic texture in the same frame, because UpdateFrame
        // handles the queue after all ticks. A periodic texture waits for its period instead.
        if (m_UpdateMode != kUpdateModePeriodic && s_Manager != nullptr)
            s_Manager->QueueUpdate(*this);
    }
}

// Rebuilds the three parallel zone arrays and the list of passes from scratch. Entry i of each
// array describes the same quad, and wrapped copies follow directly after their zone with the same
// primitive ID.
void CustomRenderTexture::CheckUpdateDataConsistency()
{
    m_ZoneCenters.clear();
    m_ZoneSizesAndRotations.clear();
    m_ZonePrimitiveIDs.clear();
    m_UpdatePasses.clear();
    for (size_t i = 0; i < m_UpdateZones.size(); ++i)
    {
        const UpdateZoneInfo& zone = m_UpdateZones[i];
        AddUpdateZoneGPUData(zone.center, Vector4f(zone.size.x, zone.size.y, zone.size.z, zone.rotation), int(i),
                             zone.pass, zone.needSwap);
        if (m_WrapUpdateZones)
            HandleBoundaryWrapping(zone, int(i));
    }
    // No zones means the whole texture: one quad with the default pass. In pixel space a 256 by
    // 128 texture gets centre (128, 64) and size (256, 128); in normalised space it is centre 0.5
    // and size 1.
    if (m_UpdateZones.empty())
    {
        const bool pixels = IsPixelSpace();
        const Vector3f center = pixels ? Vector3f(GetWidth() * 0.5f, GetHeight() * 0.5f, GetVolumeDepth() * 0.5f)
                                       : Vector3f(0.5f, 0.5f, 0.5f);
        const Vector4f size = pixels ? Vector4f(float(GetWidth()), float(GetHeight()), float(GetVolumeDepth()), 0.0f)
                                     : Vector4f(1.0f, 1.0f, 1.0f, 0.0f);
        AddUpdateZoneGPUData(center, size, 0, -1, false);
    }
    m_ZonesDirty = false;
}

// Appends one quad and either adds it to the last batch or opens a new one. The zone counts of all
// batches must add up to the length of the arrays, because UpdateLayer walks the arrays by those
// counts.
void CustomRenderTexture::AddUpdateZoneGPUData(const Vector3f& center, const Vector4f& sizeAndRotation, int primitive,
                                               int pass, bool needSwap)
{
    m_ZoneCenters.push_back(Vector4f(center.x, center.y, center.z, 0.0f));
    m_ZoneSizesAndRotations.push_back(sizeAndRotation);
    m_ZonePrimitiveIDs.push_back(float(primitive));
    // Pass -1 and the texture's own shader pass mean the same pass, so they may share a batch.
    // With shader pass 0, zones with passes -1, 0 and 1 and no swaps give two batches: two zones,
    // then one.
    auto isDefault = [this](int p) { return p == -1 || p == m_ShaderPass; };
    if (!m_UpdatePasses.empty())
    {
        UpdatePassData& last = m_UpdatePasses.back();
        // A zone that needs a swap always opens a batch, since the buffer copy can only happen
        // between draws. Later zones without a swap may still join that batch. The limit keeps a
        // batch within the array length set up by PreAllocateMaterial.
        if (last.zoneCount < kMaxZonesPerDraw && !needSwap &&
            (pass == last.pass || (isDefault(pass) && isDefault(last.pass))))
        {
            ++last.zoneCount;
            return;
        }
    }
    m_UpdatePasses.push_back(UpdatePassData{pass, 1, needSwap});
}

void CustomRenderTexture::AddBoundaryWrappingZoneGPUData(const UpdateZoneInfo& zone, float moveX, float moveY,
                                                         int primitive)
{
    AddUpdateZoneGPUData(Vector3f(zone.center.x + moveX, zone.center.y + moveY, zone.center.z),
                         Vector4f(zone.size.x, zone.size.y, zone.size.z, zone.rotation), primitive, zone.pass,
                         zone.needSwap);
}

void CustomRenderTexture::HandleBoundaryWrapping(const UpdateZoneInfo& zone, int primitive)
{
    const bool pixels = IsPixelSpace();
    const float x = pixels ? zone.center.x / float(GetWidth()) : zone.center.x;
    const float y = pixels ? zone.center.y / float(GetHeight()) : zone.center.y;
    const float r =
        std::sqrt((zone.size.x * 0.5f) * (zone.size.x * 0.5f) + (zone.size.y * 0.5f) * (zone.size.y * 0.5f));
    const float dx = pixels ? float(GetWidth()) : 1.0f;
    const float dy = pixels ? float(GetHeight()) : 1.0f;
    const bool right = x + r > 1.0f, left = x - r<0.0f, top = y + r> 1.0f, bottom = y - r < 0.0f;
    if (right)
        AddBoundaryWrappingZoneGPUData(zone, -dx, 0.0f, primitive);
    if (left)
        AddBoundaryWrappingZoneGPUData(zone, dx, 0.0f, primitive);
    if (top)
        AddBoundaryWrappingZoneGPUData(zone, 0.0f, -dy, primitive);
    if (bottom)
        AddBoundaryWrappingZoneGPUData(zone, 0.0f, dy, primitive);
    // A zone over a corner needs a diagonal copy besides the two edge copies, otherwise the
    // opposite corner would stay undrawn. One corner thus makes four quads in all.
    if (right && top)
        AddBoundaryWrappingZoneGPUData(zone, -dx, -dy, primitive);
    if (right && bottom)
        AddBoundaryWrappingZoneGPUData(zone, -dx, dy, primitive);
    if (left && top)
        AddBoundaryWrappingZoneGPUData(zone, dx, -dy, primitive);
    if (left && bottom)
        AddBoundaryWrappingZoneGPUData(zone, dx, dy, primitive);
}

RenderTexture* CustomRenderTexture::GetSecondBuffer() const
{
    return Resolve<RenderTexture>(m_SecondBuffer);
}

// With double buffering the draws go to the second buffer, so the shader can read this texture
// meanwhile. If that buffer could not be created, drawing falls back to the texture itself.
RenderTexture* CustomRenderTexture::GetDrawTarget()
{
    RenderTexture* second = m_DoubleBuffered ? GetSecondBuffer() : nullptr;
    return second != nullptr ? second : this;
}

// Makes the second buffer exist exactly when double buffering is on, and replaces it once its
// size, format, dimension or matched flags no longer agree with the texture.
void CustomRenderTexture::CheckDoubleBufferConsistentcy()
{
    if (!m_DoubleBuffered)
    {
        ReleaseSecondBuffer();
        return;
    }
    if (const RenderTexture* existing = GetSecondBuffer())
    {
        // This set must stay equal to the flags CreateDoubleBuffer copies. A flag compared here
        // but not copied there could make the buffers differ for good, and the second buffer would
        // be rebuilt on every Tick.
        const uint32_t kMatchedFlags = kRTFlagMipMap | kRTFlagAutoGenerateMips | kRTFlagSRGB;
        const RenderTexture& second = *existing;
        if (second.GetWidth() == GetWidth() && second.GetHeight() == GetHeight() &&
            second.GetDescriptor().volumeDepth == GetVolumeDepth() && second.GetColorFormat() == GetColorFormat() &&
            second.GetDimension() == GetDimension() && second.GetDepthFormat() == GetDepthFormat() &&
            (second.GetCreationFlags() & kMatchedFlags) == (GetCreationFlags() & kMatchedFlags))
            return;
        ReleaseSecondBuffer();
    }
    CreateDoubleBuffer();
}

// Builds a render texture with the same layout as this one. On failure the stored ID stays 0, and
// the next Tick tries again.
void CustomRenderTexture::CreateDoubleBuffer()
{
    RenderTexture* second = Object::Produce<RenderTexture>();
    if (second == nullptr)
        return;
    second->SetHideFlags(Object::HideFlags(61));
    second->SetName(Format("%s_2", GetName()).c_str());
    RenderTextureDesc desc;
    const RenderTextureDesc& own = GetDescriptor();
    desc.colorFormat = own.colorFormat;
    desc.width = own.width;
    desc.height = own.height;
    desc.volumeDepth = own.volumeDepth;
    desc.depthFormat = own.depthFormat;
    desc.dimension = own.dimension;
    const uint32_t kCopiedFlags = kRTFlagMipMap | kRTFlagAutoGenerateMips | kRTFlagSRGB;
    // Takes only these three flags from the texture; the remaining bits keep the descriptor's
    // defaults.
    desc.flags = (desc.flags & ~kCopiedFlags) | (own.flags & kCopiedFlags);
    second->SetRenderTextureDesc(desc);
    second->Create();
    m_SecondBuffer = second->GetInstanceID();
}

// Clears the ID before destroying, so nothing can look the buffer up again. Calling it without a
// second buffer does nothing, which lets the destructor and Tick call it freely.
void CustomRenderTexture::ReleaseSecondBuffer()
{
    RenderTexture* second = GetSecondBuffer();
    m_SecondBuffer = 0;
    if (second == nullptr)
        return;
    second->Release();
    DestroySingleObject(second);
}

// Compares the materials' current CRCs with those recorded at the last dependency pass. A missing
// material counts as 0, so assigning or removing one normally shows up as a change too.
bool CustomRenderTexture::NeedUpdateDependencies() const
{
    const Material* update = GetUpdateMaterial();
    const Material* initialization = GetInitializationMaterial();
    return (update != nullptr ? update->ComputeCRC() : 0u) != m_UpdateMaterialCRC ||
           (initialization != nullptr ? initialization->ComputeCRC() : 0u) != m_InitializationMaterialCRC;
}

// Removes this texture from the consumer set of each input before forgetting the inputs, so both
// ends of a link disappear together.
void CustomRenderTexture::DropInputs()
{
    for (int id : m_Inputs)
        if (CustomRenderTexture* input = Resolve<CustomRenderTexture>(id))
            input->m_Consumers.erase(GetInstanceID());
    m_Inputs.clear();
}

// Rebuilds the input set from the initialisation texture and both materials. Old links are dropped
// first, or textures that are no longer bound would keep influencing the update order.
void CustomRenderTexture::ComputeTextureDependencies()
{
    Material* update = GetUpdateMaterial();
    Material* initialization = GetInitializationMaterial();
    m_UpdateMaterialCRC = update != nullptr ? update->ComputeCRC() : 0u;
    m_InitializationMaterialCRC = initialization != nullptr ? initialization->ComputeCRC() : 0u;
    DropInputs();
    if (CustomRenderTexture* input = Resolve<CustomRenderTexture>(m_InitializationTexture))
        if (input != this)
            AddParent(*input);
    ComputeTextureDependencies(update);
    ComputeTextureDependencies(initialization);
}

void CustomRenderTexture::ComputeTextureDependencies(Material* material)
{
    if (material == nullptr)
        return;
    // The saved slots (a loaded material's textures) and the runtime sheet (those bound since).
    for (const auto& slot : material->m_SavedProperties.m_TexEnvs)
    {
        CustomRenderTexture* input = Resolve<CustomRenderTexture>(slot.second.m_Texture.GetInstanceID());
        // UpdateLayer binds the texture itself to a self-texture slot of its material, so this
        // test is what keeps a double buffered texture from becoming its own input.
        if (input != nullptr && input != this)
            AddParent(*input);
    }
    const ShaderPropertySheet& sheet = material->GetProperties();
    // The sheet groups properties by type, so the texture properties lie between this type's bound
    // and the next one's.
    for (int i = sheet.GetTypeBound(kShaderPropTexture); i < sheet.GetTypeBound(kShaderPropTexture + 1); ++i)
    {
        if (sheet.IsTextureAuxiliary(i))
            continue;
        Texture* texture = Texture::FindTextureByID(sheet.GetTexEnv(sheet.GetValueOffset(i)).m_TextureID);
        CustomRenderTexture* input = dynamic_cast<CustomRenderTexture*>(texture);
        if (input != nullptr && input != this)
            AddParent(*input);
    }
}

void CustomRenderTexture::AddChild(CustomRenderTexture& child)
{
    m_Consumers.insert(child.GetInstanceID());
}

// Records the link on both sides. Binding the same input in several slots is harmless, since
// inserting an ID twice leaves one entry.
void CustomRenderTexture::AddParent(CustomRenderTexture& parent)
{
    m_Inputs.insert(parent.GetInstanceID());
    parent.AddChild(*this);
}

// Unlinks the textures that read this one, from both sides; this texture's own inputs stay.
void CustomRenderTexture::ClearChildDependencies()
{
    for (int id : m_Consumers)
        if (CustomRenderTexture* consumer = Resolve<CustomRenderTexture>(id))
            consumer->m_Inputs.erase(GetInstanceID());
    m_Consumers.clear();
}

// Walks all direct and indirect inputs with an explicit stack. The result holds each texture once,
// but in visiting order, which is not an update order.
std::vector<CustomRenderTexture*> CustomRenderTexture::GetDependenciesRecursive() const
{
    std::vector<CustomRenderTexture*> found;
    // Starting with its own ID keeps the texture out of its result when a cycle leads back to it,
    // and the set also ends the walk in such cycles.
    std::set<int> seen{GetInstanceID()};
    std::vector<int> pending(m_Inputs.begin(), m_Inputs.end());
    while (!pending.empty())
    {
        const int id = pending.back();
        pending.pop_back();
        if (!seen.insert(id).second)
            continue;
        CustomRenderTexture* input = Resolve<CustomRenderTexture>(id);
        if (input == nullptr)
            continue;
        found.push_back(input);
        pending.insert(pending.end(), input->m_Inputs.begin(), input->m_Inputs.end());
    }
    return found;
}

int CustomRenderTexture::GetLayerCount() const
{
    switch (GetDimension())
    {
    case kTexDimCUBE:
        return 6;
    case kTexDim3D:
        return GetVolumeDepth();
    default:
        return 1;
    }
}

// Gives the half-open range of slices touched by the zones, taken as one span from the lowest
// start to the highest end. Gaps between zones are therefore included.
void CustomRenderTexture::GetSliceRange(int& first, int& end) const
{
    const int depth = GetVolumeDepth();
    if (m_UpdateZones.empty())
    {
        first = 0;
        end = depth;
        return;
    }
    // Normalised depths are scaled to slices. With depth 8, a zone with centre 0.5 and size 0.5
    // along z runs from 0.25 to 0.75, which gives slices 2 to 5.
    const float scale = IsPixelSpace() ? 1.0f : float(depth);
    float low = INFINITY, high = -INFINITY;
    for (const UpdateZoneInfo& zone : m_UpdateZones)
    {
        const float start = zone.center.z - zone.size.z * 0.5f;
        low = std::min(low, start * scale);
        high = std::max(high, (start + zone.size.z) * scale);
    }
    // Slices outside the volume are never made active.
    first = std::max(0, int(low));
    end = std::min(depth, int(high));
}

namespace custom_render_texture_detail
{
// The longest chain of inputs below the texture; a cycle is cut where it closes.
int DependencyDepth(const CustomRenderTexture& texture, std::set<int>& onPath)
{
    // A texture already on the current path closes a cycle and adds nothing more, which ends the
    // recursion.
    if (!onPath.insert(texture.GetInstanceID()).second)
        return 0;
    int depth = 0;
    for (int id : texture.GetInputs())
        if (const CustomRenderTexture* input = Resolve<CustomRenderTexture>(id))
            depth = std::max(depth, 1 + DependencyDepth(*input, onPath));
    // Only the current path is remembered, so an input shared by two branches is measured in both.
    // If A reads B and C, and both read D, then D has depth 0, B and C have 1, and A has 2.
    onPath.erase(texture.GetInstanceID());
    return depth;
}
} // namespace custom_render_texture_detail

// By depth: a texture lies deeper than everything it reads, and textures
// without inputs (depth 0) come first; a strict weak order, so sorting is sound.
bool SortFunctor::operator()(const CustomRenderTexture* a, const CustomRenderTexture* b) const
{
    // One set serves both calls, because DependencyDepth removes everything it inserts and leaves
    // the set empty.
    std::set<int> path;
    const int depthA = DependencyDepth(*a, path);
    const int depthB = DependencyDepth(*b, path);
    return depthA < depthB;
}

// ---------------------------------------------------------------- the manager

CustomRenderTextureManager* GetCustomRenderTextureManager()
{
    return s_Manager;
}

CustomRenderTextureManager::CustomRenderTextureManager() = default;

// The manager owns only the copy material; the textures in its lists belong to others.
CustomRenderTextureManager::~CustomRenderTextureManager()
{
    if (Material* copy = GetCopyMaterial())
        DestroySingleObject(copy);
}

Material* CustomRenderTextureManager::GetCopyMaterial() const
{
    return Resolve<Material>(m_CopyMaterial);
}

// A second call returns early, so there is one manager and the device callback is registered once.
void CustomRenderTextureManager::InitializeClass()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = new CustomRenderTextureManager();
    GlobalCallbacks::Get().initializedGfxDevice.Register(&CustomRenderTextureManager::GfxDeviceInitCallback);
}

void CustomRenderTextureManager::CleanupClass()
{
    // Unregistered before the manager is deleted, so a device start can no longer reach it.
    GlobalCallbacks::Get().initializedGfxDevice.Unregister(&CustomRenderTextureManager::GfxDeviceInitCallback);
    delete s_Manager;
    // Textures destroyed after this point see a null manager and skip their removal.
    s_Manager = nullptr;
}

void CustomRenderTextureManager::GfxDeviceInitCallback()
{
    if (s_Manager != nullptr)
        s_Manager->OnGfxDeviceInit();
}

void CustomRenderTextureManager::AddTexture(CustomRenderTexture& texture)
{
    AddOnce(m_All, &texture);
}

// Has to cover each list that stores textures. When a list is added to the manager it belongs here
// too, or it would keep a dangling pointer.
void CustomRenderTextureManager::RemoveTexture(CustomRenderTexture& texture)
{
    for (std::vector<CustomRenderTexture*>* list :
         {&m_All, &m_ToInitialize, &m_InitializeEveryFrame, &m_UpdateEveryFrame, &m_ToUpdateNow, &m_DependencyLists[0],
          &m_DependencyLists[1]})
        Remove(*list, &texture);
}

void CustomRenderTextureManager::AddToUpdateEveryFrame(CustomRenderTexture& texture)
{
    AddOnce(m_UpdateEveryFrame, &texture);
    // Sorting is put off until the next UpdateFrame, so adding many textures costs one sort.
    m_UpdateEveryFrameNeedsSort = true;
}

void CustomRenderTextureManager::AddToInitializeEveryFrame(CustomRenderTexture& texture)
{
    AddOnce(m_InitializeEveryFrame, &texture);
}

void CustomRenderTextureManager::QueueUpdate(CustomRenderTexture& texture)
{
    AddOnce(m_ToUpdateNow, &texture);
}

void CustomRenderTextureManager::QueueDependencyUpdate(CustomRenderTexture& texture)
{
    AddOnce(m_DependencyLists[m_CurrentDependencyList], &texture);
}

void CustomRenderTextureManager::Update(bool force)
{
    const TimeManager* time = GetTimeManagerPtr();
    UpdateFrame(time != nullptr ? time->GetFrameCount() : 0, time != nullptr ? time->GetDeltaTime() : 0.0f, force);
}

// Runs the whole frame in a fixed order: dependencies, ticks, initialisation, updates.
// Dependencies come first because the sort in UpdateTextures relies on them.
void CustomRenderTextureManager::UpdateFrame(int frame, float deltaTime, bool force)
{
    // Several calls within a frame do the work once. A forced call runs again and also adds the
    // time step again.
    if (frame == m_LastUpdateFrame && !force)
        return;
    m_LastUpdateFrame = frame;
    if (!m_ResourcesCreated)
        RecreateResources();
    // Recomputing a texture's inputs may queue more textures on the other list.
    for (;;)
    {
        std::vector<CustomRenderTexture*> current;
        current.swap(m_DependencyLists[m_CurrentDependencyList]);
        // Switching the index before the loop sends newly queued textures to the other list, so
        // the batch being walked does not change. The loop ends when that other list stays empty.
        m_CurrentDependencyList ^= 1;
        for (CustomRenderTexture* texture : current)
            texture->ComputeTextureDependencies();
        if (m_DependencyLists[m_CurrentDependencyList].empty())
            break;
    }
    // Iterates over a copy, so a change to the registered list during a Tick cannot invalidate the
    // iteration.
    for (CustomRenderTexture* texture : std::vector<CustomRenderTexture*>(m_All))
        texture->Tick(deltaTime);
    // Initialisation precedes the updates, so an update in the same frame starts from the initial
    // contents rather than being overwritten by them.
    InitializeTextures(m_ToInitialize);
    InitializeTextures(m_InitializeEveryFrame);
    // Explicitly queued updates are sorted each time, since the list is filled anew every frame.
    // The permanent list keeps its order until a texture is added.
    UpdateTextures(m_ToUpdateNow, true);
    UpdateTextures(m_UpdateEveryFrame, m_UpdateEveryFrameNeedsSort);
    m_ToUpdateNow.clear();
    m_ToInitialize.clear();
    m_UpdateEveryFrameNeedsSort = false;
}

// Creates the copy material if it is missing and a depth state that always passes and writes no
// depth. If the shader is not found the material stays unset although the resources count as
// created, so InitializeLayer asks again when it needs it.
void CustomRenderTextureManager::RecreateResources()
{
    if (GetCopyMaterial() == nullptr)
        if (Shader* shader = FindShaderByName("Hidden/BlitCopy"))
            if (Material* copy = Material::CreateMaterial(shader, Object::HideFlags(61)))
                m_CopyMaterial = copy->GetInstanceID();
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = kFuncAlways;
    m_DepthState = GetGfxDevice().CreateDepthState(depth);
    m_ResourcesCreated = true;
}

// Only queues the texture; the drawing follows in the next UpdateFrame.
void CustomRenderTextureManager::TriggerInitialization(CustomRenderTexture& texture)
{
    if (texture.GetInitializationMode() != CustomRenderTexture::kInitializationModeOnDemand)
        AddOnce(m_ToInitialize, &texture);
}

// Sets the zone arrays at their greatest length before the first draw. UpdateLayer later sets only
// as many entries as a batch has, which never exceeds this length.
void CustomRenderTextureManager::PreAllocateMaterial(CustomRenderTexture& texture)
{
    Material* material = texture.GetUpdateMaterial();
    if (material == nullptr)
        return;
    const Vector4f zeros[CustomRenderTexture::kMaxZonesPerDraw] = {};
    const float ids[CustomRenderTexture::kMaxZonesPerDraw] = {};
    material->SetVectorArray(Names().centers, zeros, CustomRenderTexture::kMaxZonesPerDraw);
    material->SetVectorArray(Names().sizesAndRotations, zeros, CustomRenderTexture::kMaxZonesPerDraw);
    material->SetFloatArray(Names().primitiveIDs, ids, CustomRenderTexture::kMaxZonesPerDraw);
}

// Recreates the device resources and then queues the registered textures, so their contents are
// drawn in the next UpdateFrame. Periodic textures are left to their own timing.
void CustomRenderTextureManager::OnGfxDeviceInit()
{
    RecreateResources();
    for (CustomRenderTexture* texture : m_All)
    {
        PreAllocateMaterial(*texture);
        TriggerInitialization(*texture);
        if (texture->GetUpdateMode() != CustomRenderTexture::kUpdateModePeriodic)
            QueueUpdate(*texture);
    }
}

// Fills each face or slice of the given textures, then restores the render target that was active
// before.
void CustomRenderTextureManager::InitializeTextures(const std::vector<CustomRenderTexture*>& textures)
{
    if (textures.empty())
        return;
    RenderTexture* active = RenderTexture::GetActive();
    for (CustomRenderTexture* texture : textures)
    {
        const int layers = texture->GetLayerCount();
        for (int layer = 0; layer < layers; ++layer)
        {
            int face = -1, slice = 0;
            LayerFaceAndSlice(*texture, layer, face, slice);
            RenderTexture::SetActive(texture->GetDrawTarget(), 0, face, slice);
            InitializeLayer(*texture, layer, face, slice);
            // Both buffers get the same initial contents, so the first update reads from this
            // texture what the draw target holds. The null test avoids initialising the texture
            // twice when GetDrawTarget already fell back to it.
            if (texture->IsDoubleBuffered() && texture->GetSecondBuffer() != nullptr)
            {
                RenderTexture::SetActive(texture, 0, face, slice);
                InitializeLayer(*texture, layer, face, slice);
            }
        }
    }
    RenderTexture::SetActive(active);
}

// Draws into the active target, so the caller must have set it. It uses the material if that is
// the chosen source, then the initialisation texture, then a plain clear. A material source
// without a material therefore falls through to the next two.
void CustomRenderTextureManager::InitializeLayer(CustomRenderTexture& texture, int layer, int face, int slice)
{
    RenderTexture* target = RenderTexture::GetActive();
    Material* material = texture.GetInitializationMaterial();
    if (texture.GetInitializationSource() == CustomRenderTexture::kInitializationSourceMaterial && material != nullptr)
    {
        SetLayerParameters(*material, texture, layer);
        ImageFilters::Blit(PassContext(), nullptr, target, slice, material, -1, ImageFilters::kBlitSetRT, face,
                           Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        return;
    }
    if (Texture* source = texture.GetInitializationTexture())
    {
        // The device may have started before the shaders were loaded.
        if (GetCopyMaterial() == nullptr)
            RecreateResources();
        Material* copy = GetCopyMaterial();
        // Without a copy material the layer keeps its contents; it does not fall back to the
        // clear.
        if (copy == nullptr)
            return;
        copy->SetColor(Names().color, texture.GetInitializationColor());
        copy->SetTexture(Names().mainTex, source);
        ImageFilters::Blit(PassContext(), source, target, slice, copy, -1,
                           ImageFilters::kBlitSetRT | ImageFilters::kBlitSetMainTex, face, Vector2f(1.0f, 1.0f),
                           Vector2f(0.0f, 0.0f));
        return;
    }
    GetGfxDevice().Clear(kGfxClearColor, texture.GetInitializationColor(), 1.0f, 0);
}

// Takes the list by reference so that a sorted order persists into later frames. The previously
// active render target is restored at the end.
void CustomRenderTextureManager::UpdateTextures(std::vector<CustomRenderTexture*>& textures, bool sort)
{
    if (textures.empty())
        return;
    RenderTexture* active = RenderTexture::GetActive();
    // Inputs must be drawn before their readers, or a reader would show last frame's input. The
    // stable sort keeps textures of equal depth in queue order.
    if (sort)
        std::stable_sort(textures.begin(), textures.end(), SortFunctor());
    for (CustomRenderTexture* texture : textures)
    {
        // With a period of 0.5 and frames of 0.2, the accumulated times 0.2 and 0.4 are skipped
        // and 0.6 draws. Textures in other modes are not held back.
        if (texture->GetUpdateMode() == CustomRenderTexture::kUpdateModePeriodic &&
            texture->GetUpdatePeriod() > texture->GetAccumulatedTime())
            continue;
        texture->ResetAccumulatedTime();
        RenderTexture* second = texture->IsDoubleBuffered() ? texture->GetSecondBuffer() : nullptr;
        // Brings the last result, which was drawn into the second buffer, into the texture, so the
        // shader reads the previous state as its self texture.
        if (second != nullptr)
            CopyTexture(second, texture);
        std::vector<std::pair<int, int>> layers; // (face, slice)
        if (texture->GetDimension() == kTexDimCUBE)
        {
            // Bit n of the mask enables face n, so a mask of 5 draws faces 0 and 2.
            for (int face = 0; face < 6; ++face)
                if ((texture->GetCubemapFaceMask() & (1u << face)) != 0)
                    layers.push_back({face, 0});
        }
        else if (texture->GetDimension() == kTexDim3D)
        {
            int first = 0, end = 0;
            texture->GetSliceRange(first, end);
            for (int slice = first; slice < end; ++slice)
                layers.push_back({-1, slice});
        }
        else
            layers.push_back({-1, 0});
        for (const std::pair<int, int>& layer : layers)
        {
            RenderTexture::SetActive(texture->GetDrawTarget(), 0, layer.first, layer.second);
            UpdateLayer(*texture, layer.first >= 0 ? layer.first : layer.second);
        }
    }
    RenderTexture::SetActive(active);
}

// Draws the zone batches in order into the layer that the caller made active. Without an update
// material nothing is drawn.
void CustomRenderTextureManager::UpdateLayer(CustomRenderTexture& texture, int layer)
{
    Material* material = texture.GetUpdateMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(RectT<int>(0, 0, texture.GetWidth(), texture.GetHeight()));
    SetLayerParameters(*material, texture, layer);
    RenderTexture* second = texture.IsDoubleBuffered() ? texture.GetSecondBuffer() : nullptr;
    const TextureDimension dimension = texture.GetDimension();
    // At most one self slot gets the texture, the one for its dimension; the others are cleared so
    // no stale binding remains. Without a second buffer all three are null, because the texture is
    // then the draw target and cannot be read at the same time.
    material->SetTexture(Names().self2D, second != nullptr && dimension == kTexDim2D ? &texture : nullptr);
    material->SetTexture(Names().self3D, second != nullptr && dimension == kTexDim3D ? &texture : nullptr);
    material->SetTexture(Names().selfCube, second != nullptr && dimension == kTexDimCUBE ? &texture : nullptr);
    if (m_DepthState != nullptr)
        device.SetDepthState(m_DepthState);

    const std::vector<CustomRenderTexture::UpdatePassData>& passes = texture.GetUpdatePasses();
    // Offset of the current batch in the zone arrays; it advances by the batch's zone count.
    int start = 0;
    for (size_t i = 0; i < passes.size(); ++i)
    {
        const CustomRenderTexture::UpdatePassData& entry = passes[i];
        // Makes the zones drawn so far visible to the next batch. The first batch needs no copy,
        // because UpdateTextures copied the buffers before starting on the layers.
        if (i > 0 && entry.needSwap && second != nullptr)
            CopyTexture(second, &texture);
        material->SetVectorArray(Names().centers, texture.GetZoneCenters().data() + start, entry.zoneCount);
        material->SetVectorArray(Names().sizesAndRotations, texture.GetZoneSizesAndRotations().data() + start,
                                 entry.zoneCount);
        material->SetFloatArray(Names().primitiveIDs, texture.GetZonePrimitiveIDs().data() + start, entry.zoneCount);
        // Set after the arrays, so the pass is applied with this batch's values. Pass -1 is
        // resolved to the texture's shader pass here.
        material->SetPassFast(entry.pass == -1 ? texture.GetShaderPass() : entry.pass, PassContext());
        // The shader builds each zone's two triangles from the arrays.
        device.DrawNullGeometry(kPrimitiveTriangles, 6 * entry.zoneCount, 1);
        start += entry.zoneCount;
    }
}
