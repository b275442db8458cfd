/*
 * Ties a renderer component to the scene's node list, the transform update manager, serialization
 * and animation curves. UpdateRenderer compares the enabled, renderable and active state with the
 * scene handle and calls AddToScene or RemoveFromScene on a mismatch; loading, SetEnabled and
 * SetIsRenderable go through it. While the handle is not -1, the renderer owns a scene node that
 * mirrors its layer, shadow mode and message interest, so changes to those must be copied across.
 * InitializeClass installs the curve bindings and the hooks through which other modules reach
 * renderers, and CleanupClass takes them out again.
 */
#include "Runtime/Graphics/Renderer/Renderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/ReflectionProbeSampling.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Geometry/LocalAABB.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Interfaces/LegacyRendererAccess.h"
#include "Runtime/Interfaces/RendererVisibility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace renderer_detail
{
// The unchecked downcast relies on InitializeClass registering this callback for the Renderer
// type.
void OnLayerChanged(Object* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->LayerChanged();
}

// The handle comes from the renderer's own transform, not from the static batch root that
// GetTransform can return. Adding, removing and dirtying in the update manager all use it, so they
// refer to the same entry. Without a transform it is the null access.
TransformAccess AccessOf(const Renderer& renderer)
{
    Transform* transform = renderer.QueryComponent<Transform>();
    return transform != nullptr ? transform->GetTransformAccess() : TransformAccess::Null();
}

// The stored byte keeps only the field's own bits.
template <class TransferFunction>
void TransferFlagField(TransferFunction& transfer, BaseRenderer& renderer, const char* name, uint32_t shift,
                       uint32_t mask, uint32_t metaFlags)
{
    // With shift 8 and mask 1, flags of 0x100 give 1; with a mask of 3 the byte ranges from 0 to
    // 3.
    uint8_t value = uint8_t((renderer.GetRendererData().GetFlags() >> shift) & mask);
    transfer.Transfer(value, name, metaFlags);
    // Writing passes leave the renderer's flags untouched; a reading pass stores whatever the
    // transfer put into value, which stays at the current setting if the transfer did not change
    // it.
    if (transfer.IsReading())
        renderer.SetFlagField(shift, mask, value);
}
// Serialized shape of the two batch numbers, which the renderer itself keeps as separate fields of
// its shared data. Renderer::Transfer copies them in and out.
struct StaticBatchInfo
{
    DECLARE_SERIALIZE(StaticBatchInfo)
    uint16_t firstSubMesh = 0;
    uint16_t subMeshCount = 0;
};

template <class TransferFunction> void StaticBatchInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstSubMesh, "firstSubMesh");
    transfer.Transfer(subMeshCount, "subMeshCount");
}

// A game object's first renderer, brought up to date, for fitting bounds (a box collider's reset).
bool QueryRendererTransformInfo(GameObject& gameObject, RendererTransformInfo& outInfo, Matrix4x4f& outWorldToLocal)
{
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    Transform* transform = gameObject.QueryTransform();
    if (renderer == nullptr || transform == nullptr)
        return false;
    // This refreshes the transform info before it is read, so the matrix and bounds are current
    // even if no scene update has run since the last change.
    const TransformInfo& info = renderer->GetTransformInfoAndUpdateSlow();
    outInfo.worldMatrix = info.worldMatrix;
    outInfo.localAABB = info.localAABB;
    outWorldToLocal = transform->GetWorldToLocalMatrix();
    return true;
}
} // namespace renderer_detail

using namespace renderer_detail;

// The handle starts at -1, meaning no scene node, while both gates start open. The renderer
// therefore enters the scene at the first UpdateRenderer that finds an active game object.
Renderer::Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), BaseRenderer(type), m_Materials(label), m_SceneHandle(-1), m_Enabled(1), m_Renderable(1),
      m_SortingLayerID(0), m_SortingOrder(0), m_SortingLayer(0)
{
    // A component's probe usages: reflection probes and blended light probes on.
    SetFlagField(kReflectionProbeUsageShift, 3, 1);
    SetFlagField(kLightProbeUsageShift, 3, 1);
}

Renderer::Renderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererUnknown, label, mode) {}

Renderer::~Renderer()
{
    // Gives up this renderer's reference to the property sheet; render nodes that still hold the
    // sheet keep it alive through their own references.
    ClearCustomProperties();
}

