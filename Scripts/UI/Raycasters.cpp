/*
 * Finds what lies under a pointer and appends one RaycastResult per hit to a list the caller owns,
 * for canvas graphics and for physics colliders. Raycasters add themselves to RaycasterManager's
 * list while enabled. Each Raycast picks its event camera, rejects pointers outside the view,
 * builds a ray, gathers candidates and writes results in sorted order. Both the graphic and the
 * physics path reach the physics queries through the ReflectionMethodsCache singleton, whose
 * callbacks may be null and are tested before use. Graphic hits pass through one static buffer
 * shared by the graphic raycasters, which must be empty again after each pass.
 */
#include "Scripts/UI/Raycasters.h"

#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/UI/Graphic.h"
#include "corvid/ClassBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace OrreryEngine::EventSystems
{
corvid::List<BaseRaycaster*>* RaycasterManager::s_Raycasters = nullptr;
ReflectionMethodsCache* ReflectionMethodsCache::s_Singleton = nullptr;
corvid::List<UI::Graphic*>* GraphicRaycaster::s_GraphicHitBuffer = nullptr;

namespace
{
// The local forward axis; multiplying it by a rotation gives the direction an object faces.
// Unrotated, it stands in for the view direction when there is no camera.
const Vector3 kForward(0.0f, 0.0f, 1.0f);

// The hits of an all-hits query as a plain range.
RaycastHit* HitsOf(corvid::Array* hits)
{
    // Elements start kArrayDataOffset bytes past the array object. A null array gives a null
    // pointer here and a length of 0 from LengthOf, so the two must be used together and the count
    // checked before the first element is read.
    return hits ? reinterpret_cast<RaycastHit*>(reinterpret_cast<char*>(hits) + corvid::kArrayDataOffset) : nullptr;
}
int32_t LengthOf(corvid::Array* hits)
{
    return hits ? int32_t(hits->length) : 0;
}
} // namespace

// BaseRaycaster.
void BaseRaycaster::OnEnable()
{
    // Pairs with OnDisable: the manager's list holds a raycaster only between the two calls.
    RaycasterManager::AddRaycaster(this);
}

void BaseRaycaster::OnDisable()
{
    RaycasterManager::RemoveRaycasters(this);
}

corvid::String* BaseRaycaster::ToString()
{
    Camera* camera = get_eventCamera();
    std::string text = "Name: " + std::string(corvid::ToUTF8(get_gameObject()->get_name()).c_str()) + "\n";
    // A null camera is a normal answer from get_eventCamera, for instance on an overlay canvas, so
    // it prints as Null. The characters are copied within this statement, so no pointer from c_str
    // is kept beyond it.
    text += "eventCamera: " + std::string(Alive(camera) ? corvid::ToUTF8(camera->get_name()).c_str() : "Null") + "\n";
    text += "sortOrderPriority: " + std::to_string(get_sortOrderPriority()) + "\n";
    text += "renderOrderPriority: " + std::to_string(get_renderOrderPriority());
    return corvid::NewString(text.c_str());
}

// RaycasterManager.
corvid::List<BaseRaycaster*>* RaycasterManager::GetRaycasters()
{
    // The field is null until the first call, so AddRaycaster and RemoveRaycasters go through this
    // getter instead of reading the field.
    if (!s_Raycasters)
        s_Raycasters = corvid::List<BaseRaycaster*>::New();
    return s_Raycasters;
}

void RaycasterManager::AddRaycaster(BaseRaycaster* baseRaycaster)
{
    corvid::List<BaseRaycaster*>* raycasters = GetRaycasters();
    // Keeps at most one entry per raycaster, so the single Remove made on disable is enough to
    // take it out.
    if (!raycasters->Contains(baseRaycaster))
        raycasters->Add(baseRaycaster);
}

void RaycasterManager::RemoveRaycasters(BaseRaycaster* baseRaycaster)
{
    GetRaycasters()->Remove(baseRaycaster);
}

// ReflectionMethodsCache.
ReflectionMethodsCache* ReflectionMethodsCache::get_Singleton()
{
    if (!s_Singleton)
    {
        auto* cache = static_cast<ReflectionMethodsCache*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<ReflectionMethodsCache>::Get())));
        if (!cache)
            corvid::RaiseException("System", "OutOfMemoryException", "%s", "ReflectionMethodsCache");
        // The singleton is stored only after Construct has filled the callbacks, so no caller can
        // see a half-built cache.
        cache->Construct();
        s_Singleton = cache;
    }
    return s_Singleton;
}

