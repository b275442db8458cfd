/*
 * Feeds wind to the renderers of visible trees through their custom shader properties. Visibility
 * messages keep a shared list of raw tree pointers, and a callback before camera rendering walks
 * that list, refreshing a tree whose last computed frame differs from the current one. A tree with
 * a resolvable wind asset takes the asset's wind model, and otherwise gets a single "_Wind"
 * vector. InitializeClass has to run before messages or cameras reach any tree, and a tree has to
 * leave the list before its memory goes.
 */
#include "Modules/Terrain/Public/Tree.h"

#include "Modules/Terrain/Public/WindZone.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <type_traits>

namespace tree_detail
{
// The reference to a wind asset, stored under its own type name although no
// class of that name exists here.
struct WindAssetReference
{
    DECLARE_SERIALIZE(PPtr<SpeedTreeWindAsset>)
    int instanceID = 0;
};
template <class TransferFunction> void WindAssetReference::Transfer(TransferFunction& transfer)
{
    pptr_detail::TransferInstanceID(transfer, instanceID, kPPtrFieldFlags);
}
} // namespace tree_detail

std::vector<Tree*> Tree::s_VisibleTrees;

namespace
{
// The slot belongs to the caller, here a function static, so the text is turned into a name on the
// first call and reused afterwards.
const Tintwork::FastPropertyName& PropertyName(const char* text, Tintwork::FastPropertyName& slot)
{
    if (!slot.IsValid())
        slot.Init(text);
    return slot;
}

// Without a time manager the frame reads as 0 each time, so a listed tree is computed when it
// becomes visible and then skipped by the camera pass.
int CurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

void OnVisible(Object* receiver, int, MessageData&)
{
    // The cast is unchecked and relies on InitializeClass registering this handler for
    // TypeOf<Tree>().
    static_cast<Tree*>(receiver)->OnBecameVisible();
}

void OnInvisible(Object* receiver, int, MessageData&)
{
    static_cast<Tree*>(receiver)->OnBecameInvisible();
}

void OnCameraRender(const Camera& camera)
{
    Tree::ComputeWindPropertiesForAllVisible(&camera);
}
} // namespace

Tree::Tree(MemLabelId label, ObjectCreationMode mode) : Orrery::Component(label, mode) {}

Tree::~Tree()
{
    Unlink();
}

void Tree::InitializeClass()
{
    GlobalCallbacks::Get().beforeCameraRender.Register(OnCameraRender);
    MessageHandler::Get().RegisterMessageCallback(TypeOf<Tree>(), kBecameVisible, &OnVisible, nullptr);
    MessageHandler::Get().RegisterMessageCallback(TypeOf<Tree>(), kBecameInvisible, &OnInvisible, nullptr);
}

void Tree::CleanupClass()
{
    GlobalCallbacks::Get().beforeCameraRender.Unregister(OnCameraRender);
}

// Does nothing for a tree that is not listed, so the destructor, WillDestroyComponent and both
// visibility handlers can call it in any order. Erasing keeps the order of the remaining trees.
void Tree::Unlink()
{
    auto found = std::find(s_VisibleTrees.begin(), s_VisibleTrees.end(), this);
    if (found != s_VisibleTrees.end())
        s_VisibleTrees.erase(found);
}

void Tree::OnBecameVisible()
{
    // Removing first keeps a repeated message from listing the tree twice; the tree moves to the
    // end instead.
    Unlink();
    s_VisibleTrees.push_back(this);
    m_WindTimes.reset = true;
    ComputeWindProperties();
    // Stamping the frame stops the camera pass from repeating the work: a tree seen in frame 12 is
    // skipped by cameras of frame 12 and computed again in frame 13.
    m_LastWindFrame = CurrentFrame();
}

void Tree::OnBecameInvisible()
{
    Unlink();
}

// Runs before each camera render, but the frame stamp lets just the first camera of a frame do the
// work. The loop walks the live list, so computing wind must not add or remove trees.
void Tree::ComputeWindPropertiesForAllVisible(const Camera*)
{
    const int frame = CurrentFrame();
    for (Tree* tree : s_VisibleTrees)
        if (tree->m_LastWindFrame != frame)
        {
            tree->ComputeWindProperties();
            tree->m_LastWindFrame = frame;
        }
}

void Tree::WillDestroyComponent()
{
    Unlink();
    if (MeshRenderer* renderer = QueryComponent<MeshRenderer>())
    {
        renderer->ClearCustomProperties();
        renderer->SetTreeWind(false);
    }
    // The manager may already be gone, in which case the pointer is simply dropped.
    if (SpeedTreeWindManager* winds = SpeedTreeWindManager::GetInstancePtr())
        winds->DeleteLocalWind(m_LocalWind);
    m_LocalWind = nullptr;
}

