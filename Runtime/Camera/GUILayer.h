#pragma once
// The legacy screen-space GUI: GUIElement is the base of elements that draw
// themselves in screen pixels; a camera with a GUILayer draws the registered
// elements after its scene, nearest (smallest local z) first, and answers which
// element lies under a screen point (the greatest local z wins).
//
//   GUILayer::AddElement(element);            // applied at the next render
//   layer->RenderGUILayer(cameraRect, cullingMask, *Tintwork::g_SharedPassContext);
//   GUIElement* hit = layer->HitTest(Vector2f(mouse.x, mouse.y));
//
// No element kinds are built in; the registry is empty unless one registers.
// Main thread only.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <set>
#include <vector>

namespace Tintwork
{
struct ShaderPassContext;
}

class GUIElement : public Behaviour
{
    DECLARE_RUNTIME_CLASS(GUIElement, Behaviour)
public:
    GUIElement(MemLabelId label, ObjectCreationMode mode);
    ~GUIElement() override;

    virtual void RenderGUIElement(const Rectf& cameraRect, Tintwork::ShaderPassContext& context) = 0;
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    // The screen rectangle holds the point; its right and top edges do not.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);
};

// Elements enter and leave through pending operations, applied in order.
class GUIElementRegistry
{
public:
    void Add(PPtr<GUIElement> element) { m_Pending.push_back(Operation{true, element}); }
    void Remove(PPtr<GUIElement> element) { m_Pending.push_back(Operation{false, element}); }
    void ApplyDelayed();
    // Ordered by instance id.
    const std::set<PPtr<GUIElement>>& GetElements() const { return m_Elements; }

private:
    struct Operation
    {
        bool add;
        PPtr<GUIElement> element;
    };
    std::set<PPtr<GUIElement>> m_Elements;
    std::vector<Operation> m_Pending;
};

class GUILayer : public Behaviour
{
    DECLARE_RUNTIME_CLASS(GUILayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUILayer(MemLabelId label, ObjectCreationMode mode);
    ~GUILayer() override;

    static void InitializeClass();
    static void CleanupClass();
    // Null outside the class's lifetime.
    static GUIElementRegistry* GetElements() { return ms_GUIElements; }

    void AddToManager() override {}
    void RemoveFromManager() override {}
    bool DoGUI(int, int, int) override { return false; }

    void RenderGUILayer(const Rectf& cameraRect, uint32_t cullingMask, Tintwork::ShaderPassContext& context);
    // Through the layer's camera; layer 2 is never hit.
    GUIElement* HitTest(const Vector2f& screenPoint);

private:
    static GUIElementRegistry* ms_GUIElements;
};

// a before b when a's local z is smaller.
bool SortGUIByDepth(GUIElement* a, GUIElement* b);