// Sets a callback only when its internal call resolves, so users must test each one for null.
// get_Singleton runs this once, on first use; an internal call bound after that is not picked up,
// so the physics bindings have to be registered before the first raycast.
void ReflectionMethodsCache::Construct()
{
    // The queries exist only where the physics module bound their internal calls.
    const char* single = "OrreryEngine.Physics::INTERNAL_CALL_Internal_Raycast";
    const char* all = "OrreryEngine.Physics::INTERNAL_CALL_RaycastAll";
    if (corvid_resolve_internal_call(single))
        raycast3DCallback = &Physics::RaycastRayHit4;
    if (corvid_resolve_internal_call(all))
        raycastAllCallback = &Physics::RaycastAllRay3;
    // The engine has no 2D and no non-allocating queries: those stay unset.
}

// GraphicRaycaster.
Canvas* GraphicRaycaster::get_canvas()
{
    // Looks the canvas up again whenever the cached one is no longer alive. The lookup can come
    // back empty, which is why the callers test the result with Alive.
    if (!Alive(m_Canvas))
        m_Canvas = GetComponentOfType<Canvas>();
    return m_Canvas;
}

corvid::List<UI::Graphic*>* GraphicRaycaster::HitGraphics()
{
    // One list per raycaster, made on first use and reused; Raycast clears it before filling it.
    if (!m_HitGraphics)
        m_HitGraphics = corvid::List<UI::Graphic*>::New();
    return m_HitGraphics;
}

int32_t GraphicRaycaster::get_sortOrderPriority()
{
    Canvas* canvas = get_canvas();
    // Only an overlay canvas supplies its own order here; the other render modes, and a raycaster
    // without a canvas, take the base class's priority.
    if (Alive(canvas) && canvas->get_renderMode() == RenderMode::ScreenSpaceOverlay)
        return canvas->get_sortingOrder();
    return BaseRaycaster::get_sortOrderPriority();
}

int32_t GraphicRaycaster::get_renderOrderPriority()
{
    Canvas* canvas = get_canvas();
    // The same overlay rule as for the sort order, except that the value comes from the root
    // canvas, so nested canvases under one root report the same number.
    if (Alive(canvas) && canvas->get_renderMode() == RenderMode::ScreenSpaceOverlay)
        return canvas->get_rootCanvas()->get_renderOrder();
    return BaseRaycaster::get_renderOrderPriority();
}

// Null is a meaningful answer: Raycast and RaycastGraphics then work in plain screen coordinates.
// It is returned for no canvas, for an overlay canvas even if a camera is assigned, and for a
// camera-space canvas without a live camera. A world-space canvas without one falls back to the
// main camera.
Camera* GraphicRaycaster::get_eventCamera()
{
    Canvas* canvas = get_canvas();
    if (!Alive(canvas))
        return nullptr;
    const RenderMode mode = canvas->get_renderMode();
    Camera* world = canvas->get_worldCamera();
    if (mode == RenderMode::ScreenSpaceOverlay || (mode == RenderMode::ScreenSpaceCamera && !Alive(world)))
        return nullptr;
    return Alive(world) ? world : Camera::get_main();
}

