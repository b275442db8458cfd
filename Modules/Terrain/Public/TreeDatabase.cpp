/*
 * Turns the serialized tree prototypes of a terrain into runtime ones that can be drawn, and keeps
 * the instances that refer to them valid. Transfer moves the two arrays; RefreshPrototypes then
 * classifies each prefab as a mesh tree, a LOD-group tree or not drawable, and copies the
 * materials of mesh trees. Instances name their prototype by index, so the serialized and runtime
 * arrays stay parallel. The material copies are owned by the prototypes and must be released
 * through MainThreadCleanup before a prototype is dropped.
 */
#include "Modules/Terrain/Public/TreeDatabase.h"

#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/LOD/LODGroup.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <type_traits>

namespace
{
TreeDatabase::LODGroupQuery s_LODGroupQuery = nullptr;

// Instance colours are stored as one "rgba" word, red in the lowest byte.
struct PackedColor
{
    DECLARE_SERIALIZE(ColorRGBA)
    ColorRGBA32* color;
};
template <class TransferFunction> void PackedColor::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // For example r 255, g 128, b 0, a 255 packs to 0xFF0080FF.
    uint32_t rgba = uint32_t(color->r) | uint32_t(color->g) << 8 | uint32_t(color->b) << 16 | uint32_t(color->a) << 24;
    // The word is packed before and unpacked after the transfer, so the same code serves writing
    // and reading; on writing the colour just gets its own value back.
    transfer.Transfer(rgba, "rgba", kTransferReferenceOrStringArray);
    *color = ColorRGBA32(rgba);
}

const Tintwork::FastPropertyName& Property(const char* name, Tintwork::FastPropertyName& slot)
{
    if (!slot.IsValid())
        slot.Init(name);
    return slot;
}

// The format must take exactly one string, the prefab's name. A message longer than the buffer is
// cut off.
void WarnTree(const char* format, GameObject& prefab)
{
    char message[320];
    std::snprintf(message, sizeof(message), format, prefab.GetName());
    WarningStringObject(message, prefab.GetInstanceID());
}

// Stops at the first problem, so a prefab gets at most one warning from here. A true result lets
// callers dereference every material of the renderer.
bool CheckMaterialsNotNull(const BaseRenderer& renderer, GameObject& prefab)
{
    if (renderer.GetMaterialCount() == 0)
    {
        WarnTree("The tree %s couldn't be instanced because it has no material.", prefab);
        return false;
    }
    for (int i = 0; i < renderer.GetMaterialCount(); i++)
        if (static_cast<Material*>(renderer.GetMaterial(i)) == nullptr)
        {
            WarnTree("The tree %s couldn't be instanced because one of the materials is missing.", prefab);
            return false;
        }
    return true;
}

// Takes the slot by reference and nulls it, so running a cleanup twice does not destroy a material
// twice.
void DestroyOwned(Material*& material)
{
    if (material != nullptr)
        DestroySingleObject(material);
    material = nullptr;
}

// World bounds of a renderer, brought up to date when it is a component.
AABB RendererWorldBounds(BaseRenderer& renderer)
{
    if (Renderer* component = dynamic_cast<Renderer*>(&renderer))
    {
        AABB box;
        component->GetWorldAABB(box);
        return box;
    }
    return renderer.GetTransformInfo().worldAABB;
}
} // namespace

// The order and names of these calls define the stored record. The camera distance is left out
// because it is runtime data.
template <class TransferFunction> void TreeInstance::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(position, "position", kTransferSmallValueTypeMask);
    transfer.Transfer(widthScale, "widthScale");
    transfer.Transfer(heightScale, "heightScale");
    transfer.Transfer(rotation, "rotation");
    // The wrapper points at the instance's own field, so a read lands directly in it.
    PackedColor tint{&color};
    transfer.Transfer(tint, "color");
    PackedColor lightmap{&lightmapColor};
    transfer.Transfer(lightmap, "lightmapColor");
    transfer.Transfer(index, "index");
}

template <class TransferFunction> void TreePrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(prefab, "prefab");
    transfer.Transfer(bendFactor, "bendFactor");
}

template <class TransferFunction> void TreeDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_TreeInstances, "m_TreeInstances");
    transfer.Align();
    transfer.Transfer(m_TreePrototypes, "m_TreePrototypes");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Old records placed trees without the prefab's own scale.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_IgnorePrefabScale = true;
    }
}