namespace renderer_binding_detail
{
// Created in InitializeClass and deleted in CleanupClass, like the two other binding pointers
// below.
GenericPropertyBinding* s_PropertyBinding = nullptr;

float GetReceiveShadows(Object& target)
{
    return (static_cast<Renderer&>(target).GetRendererData().GetFlags() & kReceiveShadowsBit) != 0 ? 1.0f : 0.0f;
}

// A float curve drives a single flag here, with a small dead zone around zero: 0.0005 switches
// shadows off, while 0.5 and -1 both switch them on. The other flag bits are carried over
// unchanged.
void SetReceiveShadows(Object& target, float value)
{
    SharedRendererData& data = static_cast<Renderer&>(target).GetRendererData();
    const bool on = value < -0.001f || value > 0.001f;
    data.SetFlags(on ? data.GetFlags() | kReceiveShadowsBit : data.GetFlags() & ~uint32_t(kReceiveShadowsBit));
}

// Object-reference curves on material slots; float access reads 0 and ignores writes.
class RendererMaterialSlotBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& bind, int instanceID) const override
    {
        static_cast<Renderer*>(bind.targetObject)
            ->StoreMaterialSlot(GetBoundCurveCustomIndex(bind), PPtr<Material>(instanceID));
    }
    int GetPPtrValue(const BoundCurve& bind) const override
    {
        // The slot was fixed when the curve was bound and the material array may have shrunk
        // since, so the range is checked on each read. A slot outside it reads as instance ID 0.
        const Renderer& renderer = *static_cast<const Renderer*>(bind.targetObject);
        const int slot = GetBoundCurveCustomIndex(bind);
        return slot >= 0 && slot < renderer.GetMaterialCount() ? renderer.GetMaterials()[size_t(slot)].GetInstanceID()
                                                               : 0;
    }
    bool GenerateBinding(const core::string& attribute, bool isObjectReference,
                         GenericBinding& outBinding) const override
    {
        static const char kPrefix[] = "m_Materials.Array.data[";
        const size_t prefixLength = sizeof(kPrefix) - 1;
        // Declines float curves and paths that are not material slots, so that these are left
        // unbound by this class.
        if (!isObjectReference || attribute.find(']') == core::string::npos ||
            std::strncmp(attribute.c_str(), kPrefix, prefixLength) != 0)
            return false;
        // The number parse stops at the closing bracket, so "m_Materials.Array.data[2]" gives slot
        // 2. The slot is not compared with the material count here, as no renderer is at hand.
        const int slot = std::atoi(attribute.c_str() + prefixLength);
        if (slot == -1)
            return false;
        outBinding.attribute = uint32_t(slot);
        return true;
    }
    const Orrery::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const override
    {
        outBound.targetObject = &target;
        // For slot curves the custom index is the plain slot number; the property binding below
        // packs several fields into the same place.
        SetBoundCurveCustomIndex(outBound, int32_t(binding.attribute));
        return TypeOf<Material>();
    }
    core::string SerializedPropertyPathToCurveAttribute(Object&, const char* propertyPath) const override
    {
        return propertyPath;
    }
    core::string CurveAttributeToSerializedPath(const BoundCurve& bind) const override
    {
        return Format("m_Materials.Array.data[%d]", int(GetBoundCurveCustomIndex(bind)));
    }
};
IAnimationBinding* s_MaterialSlotBinding = nullptr;

// Float curves on material properties. The binding word: the property's 28-bit name hash
// (in the bound curve, its id), the component in bits 28-29, the kind in bits 30-31.
class RendererMaterialPropertyBinding : public IAnimationBinding
{
public:
    // The kind is stored in the top two bits of the binding word, so a new value must fit in 0 to
    // 3. GenerateBinding writes it and KindOf reads it back.
    enum Kind : uint32_t
    {
        kVector = 0,
        kColor = 1,
        kFloat = 2
    };
    static Tintwork::FastPropertyName NameOf(const BoundCurve& bind)
    {
        return Tintwork::FastPropertyName(int32_t(uint32_t(GetBoundCurveCustomIndex(bind)) & 0x0FFFFFFFu));
    }
    // Gives 0 to 3 for x to w or r to a. Plain float curves carry 0 here, which SetFloatValue
    // relies on when it tests for blue.
    static int ComponentOf(const BoundCurve& bind)
    {
        return int((uint32_t(GetBoundCurveCustomIndex(bind)) >> 28) & 3u);
    }
    // The conversion to unsigned comes before the shift, so the top bit is not smeared across the
    // result: a word of 0x80000000 gives 2, kFloat.
    static uint32_t KindOf(const BoundCurve& bind) { return uint32_t(GetBoundCurveCustomIndex(bind)) >> 30; }