// Works in stages: choose the display, normalise the pointer and reject it if outside, find the
// nearest blocking collider, collect the graphics under the pointer, then drop those facing away,
// behind the ray's origin or blocked. Results already in the list are left alone, as other
// raycasters may have added them.
void GraphicRaycaster::Raycast(PointerEventData* eventData, corvid::List<RaycastResult>* resultAppendList)
{
    Canvas* canvas = get_canvas();
    if (!Alive(canvas))
        return;
    UI::Collections::IndexedSet* canvasGraphics = UI::GraphicRegistry::GetGraphicsForCanvas(canvas);
    if (!canvasGraphics || canvasGraphics->get_Count() == 0)
        return;

    Camera* currentEventCamera = get_eventCamera();
    const bool hasCamera = Alive(currentEventCamera);
    const RenderMode mode = canvas->get_renderMode();
    // An overlay canvas, or one without a camera, is shown on the canvas's own target display;
    // otherwise the camera decides the display.
    const int32_t displayIndex = mode == RenderMode::ScreenSpaceOverlay || !hasCamera
                                     ? canvas->get_targetDisplay()
                                     : currentEventCamera->get_targetDisplay();

    const Vector2 pointer = eventData->get_position();
    Vector3 eventPosition = Display::RelativeMouseAt(Vector3(pointer.x, pointer.y, 0.0f));
    // An all-zero vector is taken as no answer from the display query, and the raw pointer
    // position is used instead. Otherwise x and y are relative to a display and z holds that
    // display's index.
    if (eventPosition.x != 0.0f || eventPosition.y != 0.0f || eventPosition.z != 0.0f)
    {
        // With z at 1 and this canvas on display 0, the pointer is over another display and
        // nothing is hit.
        if (int32_t(eventPosition.z) != displayIndex)
            return;
    }
    else
        eventPosition = Vector3(pointer.x, pointer.y, 0.0f);

    Vector2 pos;
    if (!hasCamera)
    {
        float w = float(Screen::get_width());
        float h = float(Screen::get_height());
        corvid::ArrayOf<Display*>* displays = Display::displays;
        // Display 0 keeps the Screen size, as does an index outside the array. With two displays,
        // index 1 reads the size of the second one.
        if (displayIndex > 0 && displays && displayIndex < int32_t(displays->Length()))
        {
            Display* display = displays->Data()[displayIndex];
            w = float(display->get_systemWidth());
            h = float(display->get_systemHeight());
        }
        // Scales the position to the range 0 to 1, the same range the camera's viewport gives
        // below: (960, 270) on a 1920 by 1080 screen becomes (0.5, 0.25).
        pos = Vector2(eventPosition.x / w, eventPosition.y / h);
    }
    else
    {
        const Vector3 viewport = currentEventCamera->ScreenToViewportPoint(eventPosition);
        pos = Vector2(viewport.x, viewport.y);
    }
    // The edges count as inside: exactly 0 and exactly 1 both pass.
    if (pos.x < 0.0f || pos.x > 1.0f || pos.y < 0.0f || pos.y > 1.0f)
        return;

    // The largest float means that nothing blocks, so the distance test further down lets every
    // ordinary distance through until a collider lowers it.
    float hitDistance = std::numeric_limits<float>::max();
    Ray ray;
    if (hasCamera)
        ray = currentEventCamera->ScreenPointToRay(eventPosition);

    if (mode != RenderMode::ScreenSpaceOverlay && m_BlockingObjects != BlockingObjects::None)
    {
        float distanceToClipPlane = 100.0f;
        if (hasCamera)
        {
            // The depth between the clip planes is divided by the z part of the ray's direction:
            // planes at 0.5 and 1000.5 with z at 0.5 give 2000. A z near zero would make the
            // division blow up, so the length becomes infinite instead.
            const float z = ray.direction.z;
            distanceToClipPlane =
                Mathf::Approximately(0.0f, z)
                    ? std::numeric_limits<float>::infinity()
                    : std::fabs((currentEventCamera->get_farClipPlane() - currentEventCamera->get_nearClipPlane()) / z);
        }
        ReflectionMethodsCache* cache = ReflectionMethodsCache::get_Singleton();
        // The query run is the one tested for; the nearest hit blocks, as the
        // all-hits query returns its hits in no particular order.
        if ((m_BlockingObjects == BlockingObjects::Objects3D || m_BlockingObjects == BlockingObjects::AllObjects) &&
            cache->raycastAllCallback)
        {
            corvid::Array* hits = cache->raycastAllCallback(ray, distanceToClipPlane, m_BlockingMask);
            const RaycastHit* data = HitsOf(hits);
            const int32_t count = LengthOf(hits);
            if (count > 0)
            {
                // Hits at 7, 3 and 5 give a blocking distance of 3. With no hits hitDistance keeps
                // its maximum.
                float nearest = data[0].m_Distance;
                for (int32_t i = 1; i < count; ++i)
                    nearest = std::min(nearest, data[i].m_Distance);
                hitDistance = nearest;
            }
        }
        // No 2D queries exist here (getRayIntersectionAllCallback stays unset).
    }

    corvid::List<UI::Graphic*>* hitGraphics = HitGraphics();
    // The list still holds the previous call's graphics, and RaycastGraphics only appends, so it
    // must be emptied first.
    hitGraphics->Clear();
    RaycastGraphics(currentEventCamera, Vector2(eventPosition.x, eventPosition.y), canvasGraphics->m_ItemList,
                    hitGraphics);

    const Vector3 cameraForward = hasCamera ? currentEventCamera->get_transform()->get_rotation() * kForward : kForward;
    for (int32_t i = 0; i < hitGraphics->Count(); ++i)
    {
        UI::Graphic* graphic = (*hitGraphics)[i];
        GameObject* go = graphic->get_gameObject();
        Transform* transform = go->get_transform();
        if (m_IgnoreReversedGraphics)
        {
            const Vector3 dir = transform->get_rotation() * kForward;
            // A graphic counts as facing the viewer when its forward axis points the same way as
            // the camera's. Turned by 180 degrees about its vertical axis, the product is -1 and
            // it is skipped; edge-on gives 0 and is skipped too.
            if (Vector3::Dot(cameraForward, dir) <= 0.0f)
                continue;
        }
        float distance = 0.0f;
        // On an overlay canvas or without a camera the distance stays 0, as there is no ray to
        // measure along.
        if (hasCamera && mode != RenderMode::ScreenSpaceOverlay)
        {
            const Vector3 n = transform->get_forward();
            // Solves for where the ray meets the graphic's plane. With normal (0, 0, 1), the
            // graphic 10 units ahead in z and direction (0, 0.6, 0.8), this is 10 / 0.8 = 12.5. A
            // negative value means the plane lies behind the ray's origin.
            distance = Vector3::Dot(n, transform->get_position() - ray.origin) / Vector3::Dot(n, ray.direction);
            if (distance < 0.0f)
                continue;
        }
        // A graphic at exactly the blocker's distance counts as blocked: with the nearest collider
        // at 3, a graphic at 3 is dropped and one at 2.9 is kept.
        if (distance >= hitDistance)
            continue;
        RaycastResult result;
        result.m_GameObject = go;
        result.raycaster = this;
        result.distance = distance;
        result.screenPoint = Vector2(eventPosition.x, eventPosition.y);
        // The index is the position in the whole shared list, not within this raycaster: after
        // three earlier results, the first one added here gets 3.
        result.hitIndex = float(resultAppendList->Count());
        result.depth = graphic->get_depth();
        result.sortingLayerId = canvas->get_sortingLayerID();
        result.sortingOrder = canvas->get_sortingOrder();
        resultAppendList->Add(result);
    }
}

