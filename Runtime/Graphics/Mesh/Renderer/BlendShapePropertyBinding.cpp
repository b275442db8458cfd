/*
 * Lets animation curves read and write the blend shape weights of a skinned renderer.
 * GenerateBinding turns an attribute into a hash of the shape's name, BindValue looks that hash up
 * in the target's mesh and stores the channel index in the bound curve, and the float accessors
 * then use the index without another search. Two further methods translate between curve
 * attributes, which name a shape, and serialized paths, which number it. One handler object is
 * registered with the animation module at initialization and withdrawn at cleanup.
 */
#include "Runtime/Graphics/Mesh/Renderer/BlendShapePropertyBinding.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Skinning/BlendShapes.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/Utilities/Word.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace blend_shape_binding_detail
{
// Owned here; null means no handler is registered.
BlendshapePropertyBinding* gBinding = nullptr;

SkinnedMeshRenderer* AsRenderer(Object* target)
{
    // Gives null for a null target as well as for an object of another type.
    return dynamic_cast<SkinnedMeshRenderer*>(target);
}

// A bound curve is data handed in from outside: only a skinned renderer is written.
SkinnedMeshRenderer* Target(const BoundCurve& bind)
{
    return AsRenderer(bind.targetObject);
}
} // namespace blend_shape_binding_detail

using namespace blend_shape_binding_detail;

float BlendshapePropertyBinding::GetFloatValue(const BoundCurve& bind) const
{
    SkinnedMeshRenderer* renderer = Target(bind);
    // Reads 0 when the target is no skinned renderer. The index is the one found at binding time
    // and is not looked up again if the mesh changes.
    return renderer != nullptr ? renderer->GetBlendShapeWeight(GetBoundCurveCustomIndex(bind)) : 0.0f;
}

void BlendshapePropertyBinding::SetFloatValue(const BoundCurve& bind, float value) const
{
    if (SkinnedMeshRenderer* renderer = Target(bind))
        renderer->SetBlendShapeWeight(GetBoundCurveCustomIndex(bind), value);
}

// Weights are floats, so the object-reference accessors have nothing to do.
void BlendshapePropertyBinding::SetPPtrValue(const BoundCurve&, int) const {}

int BlendshapePropertyBinding::GetPPtrValue(const BoundCurve&) const
{
    return 0;
}

bool BlendshapePropertyBinding::GenerateBinding(const core::string& attribute, bool isObjectReference,
                                                GenericBinding& outBinding) const
{
    // sizeof counts the terminating zero, which is not part of the prefix.
    const size_t prefixLength = sizeof(kBlendShapePrefix) - 1;
    if (isObjectReference || attribute.size() < prefixLength ||
        std::strncmp(attribute.c_str(), kBlendShapePrefix, prefixLength) != 0)
        return false;
    // Only the name after the prefix is hashed, since BindValue compares it with the mesh's
    // channels.
    outBinding.attribute =
        CRCDone(CRCFeed(CRCBegin(), attribute.c_str() + prefixLength, attribute.size() - prefixLength));
    return true;
}

// Returns the type of the bound value, or null when nothing could be bound; outBound is then left
// untouched.
const Orrery::Type* BlendshapePropertyBinding::BindValue(Object& target, const GenericBinding& binding,
                                                         BoundCurve& outBound) const
{
    SkinnedMeshRenderer* renderer = AsRenderer(&target);
    if (renderer == nullptr || binding.isPPtrCurve)
        return nullptr;
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return nullptr;
    const int index = GetChannelIndex(mesh->GetBlendShapeData(), binding.attribute);
    if (index < 0)
        return nullptr;
    outBound.targetObject = &target;
    SetBoundCurveCustomIndex(outBound, index);
    return TypeOf<float>();
}

core::string BlendshapePropertyBinding::SerializedPropertyPathToCurveAttribute(Object& target,
                                                                               const char* propertyPath) const
{
    const size_t prefixLength = sizeof(kBlendShapeSerializedPropertyPath) - 1;
    if (propertyPath == nullptr || std::strncmp(propertyPath, kBlendShapeSerializedPropertyPath, prefixLength) != 0)
        return core::string();
    const char* digits = propertyPath + prefixLength;
    // strtol would also accept leading spaces and a sign; asking for a digit here rules out a
    // negative index.
    if (*digits < '0' || *digits > '9')
        return core::string();
    // strtol sets errno on overflow but does not clear it, so an old error would look like a
    // failed parse.
    errno = 0;
    // Parsing stops at the first character that is not a digit: "12]" gives 12.
    const long index = std::strtol(digits, nullptr, 10);
    SkinnedMeshRenderer* renderer = AsRenderer(&target);
    Mesh* mesh = renderer != nullptr ? static_cast<Mesh*>(renderer->GetMesh()) : nullptr;
    // The mesh is tested before its channels are counted, and the range check protects the name
    // lookup below.
    if (errno != 0 || mesh == nullptr || index >= long(mesh->GetBlendShapeData().channels.size()))
        return core::string();
    core::string attribute(kBlendShapePrefix);
    attribute += GetChannelName(mesh->GetBlendShapeData(), int(index));
    return attribute;
}

core::string BlendshapePropertyBinding::CurveAttributeToSerializedPath(const BoundCurve& bind) const
{
    // The reverse direction: channel 3 yields the path prefix followed by "3]".
    core::string path(kBlendShapeSerializedPropertyPath);
    path += IntToString(GetBoundCurveCustomIndex(bind));
    path += ']';
    return path;
}

void InitializeBlendShapeAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    // A repeated call keeps the registered handler. Without an animation module nothing is
    // created, and cleanup then has nothing to do.
    if (animation == nullptr || gBinding != nullptr)
        return;
    gBinding = ORRERY_NEW(BlendshapePropertyBinding, kMemAnimation)();
    animation->RegisterIAnimationBinding(*TypeOf<SkinnedMeshRenderer>(), kBlendShapeBindingKind, gBinding);
}

void CleanupBlendShapeAnimationBindingInterface()
{
    if (gBinding == nullptr)
        return;
    // The animation module would otherwise keep calling a freed handler.
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterIAnimationBinding(*TypeOf<SkinnedMeshRenderer>(), kBlendShapeBindingKind, nullptr);
    ORRERY_DELETE(gBinding, kMemAnimation);
    // Allows a later initialization to register a new handler.
    gBinding = nullptr;
}

BlendshapePropertyBinding* GetBlendShapeAnimationBinding()
{
    return gBinding;
}