    // Reads in the order in which values override each other: the renderer's own property sheet
    // first, then the first material that has the property. If neither knows it, the curve reads
    // 0.
    float GetFloatValue(const BoundCurve& bind) const override
    {
        const Renderer& renderer = *static_cast<const Renderer*>(bind.targetObject);
        const Tintwork::FastPropertyName name = NameOf(bind);
        const bool isFloat = KindOf(bind) == kFloat;
        const int component = ComponentOf(bind);
        if (const ShaderPropertySheet* sheet = renderer.GetCustomProperties())
        {
            // Vectors and colors share one lookup type in the sheet, so just the float case needs
            // telling apart.
            const int index = sheet->FindPropertyIndex(name, isFloat ? kShaderPropFloat : kShaderPropVector);
            if (index >= 0)
                return isFloat ? sheet->GetFloatValueInsRGBSpace(index)
                               : sheet->GetVectorValueInsRGBSpace(index).GetPtr()[component];
        }
        for (int i = 0; i < renderer.GetMaterialCount(); i++)
        {
            // Empty slots and materials whose shader lacks the property are passed over, so a
            // later slot can still supply the value.
            Material* material = renderer.GetMaterial(i);
            if (material == nullptr || !material->HasProperty(name))
                continue;
            if (isFloat)
                return material->GetFloat(name);
            const ColorRGBAf color = material->GetColor(name);
            const float components[4] = {color.r, color.g, color.b, color.a};
            return components[component];
        }
        return 0.0f;
    }
    // Writes go to the renderer's property sheet and leave the materials alone, so other renderers
    // sharing a material are unaffected. Each call sets one component; a full color takes several
    // curves and several calls.
    void SetFloatValue(const BoundCurve& bind, float value) const override
    {
        Renderer& renderer = *static_cast<Renderer*>(bind.targetObject);
        // May create the sheet or replace a shared one with a copy, so the reference has to be
        // fetched anew for each write and not kept from an earlier call.
        ShaderPropertySheet& sheet = renderer.GetCustomPropertiesRememberToUpdateHash();
        const Tintwork::FastPropertyName name = NameOf(bind);
        switch (KindOf(bind))
        {
        // The zero vector passed along is the starting value for the components that this curve
        // does not set. The color case differs from this one in its flag.
        case kVector:
            sheet.SetVectorIndexed(name, ComponentOf(bind), value, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0);
            break;
        case kColor:
            sheet.SetVectorIndexed(name, ComponentOf(bind), value, Vector4f(0.0f, 0.0f, 0.0f, 0.0f),
                                   ShaderPropertySheet::kSetColor);
            break;
        default:
            sheet.SetFloat(name, value, 0);
            break;
        }
        // Must follow the write, since fetching the sheet for writing leaves its hash describing
        // the old contents.
        sheet.ComputeHash();
        // Curves write r, g, b in order: once blue is in, the realtime GI learns the new emission.
        if (ComponentOf(bind) != 2 || renderer.GetRendererData().realtimeLightmapIndex > 0xFFFD)
            return;
        IEnlighten* gi = GetIEnlighten();
        if (gi == nullptr)
            return;
        Tintwork::FastPropertyName emissionName; // looked up each time: the name table may be rebuilt
        emissionName.Init("_EmissionColor");
        // The bound curve keeps just the low 28 bits of the name's id, so both sides are cut to 28
        // bits before comparing. Other properties leave here without touching the global
        // illumination.
        if ((uint32_t(emissionName.index) & 0x0FFFFFFFu) != uint32_t(name.index))
            return;
        const int index = sheet.FindPropertyIndex(name, kShaderPropVector);
        if (index < 0)
            return;
        // Reads the whole vector back from the sheet, because this call brought in just the blue
        // component while red and green came from earlier ones.
        const Vector4f emission = sheet.GetVectorValueInsRGBSpace(index);
        gi->FastUpdateEmissive(&renderer, ColorRGBAf(emission.x, emission.y, emission.z, emission.w));
    }
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool isObjectReference,
                         GenericBinding& outBinding) const override
    {
        static const char kPrefix[] = "material.";
        const size_t prefixLength = sizeof(kPrefix) - 1;
        // The text after "material." is the property name, optionally followed by a dot and one
        // component letter.
        if (isObjectReference || std::strncmp(attribute.c_str(), kPrefix, prefixLength) != 0)
            return false;
        const char* property = attribute.c_str() + prefixLength;
        const char* dot = std::strchr(property, '.');
        // A name without a component suffix is a float curve with component 0.
        uint32_t kind = kFloat, component = 0;
        if (dot != nullptr)
        {
            // The suffix must be exactly one letter. Ruling out an empty suffix first keeps dot[2]
            // within the string, and also matters below: strchr would match a '\0' against the
            // terminator of the letter list and report component 4.
            if (dot[1] == '\0' || dot[2] != '\0')
                return false;
            static const char kColorLetters[] = "rgba", kVectorLetters[] = "xyzw";
            // The letter decides the kind as well as the component: "rgba" makes a color and
            // "xyzw" a vector. The two lists have no letter in common, so their order of testing
            // does not matter.
            if (const char* c = std::strchr(kColorLetters, dot[1]))
            {
                kind = kColor;
                component = uint32_t(c - kColorLetters);
            }
            else if (const char* v = std::strchr(kVectorLetters, dot[1]))
            {
                kind = kVector;
                component = uint32_t(v - kVectorLetters);
            }
            else
                return false;
        }
        const core::string name(property, dot != nullptr ? size_t(dot - property) : std::strlen(property));
        // For "material._Color.g" the name is "_Color", the component 1 and the kind 1, so the
        // word is the name hash combined with 0x10000000 and 0x40000000, that is 0x50000000 plus
        // the hash.
        outBinding.attribute =
            Tintwork::GenerateFastPropertyName28BitHash(name.c_str()) | (component << 28) | (kind << 30);
        return true;
    }
    const Orrery::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const override
    {
        Tintwork::FastPropertyName name;
        // The name hash in the stored binding is exchanged for the id of the resolved name, so
        // per-frame reads and writes need no hash lookup. Component and kind, the top four bits,
        // are carried over as they are.
        name.InitBy28BitHash(binding.attribute & 0x0FFFFFFFu);
        outBound.targetObject = &target;
        SetBoundCurveCustomIndex(outBound,
                                 int32_t((uint32_t(name.index) & 0x0FFFFFFFu) | (binding.attribute & 0xF0000000u)));
        // A null type reports that the hash matches no known property name; the bound curve has
        // been filled in by then, but must not be used.
        return name.IsValid() ? TypeOf<float>() : nullptr;
    }
    core::string SerializedPropertyPathToCurveAttribute(Object&, const char* propertyPath) const override
    {
        return propertyPath;
    }
    core::string CurveAttributeToSerializedPath(const BoundCurve& bind) const override
    {
        return Format("material.%s", NameOf(bind).GetName());
    }
};
IAnimationBinding* s_MaterialPropertyBinding = nullptr;
} // namespace renderer_binding_detail