// Appends to results the graphics under the pointer, highest depth first. The static buffer is
// sorted separately, so entries already in results keep their places.
void GraphicRaycaster::RaycastGraphics(Camera* eventCamera, Vector2 pointerPosition,
                                       corvid::List<corvid::Object*>* foundGraphics,
                                       corvid::List<UI::Graphic*>* results)
{
    if (!s_GraphicHitBuffer)
        s_GraphicHitBuffer = corvid::List<UI::Graphic*>::New();
    corvid::List<UI::Graphic*>* buffer = s_GraphicHitBuffer;
    const bool hasCamera = Alive(eventCamera);
    const int32_t count = foundGraphics->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        // The registry's set stores plain objects and this cast is unchecked, so the list passed
        // in must hold nothing but graphics.
        UI::Graphic* graphic = static_cast<UI::Graphic*>((*foundGraphics)[i]);
        // The cheap tests first, the graphic's own hit test last.
        if (graphic->get_depth() == -1 || !graphic->get_raycastTarget() || graphic->get_canvasRenderer()->get_cull())
            continue;
        if (!RectTransformUtility::RectangleContainsScreenPoint(graphic->get_rectTransform(), pointerPosition,
                                                                eventCamera))
            continue;
        // The z of a screen point is its depth from the camera. Only the rect's own position is
        // tested, so the whole graphic is dropped when that point lies beyond the far plane.
        if (hasCamera && eventCamera->WorldToScreenPoint(graphic->get_rectTransform()->get_position()).z >
                             eventCamera->get_farClipPlane())
            continue;
        if (!graphic->Raycast(pointerPosition, eventCamera))
            continue;
        buffer->Add(graphic);
    }
    if (buffer->Count() > 1)
    {
        UI::Graphic** data = buffer->m_Items->Data();
        // Sorts the list's backing array in place, limited to the first Count entries because the
        // array may be longer than the list. Depths 2, 9 and 5 come out as 9, 5, 2; the order
        // among equal depths is not defined.
        std::sort(data, data + buffer->Count(),
                  [](UI::Graphic* a, UI::Graphic* b) { return a->get_depth() > b->get_depth(); });
    }
    for (int32_t i = 0; i < buffer->Count(); ++i)
        results->Add((*buffer)[i]);
    // The next pass, perhaps by another raycaster, appends without clearing, so leftovers here
    // would show up as its hits.
    buffer->Clear();
}