TreeDatabase::Prototype::~Prototype()
{
    // The copies are engine objects: whoever drops a prototype cleans it up first.
}

void TreeDatabase::SetLODGroupQuery(LODGroupQuery query)
{
    s_LODGroupQuery = query;
}

// Classifies the prefab and fills in the data its kind needs. The kind stays none until the checks
// have passed, so each early return leaves a prototype that counts as not drawable.
// RefreshPrototypes calls it on freshly made prototypes.
void TreeDatabase::Prototype::Set(PPtr<GameObject> prefabReference, float bend, bool ignoreScale)
{
    kind = kTreeKindNone;
    prefab = prefabReference;
    GameObject* go = prefabReference;
    if (go == nullptr)
        return;
    MeshFilter* filter = go->QueryComponent<MeshFilter>();
    Renderer* renderer = go->QueryComponent<Renderer>();
    const LODGroup* group = s_LODGroupQuery != nullptr ? s_LODGroupQuery(*go) : nullptr;

    // A LOD group takes precedence: the prefab's own mesh filter and renderer are then not looked
    // at.
    if (group != nullptr)
    {
        BaseRenderer* billboard = nullptr;
        for (size_t level = 0; level < group->levels.size(); level++)
            for (BaseRenderer* entry : group->levels[level].renderers)
            {
                // A null entry becomes the unknown type and is refused below, which is why the
                // bounds loop can dereference the entries unchecked.
                const RendererType type = entry != nullptr ? entry->GetRendererType() : kRendererUnknown;
                if (type == kRendererMesh)
                {
                    if (!CheckMaterialsNotNull(*entry, *go))
                        return;
                }
                else if (type == kRendererBillboard)
                {
                    billboard = entry;
                    // With three levels a billboard is accepted at level 2, since 2 + 1 equals 3,
                    // and refused at level 0 or 1.
                    if (level + 1 != group->levels.size())
                    {
                        WarnTree("The tree %s couldn't be instanced because billboard can only appear as the last LOD.",
                                 *go);
                        return;
                    }
                }
                else
                {
                    WarnTree("The tree %s couldn't be instanced because one of its LODs contains renderer of type "
                             "other than MeshRenderer and BillboardRenderer.",
                             *go);
                    return;
                }
            }
        // In the prefab's unscaled, unrotated frame, so the prefab scale below applies once.
        const float inf = std::numeric_limits<float>::infinity();
        // Starts as an inside-out box so that the first renderer sets both corners. If the group
        // holds no renderers the corners stay infinite, and the test after the loop refuses the
        // prefab.
        Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
        const Transform* root = go->QueryComponent<Transform>();
        const Matrix4x4f toLocal = root != nullptr ? root->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
        for (const LOD& lod : group->levels)
            for (BaseRenderer* entry : lod.renderers)
            {
                AABB local;
                TransformAABBSlow(RendererWorldBounds(*entry), toLocal, local);
                lo = Min(lo, local.GetMin());
                hi = Max(hi, local.GetMax());
            }
        if ((lo.x == inf && lo.y == inf && lo.z == inf) || (hi.x == -inf && hi.y == -inf && hi.z == -inf))
        {
            WarnTree("The tree %s couldn't be instanced because bounds could not be determined.", *go);
            return;
        }
        boundsCenter = (lo + hi) * 0.5f;
        boundsExtents = (hi - lo) * 0.5f;
        kind = kTreeKindLODGroup;
        lodGroup = group;
        billboardRenderer = billboard;
    }
    else
    {
        Mesh* sharedMesh = filter != nullptr ? static_cast<Mesh*>(filter->GetSharedMesh()) : nullptr;
        if (sharedMesh == nullptr || renderer == nullptr)
        {
            WarnTree("The tree %s couldn't be instanced because the prefab contains no valid mesh renderer.", *go);
            return;
        }
        if (!CheckMaterialsNotNull(*renderer, *go))
            return;
        kind = kTreeKindMesh;
        mesh = PPtr<Mesh>(sharedMesh);
        const size_t count = size_t(renderer->GetMaterialCount());
        // The four arrays run parallel to the renderer's materials and must have their size before
        // SetMaterial, which ignores an index outside them.
        imposterMaterials.resize(count, nullptr);
        materials.resize(count, nullptr);
        materialColors.resize(count, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        halfOverCutoff.resize(count, 1.0f);
        // A missing billboard shader only warns: the tree keeps its mesh kind and its material
        // copies.
        for (size_t i = 0; i < count; i++)
            if (!SetMaterial(int(i), *static_cast<Material*>(renderer->GetMaterial(int(i)))))
                WarnTree("The tree %s must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will "
                         "not work correctly.",
                         *go);
        const AABB& bounds = sharedMesh->GetBounds();
        const Vector3f c = bounds.m_Center, e = bounds.m_Extent;
        boundsCenter = c;
        boundsExtents = e;
        // The visible height is the top of the bounds above the pivot, the height is the full
        // extent. With centre y 4 and extent 5 they are 9 and 10, so one unit lies below the
        // pivot.
        treeVisibleHeight = c.y + e.y;
        treeHeight = e.y + e.y;
        // Takes the bounds side farthest from the vertical axis through the pivot, times 1.9. With
        // x centre 0.5 and extent 2, and z centre 0 and extent 2, the farthest side is at 2.5 and
        // the width is 4.75.
        treeWidth = 1.9f * std::max(std::max(std::fabs(c.x - e.x), std::fabs(c.x + e.x)),
                                    std::max(std::fabs(c.z - e.z), std::fabs(c.z + e.z)));
        // A mesh of zero height makes this infinite or NaN; the imposter atlas caps the one and
        // replaces the other when it lays out its slots.
        treeAspectRatio = treeWidth / treeHeight;
        bendFactor = bend;
    }

    const Transform* transform = go->QueryComponent<Transform>();
    // The scale is applied to the bounds here and to the instances in the matrix functions. The
    // tree height and width above stay in mesh units, matching the imposter picture, which is
    // drawn unscaled.
    scale = ignoreScale || transform == nullptr ? Vector3f(1.0f, 1.0f, 1.0f) : transform->GetWorldScaleLossy();
    boundsCenter = ScaleComponentwise(boundsCenter, scale);
    boundsExtents = ScaleComponentwise(boundsExtents, scale);
}

// Makes two private copies of the material, one for the mesh and one for the billboard picture,
// leaving the source untouched. An index out of range is ignored and reported as success, so it
// causes no shader warning.
bool TreeDatabase::Prototype::SetMaterial(int index, Material& material)
{
    if (index < 0 || size_t(index) >= materials.size())
        return true;
    static Tintwork::FastPropertyName color, cutoff, halfOverCutoffName, bendTree;
    Property("_Color", color);
    Property("_Cutoff", cutoff);
    Property("_HalfOverCutoff", halfOverCutoffName);
    Property("_TerrainEngineBendTree", bendTree);

    materialColors[index] = material.HasProperty(color) ? material.GetColor(color) : ColorRGBAf(1, 1, 1, 1);
    // A cutoff of 0.25 gives 2 and one of 0.5 gives 1, the same value as for a material without a
    // cutoff.
    halfOverCutoff[index] = material.HasProperty(cutoff) ? 0.5f / material.GetFloat(cutoff) : 1.0f;

    // The old copy is destroyed before its slot is overwritten, as the slot holds the pointer that
    // cleanup relies on.
    DestroyOwned(materials[index]);
    materials[index] = Material::CreateMaterial(material, Object::kHideAndDontSave);
    DestroyOwned(imposterMaterials[index]);
    Material* imposter = Material::CreateMaterial(material, Object::kHideAndDontSave);
    imposterMaterials[index] = imposter;
    Shader* shader = imposter != nullptr ? imposter->GetShader() : nullptr;
    Shader* billboard = shader != nullptr ? shader->GetDependency("BillboardShader") : nullptr;
    // On failure the imposter copy stays in its slot with the source's shader, and cleanup still
    // releases it.
    if (billboard == nullptr)
        return false;
    imposter->SetShader(billboard);
    imposter->SetColor(color, materialColors[index]);
    imposter->SetFloat(halfOverCutoffName, halfOverCutoff[index]);
    // The identity matrix leaves the tree unbent in its picture.
    imposter->SetMatrix(bendTree, Matrix4x4f::identity);
    return true;
}

// Empties the slots but keeps the arrays' lengths, so a second call finds nulls and does nothing.
void TreeDatabase::Prototype::MainThreadCleanup()
{
    for (Material*& material : imposterMaterials)
        DestroyOwned(material);
    for (Material*& material : materials)
        DestroyOwned(material);
}

// Width scales x and z alike, height scales y, both on top of the prefab's scale: prefab scale 2
// with width scale 1.5 gives 3. Only LOD-group trees are turned by the instance's rotation; mesh
// trees stay unrotated.
void TreeDatabase::Prototype::GetTreeInstanceMatrix(Matrix4x4f& out, const Vector3f& world,
                                                    const TreeInstance& instance) const
{
    const Vector3f s(scale.x * instance.widthScale, scale.y * instance.heightScale, scale.z * instance.widthScale);
    // A quaternion takes half the angle. A rotation of pi radians gives (0, 1, 0, 0), half a turn
    // about the y axis.
    const float half = instance.rotation * 0.5f;
    const Quaternionf rotation =
        kind == kTreeKindLODGroup ? Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)) : Quaternionf::identity();
    out.SetTRS(world, rotation, s);
}