IAnimationBinding* CreateRendererMaterialPropertyBinding()
{
    return ORRERY_NEW(renderer_binding_detail::RendererMaterialPropertyBinding, kMemAnimation)();
}

IAnimationBinding* CreateRendererMaterialSlotBinding()
{
    return ORRERY_NEW(renderer_binding_detail::RendererMaterialSlotBinding, kMemAnimation)();
}

GenericPropertyBinding* CreateRendererPropertyBinding()
{
    GenericPropertyBinding* binding = ORRERY_NEW(GenericPropertyBinding, kMemAnimation)();
    binding->Register("m_ReceiveShadows", TypeOf<Renderer>(), &renderer_binding_detail::GetReceiveShadows,
                      &renderer_binding_detail::SetReceiveShadows);
    return binding;
}

namespace renderer_binding_detail
{
// Legacy material curves write the renderer's own copy of the material at the index.
Material* GetAndAssignInstantiatedMaterial(Orrery::Component& component, int index)
{
    Renderer& renderer = static_cast<Renderer&>(component);
    Material* shared = renderer.GetMaterial(index);
    Material* instance = Material::GetInstantiatedMaterial(shared, renderer, false);
    if (instance != nullptr && instance != shared)
        renderer.SetMaterial(PPtr<Material>(instance), index);
    return instance;
}

// Lets the animation code work with renderers through plain function pointers, without depending
// on this class. The table has static lifetime because its address is handed out in
// InitializeClass.
const LegacyRendererAccess kLegacyRendererAccess = {
    [](GameObject& gameObject) -> Orrery::Component* { return gameObject.QueryComponent<Renderer>(); },
    [](Orrery::Component& renderer) { return static_cast<Renderer&>(renderer).GetMaterialCount(); },
    &GetAndAssignInstantiatedMaterial,
};
} // namespace renderer_binding_detail