void Tree::ComputeWindProperties()
{
    Renderer* renderer = QueryComponent<Renderer>();
    if (renderer == nullptr)
        return;
    // Sets the mesh renderer's tree-wind flag itself.
    if (const SpeedTreeWindAsset* asset = ResolveWindAsset(m_SpeedTreeWindAsset))
    {
        // The result is ignored on purpose of control flow: a tree whose asset resolves does not
        // fall back to the "_Wind" vector, even when its material switches wind off.
        ComputeSpeedTreeWindProperties(*asset);
        return;
    }
    AABB bounds;
    renderer->GetWorldAABB(bounds);
    Vector4f force = WindManager::GetInstance().ComputeWindForce(bounds);
    renderer->ClearCustomProperties();
    ShaderPropertySheet& sheet = renderer->GetCustomPropertiesRememberToUpdateHash();
    // A zero force needs no turning. Otherwise the direction goes from world space into the tree's
    // own space, while w passes through unchanged; without a Transform the vector stays in world
    // space.
    if (force.x != 0.0f || force.y != 0.0f || force.z != 0.0f || force.w != 0.0f)
        if (Transform* transform = QueryComponent<Transform>())
        {
            const Vector3f local = transform->InverseTransformDirection(Vector3f(force.x, force.y, force.z));
            force = Vector4f(local.x, local.y, local.z, force.w);
        }
    static Tintwork::FastPropertyName wind;
    sheet.SetVector(PropertyName("_Wind", wind), force);
    // The sheet was fetched for editing, which leaves its hash stale until it is computed again
    // after the last change.
    sheet.ComputeHash();
    if (MeshRenderer* mesh = QueryComponent<MeshRenderer>())
        mesh->SetTreeWind(false);
}

namespace
{
Tree::WindAssetResolver s_WindAssetResolver = nullptr;
}

void Tree::SetWindAssetResolver(WindAssetResolver resolver)
{
    s_WindAssetResolver = resolver;
}

// Id 0 stands for no asset and does not reach the resolver.
const SpeedTreeWindAsset* Tree::ResolveWindAsset(int instanceID)
{
    return instanceID != 0 && s_WindAssetResolver != nullptr ? s_WindAssetResolver(instanceID) : nullptr;
}

bool Tree::ComputeSpeedTreeWindProperties(const SpeedTreeWindAsset& asset)
{
    Renderer* renderer = QueryComponent<Renderer>();
    SpeedTreeWindManager* winds = SpeedTreeWindManager::GetInstancePtr();
    if (renderer == nullptr || winds == nullptr)
        return false;
    static Tintwork::FastPropertyName quality, enabled;
    PropertyName("_WindQuality", quality);
    PropertyName("_WindEnabled", enabled);
    Material* material = renderer->GetMaterialCount() > 0 ? static_cast<Material*>(renderer->GetMaterial(0)) : nullptr;
    // Material 0 alone decides. A missing "_WindQuality" entry counts the same as a stored 0,
    // meaning no wind model.
    auto saved = material != nullptr ? material->m_SavedProperties.m_Floats.find(quality)
                                     : std::map<Tintwork::FastPropertyName, float>::iterator();
    if (material == nullptr || saved == material->m_SavedProperties.m_Floats.end() || saved->second == 0.0f)
    {
        // Outside play the wind time is 0, which differs from -1, so the sheet is filled again
        // once the quality becomes non-zero.
        m_LastWindTime = -1.0f;
        renderer->ClearCustomProperties();
        return false;
    }
    // Without LOD-group components every tree is its own owner.
    const float windTime =
        IsWorldPlaying() && GetTimeManagerPtr() != nullptr ? float(GetTimeManagerPtr()->GetFrameTime()) : 0.0f;
    ShaderPropertySheet& sheet = renderer->GetCustomPropertiesRememberToUpdateHash();
    // Calls at an unchanged time reuse the filled sheet; outside play, where the time stays 0, the
    // wind is thus computed once.
    if (windTime != m_LastWindTime)
    {
        AABB bounds;
        renderer->GetWorldAABB(bounds);
        const bool globalOnly = renderer->GetRendererType() == kRendererBillboard;
        const SpeedTreeWind* model = winds->TickWind(m_WindTimes, m_LocalWind, bounds, asset);
        winds->PrepareWindProperties(sheet, globalOnly);
        winds->FillWindProperties(sheet, globalOnly, model, m_WindTimes);
        m_LastWindTime = windTime;
    }
    // Read back from the sheet on cached calls too, so the mesh flag follows what the sheet holds.
    // A missing property, or any value but exactly 1, counts as off.
    const int index = sheet.FindFloatPropertyIndex(enabled);
    const bool on = index >= 0 && *sheet.GetValuePtr(index) == 1.0f;
    if (MeshRenderer* mesh = QueryComponent<MeshRenderer>())
        mesh->SetTreeWind(on);
    return on;
}

template <class TransferFunction> void Tree::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Remapping works on real references, so the id is wrapped in a PPtr and the possibly changed
    // id is copied back. Other transfers use the named stand-alone reference below.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        PPtr<Object> asset(m_SpeedTreeWindAsset);
        transfer.Transfer(asset, "m_SpeedTreeWindAsset");
        m_SpeedTreeWindAsset = asset.GetInstanceID();
        return;
    }
    tree_detail::WindAssetReference reference;
    reference.instanceID = m_SpeedTreeWindAsset;
    transfer.Transfer(reference, "m_SpeedTreeWindAsset");
    m_SpeedTreeWindAsset = reference.instanceID;
}

IMPLEMENT_REGISTER_CLASS(Tree)
IMPLEMENT_OBJECT_SERIALIZE(Tree)