void TreeDatabase::Prototype::GetTreeInstanceMatrixNoRotation(Matrix4x4f& out, const Vector3f& world,
                                                              const TreeInstance& instance) const
{
    const Vector3f s(scale.x * instance.widthScale, scale.y * instance.heightScale, scale.z * instance.widthScale);
    out.SetTRS(world, Quaternionf::identity(), s);
}

TreeDatabase::TreeDatabase(TerrainData* owner) : m_Owner(owner) {}

// Needed because destroying the prototypes does not release their materials.
TreeDatabase::~TreeDatabase()
{
    MainThreadCleanup();
}

void TreeDatabase::MainThreadCleanup()
{
    for (Prototype& prototype : m_Prototypes)
        prototype.MainThreadCleanup();
}

void TreeDatabase::RefreshPrototypes()
{
    // Has to come before the clear, as the prototypes' destructor leaves the material copies
    // alive. Pointers to old prototypes or their materials are dead after this.
    MainThreadCleanup();
    m_Prototypes.clear();
    m_Prototypes.resize(m_TreePrototypes.size());
    const int owner = m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
    for (size_t j = 0; j < m_TreePrototypes.size(); j++)
    {
        const TreePrototype& source = m_TreePrototypes[j];
        // A missing prefab keeps its slot with kind none, so the indices stored in the instances
        // still match.
        if (static_cast<GameObject*>(source.prefab) != nullptr)
            m_Prototypes[j].Set(source.prefab, source.bendFactor, m_IgnorePrefabScale);
        else
            ErrorStringObject("A tree couldn't be loaded because the prefab is missing.", owner);
    }
    // Sent last, so that terrains reacting to the flush find the finished prototypes.
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(TerrainData::kFlushAll);
}

