/*
 * Keeps a shared registry of screen-space elements and lets a layer draw them or find the one
 * under a point. Additions and removals wait in a queue that RenderGUILayer flushes, so HitTest
 * works on the set as of the last flush. Both paths filter by the owner's layer and rank by local
 * z: drawing goes from small to great z, picking keeps the greatest. InitializeClass must run
 * before either has anything to work on.
 */
#include "Runtime/Camera/GUILayer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <limits>

GUIElementRegistry* GUILayer::ms_GUIElements = nullptr;

namespace gui_layer_detail
{
float LocalDepth(const GUIElement& element)
{
    // An element without a Transform counts as depth 0.
    Transform* transform = element.QueryComponent<Transform>();
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

bool LayerInMask(const GUIElement& element, uint32_t mask)
{
    // The modulo keeps the shift below 32, since a wider one is undefined; an element with no
    // GameObject is in no mask.
    GameObject* owner = element.GetGameObjectPtr();
    return owner != nullptr && (mask & (1u << (owner->GetLayer() % 32))) != 0;
}
} // namespace gui_layer_detail

GUIElement::GUIElement(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
GUIElement::~GUIElement() = default;

bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRect(cameraRect);
    return r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height;
}

void GUIElementRegistry::ApplyDelayed()
{
    // Order decides the outcome for one element: add then remove leaves it out, remove then add
    // leaves it in. A repeated add or the removal of an absent element changes nothing in the set.
    for (const Operation& operation : m_Pending)
    {
        if (operation.add)
            m_Elements.insert(operation.element);
        else
            m_Elements.erase(operation.element);
    }
    m_Pending.clear();
}

bool SortGUIByDepth(GUIElement* a, GUIElement* b)
{
    return gui_layer_detail::LocalDepth(*a) < gui_layer_detail::LocalDepth(*b);
}

GUILayer::GUILayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
GUILayer::~GUILayer() = default;

void GUILayer::InitializeClass()
{
    if (ms_GUIElements == nullptr)
        ms_GUIElements = new GUIElementRegistry();
}

void GUILayer::CleanupClass()
{
    delete ms_GUIElements;
    ms_GUIElements = nullptr;
}

template <class TransferFunction> void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void GUILayer::RenderGUILayer(const Rectf& cameraRect, uint32_t cullingMask, Tintwork::ShaderPassContext& context)
{
    if (ms_GUIElements == nullptr)
        return;
    // Must come before the empty check, or the first elements ever queued would never get in.
    ms_GUIElements->ApplyDelayed();
    if (ms_GUIElements->GetElements().empty())
        return;
    std::vector<GUIElement*> elements;
    // Pointers that no longer resolve are passed over.
    for (const PPtr<GUIElement>& element : ms_GUIElements->GetElements())
        if (GUIElement* resolved = element)
            elements.push_back(resolved);
    // Stable, so elements of equal z keep the registry's instance id order from frame to frame.
    std::stable_sort(elements.begin(), elements.end(), SortGUIByDepth);
    // GUI colours are written as they are.
    GfxDevice& device = GetGfxDevice();
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    for (GUIElement* element : elements)
        if (gui_layer_detail::LayerInMask(*element, cullingMask))
            element->RenderGUIElement(cameraRect, context);
    device.SetSRGBWrite(sRGBWrite);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPoint)
{
    Camera* camera = QueryComponent<Camera>();
    if (camera == nullptr || ms_GUIElements == nullptr)
        return nullptr;
    const Vector3f v = camera->ScreenToViewportPoint(Vector3f(screenPoint.x, screenPoint.y, camera->GetNear()));
    // Written as a negated range so that a NaN coordinate is rejected too.
    if (!(v.x >= 0.0f && v.x < 1.0f && v.y >= 0.0f && v.y < 1.0f))
        return nullptr;
    const Rectf rect = camera->GetCameraRect(true, true);
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return nullptr;
    // Viewport fractions become pixels of the whole screen: 0.25 on a width of 1920 gives 480.
    const Vector2f q(float(screen->GetWidth()) * v.x, float(screen->GetHeight()) * v.y);
    const uint32_t mask = camera->GetCullingMask() & ~(1u << 2);
    GUIElement* best = nullptr;
    float bestDepth = -std::numeric_limits<float>::infinity();
    for (const PPtr<GUIElement>& element : ms_GUIElements->GetElements())
    {
        GUIElement* resolved = element;
        if (resolved == nullptr || !gui_layer_detail::LayerInMask(*resolved, mask) || !resolved->HitTest(q, rect))
            continue;
        const float depth = gui_layer_detail::LocalDepth(*resolved);
        if (best == nullptr || depth > bestDepth)
        {
            best = resolved;
            bestDepth = depth;
        }
    }
    return best;
}

IMPLEMENT_REGISTER_CLASS(GUIElement)
IMPLEMENT_REGISTER_CLASS(GUILayer)
IMPLEMENT_OBJECT_SERIALIZE(GUILayer)