void Renderer::InitializeClass()
{
    using namespace renderer_binding_detail;
    // The three bindings are created together, so the first pointer stands for all of them and a
    // second call does not register them twice. Without an animation module none are made.
    if (IAnimation* animation = GetIAnimation(); animation != nullptr && s_PropertyBinding == nullptr)
    {
        s_PropertyBinding = CreateRendererPropertyBinding();
        animation->RegisterIAnimationBinding(*TypeOf<Renderer>(), kRendererPropertyBindingKind, s_PropertyBinding);
        s_MaterialSlotBinding = CreateRendererMaterialSlotBinding();
        animation->RegisterIAnimationBinding(*TypeOf<Renderer>(), kRendererMaterialSlotBindingKind,
                                             s_MaterialSlotBinding);
        s_MaterialPropertyBinding = CreateRendererMaterialPropertyBinding();
        animation->RegisterIAnimationBinding(*TypeOf<Renderer>(), kRendererMaterialPropertyBindingKind,
                                             s_MaterialPropertyBinding);
    }
    MessageHandler::Get().RegisterMessageCallback(TypeOf<Renderer>(), kLayerChanged, &OnLayerChanged, nullptr);
    // Scene loads and unloads renumber the lightmap indices of loaded renderers.
    SetLightmappedRendererAccess(TypeOf<Renderer>(),
                                 [](Object& object) -> BaseRenderer* { return static_cast<Renderer*>(&object); });
    SetRendererTransformInfoQuery(&QueryRendererTransformInfo);
    gRendererVisibleInScene = [](const Orrery::Component& component)
    { return component.Is<Renderer>() && static_cast<const Renderer&>(component).IsVisibleInScene(); };
    SetLegacyRendererAccess(&kLegacyRendererAccess);
    // This query and the next receive a BaseRenderer, which need not belong to a component. They
    // look the object up by instance ID and check its type before reading component fields,
    // answering null for anything else.
    SetRendererProxyVolumeOverrideQuery(
        [](const BaseRenderer& renderer) -> GameObject*
        {
            const Object* object = Object::IDToPointer(renderer.GetRendererInstanceID());
            if (object == nullptr || !object->Is<Renderer>())
                return nullptr;
            return static_cast<const Renderer*>(object)->m_LightProbeVolumeOverride;
        });
    SetRendererProbeAnchorQuery(
        [](const BaseRenderer& renderer) -> Transform*
        {
            const Object* object = Object::IDToPointer(renderer.GetRendererInstanceID());
            if (object == nullptr || !object->Is<Renderer>())
                return nullptr;
            // The anchor's type is checked too, so a reference that is unset, or names something
            // other than a transform, counts as no anchor.
            Object* anchor = Object::IDToPointer(static_cast<const Renderer*>(object)->m_ProbeAnchor.GetInstanceID());
            return anchor != nullptr && anchor->Is<Transform>() ? static_cast<Transform*>(anchor) : nullptr;
        });
}

void Renderer::CleanupClass()
{
    if (renderer_binding_detail::s_PropertyBinding != nullptr)
        ORRERY_DELETE(renderer_binding_detail::s_PropertyBinding, kMemAnimation);
    if (renderer_binding_detail::s_MaterialSlotBinding != nullptr)
        ORRERY_DELETE(renderer_binding_detail::s_MaterialSlotBinding, kMemAnimation);
    if (renderer_binding_detail::s_MaterialPropertyBinding != nullptr)
        ORRERY_DELETE(renderer_binding_detail::s_MaterialPropertyBinding, kMemAnimation);
    // The hooks hold pointers to functions and tables in this module, so they are cleared along
    // with the bindings.
    SetLightmappedRendererAccess(nullptr, nullptr);
    SetRendererTransformInfoQuery(nullptr);
    gRendererVisibleInScene = nullptr;
    SetLegacyRendererAccess(nullptr);
    SetRendererProxyVolumeOverrideQuery(nullptr);
    SetRendererProbeAnchorQuery(nullptr);
}