// Clamps positions to the 0 to 1 range and removes instances without a matching prototype, in one
// pass and without changing the order. With two prototypes, instance indices 0, 5, 1, -1 leave 0
// and 1.
void TreeDatabase::ValidateTrees()
{
    // A set, so an index shared by many removed trees is reported once.
    std::set<int> removed;
    const int64_t prototypes = int64_t(m_TreePrototypes.size());
    size_t kept = 0;
    for (TreeInstance& instance : m_TreeInstances)
    {
        instance.position.x = std::clamp(instance.position.x, 0.0f, 1.0f);
        instance.position.y = std::clamp(instance.position.y, 0.0f, 1.0f);
        instance.position.z = std::clamp(instance.position.z, 0.0f, 1.0f);
        if (instance.index < 0 || instance.index >= prototypes)
        {
            removed.insert(instance.index);
            continue;
        }
        // Survivors are packed towards the front. The write position cannot pass the one being
        // read, so no unread instance is overwritten.
        m_TreeInstances[kept++] = instance;
    }
    m_TreeInstances.resize(kept);
    const int owner = m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
    char message[96];
    // Trees with a negative index are removed without a message.
    for (int index : removed)
        if (index >= 0)
        {
            std::snprintf(message, sizeof(message), "Tree removed: invalid prototype %d", index);
            ErrorStringObject(message, owner);
        }
}

INSTANTIATE_TEMPLATE_TRANSFER(TreeInstance)
INSTANTIATE_TEMPLATE_TRANSFER(TreePrototype)
INSTANTIATE_TEMPLATE_TRANSFER(TreeDatabase)