// PhysicsRaycaster.
Camera* PhysicsRaycaster::get_eventCamera()
{
    if (!Alive(m_EventCamera))
        m_EventCamera = GetComponentOfType<Camera>();
    // The main camera is returned but not stored, so a Camera component added later to this object
    // takes over on the next call.
    return Alive(m_EventCamera) ? m_EventCamera : Camera::get_main();
}

int32_t PhysicsRaycaster::get_depth()
{
    Camera* camera = get_eventCamera();
    // The camera's float depth loses its fraction: 1.9 becomes 1. Without a camera a large
    // constant is returned.
    return Alive(camera) ? int32_t(camera->get_depth()) : 0xFFFFFF;
}

int32_t PhysicsRaycaster::get_finalEventMask()
{
    Camera* camera = get_eventCamera();
    // A layer must be set in both masks: binary 0111 and 0101 give 0101. Without a camera the
    // result is -1, which has every bit set.
    return Alive(camera) ? (camera->get_cullingMask() & m_EventMask) : -1;
}

// Returns false without touching ray or distanceToClipPlane when there is no camera, so the
// outputs may be read only after true.
bool PhysicsRaycaster::ComputeRayAndDistance(PointerEventData* eventData, Ray& ray, float& distanceToClipPlane)
{
    Camera* camera = get_eventCamera();
    if (!Alive(camera))
        return false;
    const Vector2 position = eventData->get_position();
    ray = camera->ScreenPointToRay(Vector3(position.x, position.y, 0.0f));
    const float d = ray.direction.z;
    // The same length rule as in GraphicRaycaster::Raycast, including the infinite length for a
    // direction with z near zero.
    distanceToClipPlane = Mathf::Approximately(0.0f, d)
                              ? std::numeric_limits<float>::infinity()
                              : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / d);
    return true;
}

// Appends the colliders under the pointer, nearest first. m_MaxRayIntersections selects the query:
// 0 takes all hits in a fresh array, any other value fills a buffer of that size.
void PhysicsRaycaster::Raycast(PointerEventData* eventData, corvid::List<RaycastResult>* resultAppendList)
{
    Camera* camera = get_eventCamera();
    if (!Alive(camera) || !camera->get_pixelRect().Contains(eventData->get_position()))
        return;
    Ray ray;
    float distanceToClipPlane = 0.0f;
    // The returned flag can be ignored, because the camera was found alive just above.
    ComputeRayAndDistance(eventData, ray, distanceToClipPlane);
    ReflectionMethodsCache* cache = ReflectionMethodsCache::get_Singleton();
    int32_t hitCount = 0;
    if (m_MaxRayIntersections == 0)
    {
        if (!cache->raycastAllCallback)
            return;
        m_HitBuffer = cache->raycastAllCallback(ray, distanceToClipPlane, get_finalEventMask());
        hitCount = LengthOf(m_HitBuffer);
    }
    else
    {
        if (!cache->getRaycastNonAllocCallback)
            return;
        // The buffer is replaced only when the limit has changed, so repeated casts with the same
        // limit share one array.
        if (m_HitBufferCapacity != m_MaxRayIntersections)
        {
            m_HitBuffer = corvid::NewArray(corvid::ClassOf<RaycastHit>::Get(), uintptr_t(m_MaxRayIntersections));
            m_HitBufferCapacity = m_MaxRayIntersections;
        }
        hitCount = cache->getRaycastNonAllocCallback(ray, m_HitBuffer, distanceToClipPlane, get_finalEventMask());
        // Keeps the loops below inside the array even if the query reports more hits than it has
        // room for.
        hitCount = std::min(hitCount, LengthOf(m_HitBuffer));
    }
    if (hitCount <= 0)
        return;
    RaycastHit* hits = HitsOf(m_HitBuffer);
    // Orders the hits in place so that results, and with them hitIndex, run from near to far:
    // distances 8, 2, 5 are added as 2, 5, 8.
    if (hitCount > 1)
        std::sort(hits, hits + hitCount,
                  [](const RaycastHit& a, const RaycastHit& b) { return a.m_Distance < b.m_Distance; });
    const Vector2 position = eventData->get_position();
    for (int32_t i = 0; i < hitCount; ++i)
    {
        RaycastResult result;
        // A hit without a collider is still added, with a null game object, so readers of the
        // results must allow for that.
        result.m_GameObject = hits[i].m_Collider ? hits[i].m_Collider->get_gameObject() : nullptr;
        result.raycaster = this;
        result.distance = hits[i].m_Distance;
        result.worldPosition = hits[i].m_Point;
        result.worldNormal = hits[i].m_Normal;
        result.screenPoint = position;
        // Counts on from whatever other raycasters have already put in the list.
        result.hitIndex = float(resultAppendList->Count());
        resultAppendList->Add(result);
    }
}