// The order of the calls is the layout of the serialized data, so fields cannot be moved freely.
// The sorting key and the scene node are not touched here; AwakeFromLoad rebuilds them from the
// loaded fields.
template <class TransferFunction> void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 0x1);
    // Remapping deals with object references alone, so flags and numbers are skipped. A new
    // reference field has to be added to both branches, or its ID will not be remapped.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_Materials, "m_Materials");
        transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot");
        transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
        transfer.Transfer(m_LightProbeVolumeOverride, "m_LightProbeVolumeOverride");
    }
    else
    {
        TransferFlagField(transfer, *this, "m_CastShadows", kShadowCastingShift, 3, 0);
        TransferFlagField(transfer, *this, "m_ReceiveShadows", 8, 1, 0x100);
        TransferFlagField(transfer, *this, "m_DynamicOccludee", 18, 1, 0x100);
        TransferFlagField(transfer, *this, "m_MotionVectors", kMotionVectorShift, 3, 0);
        TransferFlagField(transfer, *this, "m_LightProbeUsage", kLightProbeUsageShift, 3, 0);
        TransferFlagField(transfer, *this, "m_ReflectionProbeUsage", kReflectionProbeUsageShift, 3, 0);
        // The single-byte fields above leave the position unaligned; padding comes before the
        // wider lightmap fields.
        transfer.Align();
        transfer.Transfer(m_RendererData.lightmapIndex, "m_LightmapIndex", 0x800001);
        transfer.Transfer(m_RendererData.realtimeLightmapIndex, "m_LightmapIndexDynamic", 0x800001);
        transfer.Transfer(m_RendererData.lightmapST, "m_LightmapTilingOffset", 0x800001);
        transfer.Transfer(m_RendererData.realtimeLightmapST, "m_LightmapTilingOffsetDynamic", 0x800001);
        transfer.Transfer(m_Materials, "m_Materials");
        transfer.Align();
        StaticBatchInfo batch{m_RendererData.staticBatchFirstSubMesh, m_RendererData.staticBatchSubMeshCount};
        transfer.Transfer(batch, "m_StaticBatchInfo", 0x1);
        // Copying back is unconditional: when writing, the values are the ones just read out, so
        // the assignment changes nothing.
        m_RendererData.staticBatchFirstSubMesh = batch.firstSubMesh;
        m_RendererData.staticBatchSubMeshCount = batch.subMeshCount;
        transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", 0x1);
        transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
        transfer.Transfer(m_LightProbeVolumeOverride, "m_LightProbeVolumeOverride");
        transfer.Align();
        transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 0x800001);
        transfer.Transfer(m_SortingLayer, "m_SortingLayer", 0x1);
        transfer.Transfer(m_SortingOrder, "m_SortingOrder", 0x1);
        transfer.Align();
    }
}

void Renderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SetupNewRendererForScene();
}

// Loaded data may claim more batched submeshes than there are materials. The count is cut to the
// material count, the same rule that SetMaterialCount keeps at run time.
void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    m_RendererData.staticBatchSubMeshCount =
        uint16_t(std::min<int>(m_RendererData.staticBatchSubMeshCount, int(m_Materials.size())));
}

void Renderer::SmartReset()
{
    SetMaterialCount(1);
}

// Pending nodes are cleared even after RemoveFromScene, so that no queued node refers to this
// object once it is destroyed.
void Renderer::MainThreadCleanup()
{
    if (m_SceneHandle != -1)
        RemoveFromScene();
    GetRendererScene().RemoveRendererFromPendingNodes(*this);
    Super::MainThreadCleanup();
}

void Renderer::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    if (m_SceneHandle != -1)
        RemoveFromScene();
    else
        GetRendererScene().RemoveRendererFromPendingNodes(*this);
}

// The node caches whether the game object handles the will-render message. AddToScene fills it in
// on entry, and this keeps it right when handlers come or go while the renderer is in the scene.
void Renderer::SupportedMessagesDidChange(uint32_t newMask)
{
    Super::SupportedMessagesDidChange(newMask);
    if (m_SceneHandle != -1 && GetGameObjectPtr() != nullptr)
        GetRendererScene()
            .GetNode(m_SceneHandle)
            .SetBit(kSceneNodeWillRenderBit, GetGameObject().WillHandleMessage(kOnWillRenderObject));
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled ? 1 : 0;
    UpdateRenderer();
}

// A second gate beside SetEnabled: both must be open for the renderer to be in the scene, and
// closing one does not alter the other.
void Renderer::SetIsRenderable(bool renderable)
{
    m_Renderable = renderable ? 1 : 0;
    UpdateRenderer();
}

// The base state is updated before the event and the message go out, so handlers that query the
// renderer see it as visible.
void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    InvokeEvent(kBecameVisibleEvent);
    if (GetGameObjectPtr() != nullptr)
    {
        MessageData data;
        SendMessageAny(kBecameVisible, data);
    }
}

void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    InvokeEvent(kBecameInvisibleEvent);
    if (GetGameObjectPtr() != nullptr)
    {
        MessageData data;
        SendMessageAny(kBecameInvisible, data);
    }
}

void Renderer::SendWillRenderObject()
{
    if (GetGameObjectPtr() != nullptr)
    {
        MessageData data;
        SendMessageAny(kOnWillRenderObject, data);
    }
}

uint32_t Renderer::GetLayer() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().GetLayer() : 0;
}

