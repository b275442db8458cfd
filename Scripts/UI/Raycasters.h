#pragma once
// Raycasters find what a pointer is over. Every enabled raycaster is in
// RaycasterManager's list; the event system asks each to append its hits and
// sorts them. GraphicRaycaster tests a canvas's graphics, PhysicsRaycaster the
// 3D colliders under its camera's ray (through ReflectionMethodsCache, whose
// callbacks stay unset without a physics module).
//
//   corvid::List<RaycastResult>* hits = ...;                 // kept by the caller
//   graphicRaycaster->Raycast(pointer, hits);                // appends, highest depth first
//
// Main thread only; the graphic test is not re-entrant.
#include "Scripts/Engine/Physics/PhysicsClasses.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/UI/EventData.h"
#include "Scripts/UI/UIBehaviour.h"

namespace OrreryEngine::UI
{
class Graphic;
}

namespace OrreryEngine::EventSystems
{
class BaseRaycaster : public UIBehaviour
{
public:
    // Abstract in script terms; the bodies let the runtime construct the class.
    virtual void Raycast(PointerEventData*, corvid::List<RaycastResult>*) {}
    virtual Camera* get_eventCamera() { return nullptr; }
    virtual int32_t get_priority() { return 0; }
    virtual int32_t get_sortOrderPriority() { return INT32_MIN; }
    virtual int32_t get_renderOrderPriority() { return INT32_MIN; }

    void OnEnable() override;
    void OnDisable() override;
    corvid::String* ToString();
};

class RaycasterManager : public corvid::Object
{
public:
    static corvid::List<BaseRaycaster*>* s_Raycasters;

    static void AddRaycaster(BaseRaycaster* baseRaycaster);
    // The registry itself, in registration order.
    static corvid::List<BaseRaycaster*>* GetRaycasters();
    static void RemoveRaycasters(BaseRaycaster* baseRaycaster);
};

// The engine's physics queries as plain callables; null when the engine has none.
class ReflectionMethodsCache : public corvid::Object
{
public:
    typedef bool (*Raycast3DCallback)(Ray ray, RaycastHit& hit, float distance, int32_t layerMask);
    typedef corvid::Array* (*RaycastAllCallback)(Ray ray, float distance, int32_t layerMask);
    typedef RaycastHit2D (*Raycast2DCallback)(Vector2 origin, Vector2 direction, float distance, int32_t layerMask);
    typedef corvid::Array* (*GetRayIntersectionAllCallback)(Ray ray, float distance, int32_t layerMask);
    typedef int32_t (*GetRayIntersectionAllNonAllocCallback)(Ray ray, corvid::Array* results, float distance,
                                                             int32_t layerMask);
    typedef int32_t (*GetRaycastNonAllocCallback)(Ray ray, corvid::Array* results, float distance, int32_t layerMask);

    Raycast3DCallback raycast3DCallback = nullptr;
    RaycastAllCallback raycastAllCallback = nullptr;
    Raycast2DCallback raycast2DCallback = nullptr;
    GetRayIntersectionAllCallback getRayIntersectionAllCallback = nullptr;
    GetRayIntersectionAllNonAllocCallback getRayIntersectionAllNonAllocCallback = nullptr;
    GetRaycastNonAllocCallback getRaycastNonAllocCallback = nullptr;

    static ReflectionMethodsCache* s_Singleton;
    static ReflectionMethodsCache* get_Singleton();
    // The single-ray and all-hits 3D queries, bound when the physics module answers them.
    void Construct();
};

class GraphicRaycaster : public BaseRaycaster
{
public:
    enum class BlockingObjects : int32_t
    {
        None = 0,
        Objects2D = 1,
        Objects3D = 2,
        AllObjects = 3
    };

    bool m_IgnoreReversedGraphics = true;
    BlockingObjects m_BlockingObjects = BlockingObjects::None;
    int32_t m_BlockingMask = -1;
    Canvas* m_Canvas = nullptr;
    corvid::List<UI::Graphic*>* m_HitGraphics = nullptr;

    static corvid::List<UI::Graphic*>* s_GraphicHitBuffer;

    int32_t get_sortOrderPriority() override;
    int32_t get_renderOrderPriority() override;
    Camera* get_eventCamera() override;
    void Raycast(PointerEventData* eventData, corvid::List<RaycastResult>* resultAppendList) override;

    bool get_ignoreReversedGraphics() { return m_IgnoreReversedGraphics; }
    void set_ignoreReversedGraphics(bool value) { m_IgnoreReversedGraphics = value; }
    BlockingObjects get_blockingObjects() { return m_BlockingObjects; }
    void set_blockingObjects(BlockingObjects value) { m_BlockingObjects = value; }
    Canvas* get_canvas();

    // The graphic test: the hit graphics of foundGraphics, highest depth first.
    static void RaycastGraphics(Camera* eventCamera, Vector2 pointerPosition,
                                corvid::List<corvid::Object*>* foundGraphics, corvid::List<UI::Graphic*>* results);

private:
    corvid::List<UI::Graphic*>* HitGraphics();
};

class PhysicsRaycaster : public BaseRaycaster
{
public:
    Camera* m_EventCamera = nullptr;
    int32_t m_EventMask = -1;
    int32_t m_MaxRayIntersections = 0;
    int32_t m_HitBufferCapacity = 0;
    corvid::Array* m_HitBuffer = nullptr;

    Camera* get_eventCamera() override;
    virtual int32_t get_depth();
    virtual int32_t get_finalEventMask();
    int32_t get_eventMask() { return m_EventMask; }
    void set_eventMask(int32_t value) { m_EventMask = value; }
    int32_t get_maxRayIntersections() { return m_MaxRayIntersections; }
    void set_maxRayIntersections(int32_t value) { m_MaxRayIntersections = value; }
    // False when there is no event camera.
    bool ComputeRayAndDistance(PointerEventData* eventData, Ray& ray, float& distanceToClipPlane);
    void Raycast(PointerEventData* eventData, corvid::List<RaycastResult>* resultAppendList) override;
};

class Physics2DRaycaster : public PhysicsRaycaster
{
public:
    corvid::Array* m_HitBuffer2D = nullptr;

    void Raycast(PointerEventData* eventData, corvid::List<RaycastResult>* resultAppendList) override;
};

bool RegisterRaycasters(corvid::Image* image);
} // namespace OrreryEngine::EventSystems