void Physics2DRaycaster::Raycast(PointerEventData* eventData, corvid::List<RaycastResult>* resultAppendList)
{
    (void)resultAppendList;
    Ray ray;
    float distanceToClipPlane = 0.0f;
    if (!ComputeRayAndDistance(eventData, ray, distanceToClipPlane))
        return;
    // The engine offers no 2D queries, so both 2D callbacks are unset and nothing is hit.
    ReflectionMethodsCache* cache = ReflectionMethodsCache::get_Singleton();
    if (m_MaxRayIntersections == 0 ? !cache->getRayIntersectionAllCallback
                                   : !cache->getRayIntersectionAllNonAllocCallback)
        return;
}

// Registers the types in order, each parent before the classes derived from it. The result is true
// only if every registration succeeded.
bool RegisterRaycasters(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.EventSystems";
    bool ok = CORVID_CLASS(image, BaseRaycaster, ns, "BaseRaycaster")
                  .Parent<UIBehaviour>()
                  .Abstract()
                  .Method<&BaseRaycaster::Raycast>("Raycast", kMethodVirtual)
                  .Method<&BaseRaycaster::get_eventCamera>("get_eventCamera", kMethodVirtual)
                  .Method<&BaseRaycaster::get_priority>("get_priority", kMethodVirtual)
                  .Method<&BaseRaycaster::get_sortOrderPriority>("get_sortOrderPriority", kMethodVirtual)
                  .Method<&BaseRaycaster::get_renderOrderPriority>("get_renderOrderPriority", kMethodVirtual)
                  .Method<&BaseRaycaster::ToString>("ToString", kMethodVirtual)
                  .Register() != nullptr;
    // Once ok is false the && skips this and each later registration, so the first failure ends
    // the chain.
    ok = ok && CORVID_CLASS(image, RaycasterManager, ns, "RaycasterManager")
                       .Abstract()
                       .Sealed()
                       .StaticField("s_Raycasters", &RaycasterManager::s_Raycasters, kFieldPrivate)
                       .Method<&RaycasterManager::AddRaycaster>("AddRaycaster")
                       .Method<&RaycasterManager::GetRaycasters>("GetRaycasters")
                       .Method<&RaycasterManager::RemoveRaycasters>("RemoveRaycasters")
                       .Register() != nullptr;
    // The callbacks are plain C++ function pointers, so they are declared as native data rather
    // than as managed fields.
    ok = ok && CORVID_CLASS(image, ReflectionMethodsCache, "OrreryEngine.UI", "ReflectionMethodsCache")
                       .NativeData(&ReflectionMethodsCache::raycast3DCallback)
                       .NativeData(&ReflectionMethodsCache::raycastAllCallback)
                       .NativeData(&ReflectionMethodsCache::raycast2DCallback)
                       .NativeData(&ReflectionMethodsCache::getRayIntersectionAllCallback)
                       .NativeData(&ReflectionMethodsCache::getRayIntersectionAllNonAllocCallback)
                       .NativeData(&ReflectionMethodsCache::getRaycastNonAllocCallback)
                       .StaticField("s_Singleton", &ReflectionMethodsCache::s_Singleton, kFieldPrivate)
                       .Method<&ReflectionMethodsCache::get_Singleton>("get_Singleton")
                       .Register() != nullptr;
    // The enum is registered ahead of GraphicRaycaster, which has a field of this type.
    ok = ok && CORVID_CLASS(image, GraphicRaycaster::BlockingObjects, "OrreryEngine.UI", "BlockingObjects")
                       .EnumValue("None", GraphicRaycaster::BlockingObjects::None)
                       .EnumValue("Objects2D", GraphicRaycaster::BlockingObjects::Objects2D)
                       .EnumValue("Objects3D", GraphicRaycaster::BlockingObjects::Objects3D)
                       .EnumValue("AllObjects", GraphicRaycaster::BlockingObjects::AllObjects)
                       .Register() != nullptr;
    using G = GraphicRaycaster;
    // The FormerlySerializedAs names let data saved under the older field names still load, so
    // they have to stay even though no code here reads them.
    ok = ok &&
         CORVID_CLASS(image, GraphicRaycaster, "OrreryEngine.UI", "GraphicRaycaster")
                 .Parent<BaseRaycaster>()
                 .AttributeRecord(RequireComponent::On(ClassOf<Canvas>::Get()))
                 .Field("m_IgnoreReversedGraphics", &G::m_IgnoreReversedGraphics, kFieldPrivate)
                 .FieldAttribute(ClassOf<SerializeField>::Get())
                 .FieldAttribute(ClassOf<FormerlySerializedAsAttribute>::Get(), 0, nullptr, "ignoreReversedGraphics")
                 .Field("m_BlockingObjects", &G::m_BlockingObjects, kFieldPrivate)
                 .FieldAttribute(ClassOf<SerializeField>::Get())
                 .FieldAttribute(ClassOf<FormerlySerializedAsAttribute>::Get(), 0, nullptr, "blockingObjects")
                 .Field("m_BlockingMask", &G::m_BlockingMask, kFieldFamily)
                 .FieldAttribute(ClassOf<SerializeField>::Get())
                 .Field("m_Canvas", &G::m_Canvas, kFieldPrivate)
                 .Field("m_HitGraphics", &G::m_HitGraphics, kFieldPrivate)
                 .StaticField("s_GraphicHitBuffer", &G::s_GraphicHitBuffer, kFieldPrivate)
                 .Method<&G::get_sortOrderPriority>("get_sortOrderPriority", kMethodVirtual)
                 .Method<&G::get_renderOrderPriority>("get_renderOrderPriority", kMethodVirtual)
                 .Method<&G::get_eventCamera>("get_eventCamera", kMethodVirtual)
                 .Method<&G::Raycast>("Raycast", kMethodVirtual)
                 .Method<&G::get_ignoreReversedGraphics>("get_ignoreReversedGraphics")
                 .Method<&G::set_ignoreReversedGraphics>("set_ignoreReversedGraphics")
                 .Method<&G::get_blockingObjects>("get_blockingObjects")
                 .Method<&G::set_blockingObjects>("set_blockingObjects")
                 .Method<&G::get_canvas>("get_canvas")
                 .Register() != nullptr;
    using P = PhysicsRaycaster;
    ok = ok && CORVID_CLASS(image, PhysicsRaycaster, ns, "PhysicsRaycaster")
                       .Parent<BaseRaycaster>()
                       .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
                       .Field("m_EventCamera", &P::m_EventCamera, kFieldFamily)
                       .Field("m_EventMask", &P::m_EventMask, kFieldFamily)
                       .FieldAttribute(ClassOf<SerializeField>::Get())
                       .Field("m_MaxRayIntersections", &P::m_MaxRayIntersections, kFieldFamily)
                       .FieldAttribute(ClassOf<SerializeField>::Get())
                       .Field("m_HitBufferCapacity", &P::m_HitBufferCapacity, kFieldFamily)
                       .Field("m_HitBuffer", &P::m_HitBuffer, kFieldPrivate)
                       .Method<&P::get_eventCamera>("get_eventCamera", kMethodVirtual)
                       .Method<&P::get_depth>("get_depth", kMethodVirtual)
                       .Method<&P::get_finalEventMask>("get_finalEventMask", kMethodVirtual)
                       .Method<&P::get_eventMask>("get_eventMask")
                       .Method<&P::set_eventMask>("set_eventMask")
                       .Method<&P::get_maxRayIntersections>("get_maxRayIntersections")
                       .Method<&P::set_maxRayIntersections>("set_maxRayIntersections")
                       .Method<&P::Raycast>("Raycast", kMethodVirtual)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Physics2DRaycaster, ns, "Physics2DRaycaster")
                       .Parent<PhysicsRaycaster>()
                       .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
                       .Field("m_HitBuffer2D", &Physics2DRaycaster::m_HitBuffer2D, kFieldPrivate)
                       .Method<&Physics2DRaycaster::Raycast>("Raycast", kMethodVirtual)
                       .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine::EventSystems