// An index outside the array yields an empty reference, not an error, so callers can probe slots
// and test for null.
PPtr<Material> Renderer::GetMaterial(int index) const
{
    return index >= 0 && index < int(m_Materials.size()) ? m_Materials[index] : PPtr<Material>();
}

// Maps a material slot to a submesh. In a static batch starting at submesh 4 with 2 submeshes,
// slots 0 and 1 give 4 and 5, and slot 2 is held at 5, so extra materials redraw the last submesh.
// Outside a batch the slot is simply added to the first submesh.
int Renderer::GetSubsetIndex(int index) const
{
    const int count = m_RendererData.staticBatchSubMeshCount;
    if (count > 0)
        return m_RendererData.staticBatchFirstSubMesh + std::min(index, count - 1);
    return m_RendererData.staticBatchFirstSubMesh + index;
}

// Negative counts are treated as zero. Shrinking also lowers the batch's submesh count, so that it
// does not exceed the number of materials: 3 batched submeshes become 2 when the count drops to 2.
void Renderer::SetMaterialCount(int count)
{
    count = std::max(count, 0);
    if (count == int(m_Materials.size()))
        return;
    m_Materials.resize_initialized(size_t(count));
    m_RendererData.staticBatchSubMeshCount = uint16_t(std::min<int>(m_RendererData.staticBatchSubMeshCount, count));
    BoundsChanged();
}

void Renderer::SetMaterial(PPtr<Material> material, int index)
{
    // A slot past the array would be written out of bounds.
    if (index < 0 || index >= int(m_Materials.size()))
    {
        ErrorStringObject(
            Format("Material index %d is out of range (%d materials)", index, int(m_Materials.size())).c_str(),
            GetInstanceID());
        return;
    }
    m_Materials[index] = material;
}

void Renderer::ResetStaticBatchInfo()
{
    m_RendererData.staticBatchFirstSubMesh = 0;
    m_RendererData.staticBatchSubMeshCount = 0;
    BoundsChanged();
}

// The batch range affects which transform GetTransform returns, so the update manager is told to
// recompute the bounds.
void Renderer::SetStaticBatchInfo(int firstSubMesh, int subMeshCount)
{
    m_RendererData.staticBatchFirstSubMesh = uint16_t(firstSubMesh);
    m_RendererData.staticBatchSubMeshCount = uint16_t(subMeshCount);
    BoundsChanged();
}

// The order is kept in 16 bits, so callers should stay within -32768 to 32767. The sorting key is
// derived from it and has to be rebuilt after each change.
void Renderer::SetSortingOrder(int order)
{
    m_SortingOrder = int16_t(order);
    SetupSortingOverride();
}

void Renderer::SetSortingLayerValue(int value)
{
    m_SortingLayer = int16_t(value);
    SetupSortingOverride();
}

uint32_t Renderer::GetSortingLayerID() const
{
    TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerUniqueIDFromValue(m_SortingLayer) : 0;
}

// Packs layer and order into one unsigned key that compares by layer first, then by order. Adding
// 0x8000 moves the signed range to 0 to 0xFFFF, so negative values sort below positive ones: layer
// 0 and order 0 give 0x80008000, order -1 gives 0x80007FFF, and layer -1 stays below 0x80000000
// whatever its order.
void Renderer::SetupSortingOverride()
{
    m_RendererData.sortingKey = (uint32_t(int32_t(m_SortingLayer) + 0x8000) << 16) + uint32_t(m_SortingOrder + 0x8000);
}

// A renderer in a static batch uses the batch root's transform in place of its own. If the root
// reference is unset, the code falls through to the game object, which must then exist and have a
// transform.
Transform& Renderer::GetTransform() const
{
    if (m_RendererData.staticBatchSubMeshCount != 0)
        if (Transform* root = m_StaticBatchRoot)
            return *root;
    // Without a root the renderer's own transform stands in (no shared identity transform exists).
    return GetGameObject().GetComponent<Transform>();
}

// Updates this one renderer at once, outside the regular batched update, and works without a scene
// node too, in which case the handle passed is -1. The returned reference points into the renderer
// and changes with later updates.
const TransformInfo& Renderer::GetTransformInfoAndUpdateSlow()
{
    GetRendererUpdateManager().UpdateSingleRenderer(*this, AccessOf(*this), m_SceneHandle, GetRendererScene());
    return m_RendererData.transformInfo;
}

void Renderer::GetWorldAABB(AABB& out)
{
    out = GetTransformInfoAndUpdateSlow().worldAABB;
}

void Renderer::GetLocalAABB(AABB& out)
{
    out = GetTransformInfoAndUpdateSlow().localAABB;
}

// Acts just when the wanted state and the handle disagree, so it can be called repeatedly without
// adding or removing twice.
void Renderer::UpdateRenderer()
{
    const bool should =
        m_Enabled != 0 && m_Renderable != 0 && GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    if (should && m_SceneHandle == -1)
        AddToScene();
    else if (!should && m_SceneHandle != -1)
        RemoveFromScene();
}

// A renderer that was already in the scene does not pass through AddToScene again, so its node is
// refreshed here with the shadow mode and occludee flag that loading may have changed.
void Renderer::SetupNewRendererForScene()
{
    UpdateRenderer();
    SetupSortingOverride();
    if (m_SceneHandle != -1)
    {
        SceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
        // Clears the two-bit field before setting it; otherwise bits of the former mode would
        // remain mixed into the new one.
        node.packed = (node.packed & ~(3u << kSceneNodeShadowCastingShift)) |
                      (GetShadowCastingMode() << kSceneNodeShadowCastingShift);
        node.dynamicOccludee = (m_RendererData.GetFlags() & kDynamicOccludeeBit) != 0 ? 1 : 0;
    }
}

void Renderer::AddToScene()
{
    RendererScene& scene = GetRendererScene();
    m_SceneHandle = scene.AddRenderer(*this, GetLayer());
    // The scene gave no node. The handle stays at -1, so a later UpdateRenderer tries again.
    if (m_SceneHandle == -1)
        return;
    SceneNode& node = scene.GetNode(m_SceneHandle);
    node.SetBit(kSceneNodeWillRenderBit, GetGameObject().WillHandleMessage(kOnWillRenderObject));
    node.packed = (node.packed & ~(3u << kSceneNodeShadowCastingShift)) |
                  (GetShadowCastingMode() << kSceneNodeShadowCastingShift);
    node.dynamicOccludee = (m_RendererData.GetFlags() & kDynamicOccludeeBit) != 0 ? 1 : 0;
    // Discards the frame stamp left from an earlier stay in the scene.
    m_TransformUpdateFrame = -1;
    GetRendererUpdateManager().AddRenderer(GetRendererType(), AccessOf(*this));
    RendererAddedToScene();
}

// Expects a valid handle, which the callers check. The handle is still needed to free the node, so
// it is reset after that.
void Renderer::RemoveFromScene()
{
    GetRendererUpdateManager().RemoveRenderer(GetRendererType(), AccessOf(*this));
    GetRendererScene().RemoveRenderer(m_SceneHandle);
    // Reset before the invisible events go out: a handler that disables the renderer then reaches
    // UpdateRenderer with -1 and does not remove the node a second time.
    m_SceneHandle = -1;
    if (IsVisibleFlagSet())
        RendererBecameInvisible();
    RendererRemovedFromScene();
}

void Renderer::LayerChanged()
{
    if (m_SceneHandle != -1)
        GetRendererScene().GetNode(m_SceneHandle).layer = GetLayer();
}

// Outside the scene the renderer is not registered with the update manager, so there is nothing to
// mark dirty.
void Renderer::BoundsChanged()
{
    if (m_SceneHandle != -1)
        GetRendererUpdateManager().DirtyDispatchUpdate(GetRendererType(), AccessOf(*this));
}

// Copy on write: a sheet with a single reference is changed in place, while a shared one is
// replaced by a copy so that nodes already queued keep the values they were given. The caller must
// call ComputeHash on the result after changing it.
ShaderPropertySheet& Renderer::GetCustomPropertiesRememberToUpdateHash()
{
    ShaderPropertySheet*& sheet = m_RendererData.customProperties;
    if (sheet == nullptr)
        sheet = new ShaderPropertySheet();
    else if (sheet->GetRefCount() > 1)
    {
        // Render nodes still hold this one: write a copy of it.
        ShaderPropertySheet* copy = new ShaderPropertySheet(*sheet);
        // Released after copying, since the copy reads from it; the other holders keep it alive.
        sheet->Release();
        sheet = copy;
    }
    return *sheet;
}

// The pointer is set to null after the release, so calling this twice does not release twice, and
// the next write starts with an empty sheet.
void Renderer::ClearCustomProperties()
{
    if (m_RendererData.customProperties != nullptr)
        m_RendererData.customProperties->Release();
    m_RendererData.customProperties = nullptr;
}

IMPLEMENT_REGISTER_CLASS(Renderer)
IMPLEMENT_OBJECT_SERIALIZE(Renderer)
