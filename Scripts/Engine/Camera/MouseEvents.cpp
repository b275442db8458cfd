// The per-frame mouse-event pass: which object each camera sees under the
// pointer (legacy GUI, 3D and 2D physics), compared with the previous frame
// and with the object that took the press.
#include "Scripts/Engine/Camera/CameraClasses.h"
#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Texture/TextureClasses.h"

#include <cmath>

namespace OrreryEngine
{
namespace mouse_events_detail
{
const char* const kMouseDown = "OnMouseDown";
const char* const kMouseDrag = "OnMouseDrag";
const char* const kMouseUp = "OnMouseUp";
const char* const kMouseUpAsButton = "OnMouseUpAsButton";
const char* const kMouseEnter = "OnMouseEnter";
const char* const kMouseOver = "OnMouseOver";
const char* const kMouseExit = "OnMouseExit";
// A receiver without the method is no error.
constexpr int32_t kDontRequireReceiver = 1;

// Taking the static pointer by reference lets the first call store the new three-slot array in it,
// so later calls find the same slots and what they held last frame.
corvid::ArrayOf<HitInfo>* Table(corvid::ArrayOf<HitInfo>*& table)
{
    if (!table)
        table = corvid::NewArray<HitInfo>(SendMouseEvents::kHitSlots);
    return table;
}

bool IsZero(const Vector3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}
} // namespace mouse_events_detail

using namespace mouse_events_detail;

// A null or destroyed object converts to false, so a target or camera that died since last frame
// counts as no hit and is sent nothing, not even an exit.
bool HitInfo::IsHit() const
{
    return OrreryEngine::Object::op_Implicit(target) && OrreryEngine::Object::op_Implicit(camera);
}

// Two empty hits compare equal, so a pointer that stays over nothing sends nothing. The same
// object found by a different camera counts as a change and gets exit, then enter.
bool HitInfo::Compare(const HitInfo& a, const HitInfo& b)
{
    return OrreryEngine::Object::op_Equality(a.target, b.target) &&
           OrreryEngine::Object::op_Equality(a.camera, b.camera);
}

// The target is used unchecked, so call this only after IsHit.
void HitInfo::SendMessage(const char* name) const
{
    target->SendMessage(corvid::NewString(name), nullptr, kDontRequireReceiver);
}

void SendMouseEvents::DoSendMouseEvents(int32_t skipRTCameras)
{
    const Vector3 mousePosition = Input::get_mousePosition();
    const int32_t count = Camera::get_allCamerasCount();
    // The array is remade only when the camera count changes. Its exact length leaves no stale
    // camera in a tail.
    if (!s_Cameras || int32_t(s_Cameras->Length()) != count)
        s_Cameras = corvid::NewArray<Camera*>(uintptr_t(count));
    Camera::GetAllCameras(s_Cameras);

    HitInfo* current = Table(s_CurrentHit)->Data();
    for (int i = 0; i < kHitSlots; ++i)
        current[i] = HitInfo();

    if (!s_MouseUsed)
    {
        // Cameras share the three slots, so a hit by a later camera in the list replaces that of
        // an earlier one.
        for (uintptr_t index = 0; index < s_Cameras->Length(); ++index)
        {
            Camera* camera = (*s_Cameras)[index];
            if (!OrreryEngine::Object::op_Implicit(camera))
                continue;
            if (skipRTCameras != 0 && OrreryEngine::Object::op_Implicit(camera->get_targetTexture()))
                continue;
            const int32_t display = camera->get_targetDisplay();
            const Vector3 relative = Display::RelativeMouseAt(mousePosition);
            Vector3 position = mousePosition;
            // A zero vector is taken as no per-display position, and the plain mouse position is
            // kept.
            if (!IsZero(relative))
            {
                if (int32_t(relative.z) != display)
                    continue;
                float width = float(Screen::get_width());
                float height = float(Screen::get_height());
                if (display > 0 && Display::displays && uintptr_t(display) < Display::displays->Length())
                {
                    width = float((*Display::displays)[uintptr_t(display)]->get_systemWidth());
                    height = float((*Display::displays)[uintptr_t(display)]->get_systemHeight());
                }
                const float u = relative.x / width;
                const float v = relative.y / height;
                // Written as a negated range test so that a NaN, such as 0 / 0 for a zero width,
                // is rejected as well.
                if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
                    continue;
                position = relative;
            }
            const Rect rect = camera->get_pixelRect();
            // The far edges are exclusive: a rect from 0 with width 800 takes x = 799 but not 800,
            // so side-by-side views never both claim a pixel.
            if (!(position.x >= rect.x && position.x < rect.x + rect.width && position.y >= rect.y &&
                  position.y < rect.y + rect.height))
                continue;

            // The GUI test comes before the event mask check, so a mask of 0 stops only the
            // physics casts.
            HitTestLegacyGUI(camera, position, current[0]);
            if (camera->get_eventMask() == 0)
                continue;

            const Ray ray = camera->ScreenPointToRay(position);
            const float dz = ray.direction.z;
            // The depth range is stretched along the slanted ray: near 0.5, far 200 and dz 0.5
            // give 199.5 / 0.5 = 399. A ray with almost no z would divide by about zero, so it
            // gets no limit.
            const float distance = Mathf::Approximately(0.0f, dz)
                                       ? INFINITY
                                       : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / dz);
            const int32_t mask = camera->get_cullingMask() & camera->get_eventMask();
            const CameraClearFlags clear = camera->get_clearFlags();
            const bool clearsView = clear == CameraClearFlags::Skybox || clear == CameraClearFlags::SolidColor;
            GameObject* hit3D = camera->RaycastTry(ray, distance, mask);
            // On a miss, a camera that clears to sky or colour hides what earlier cameras drew, so
            // their hit is dropped; with other clear flags it stays.
            if (OrreryEngine::Object::op_Implicit(hit3D))
                current[1] = HitInfo{hit3D, camera};
            else if (clearsView)
                current[1] = HitInfo();
            GameObject* hit2D = camera->RaycastTry2D(ray, distance, mask);
            if (OrreryEngine::Object::op_Implicit(hit2D))
                current[2] = HitInfo{hit2D, camera};
            else if (clearsView)
                current[2] = HitInfo();
        }
    }
    // This runs even when the GUI used the mouse: the slots are then empty, so a hovered object
    // hears exit, while a held press still gets its drag.
    for (int32_t slot = 0; slot < kHitSlots; ++slot)
        SendEvents(slot, current[slot]);
    s_MouseUsed = false;
}

void SendMouseEvents::HitTestLegacyGUI(Camera* camera, Vector3 mousePosition, HitInfo& hitInfo)
{
    GUILayer* layer = camera->GetComponentOfType<GUILayer>();
    if (!OrreryEngine::Object::op_Implicit(layer))
        return;
    GUIElement* element = layer->HitTest(mousePosition);
    if (!OrreryEngine::Object::op_Implicit(element))
        hitInfo = HitInfo();
    else
        hitInfo = HitInfo{element->get_gameObject(), camera};
}

// Press, drag and release go out before the hover messages, so a press on a newly entered object
// gives down, enter, over.
void SendMouseEvents::SendEvents(int32_t slot, HitInfo hit)
{
    const bool down = Input::GetMouseButtonDown(0);
    const bool held = Input::GetMouseButton(0);
    HitInfo& pressed = Table(s_MouseDownHit)->Data()[slot];
    HitInfo& last = Table(s_LastHit)->Data()[slot];
    if (down)
    {
        if (hit.IsHit())
        {
            pressed = hit;
            pressed.SendMessage(kMouseDown);
        }
    }
    else if (!held)
    {
        if (pressed.IsHit())
        {
            // The click needs the release over the pressed object, seen by the same camera, and
            // precedes the up message, which is sent wherever the pointer is.
            if (HitInfo::Compare(hit, pressed))
                pressed.SendMessage(kMouseUpAsButton);
            pressed.SendMessage(kMouseUp);
            pressed = HitInfo();
        }
    }
    else if (pressed.IsHit())
        pressed.SendMessage(kMouseDrag);

    if (HitInfo::Compare(hit, last))
    {
        if (hit.IsHit())
            hit.SendMessage(kMouseOver);
    }
    else
    {
        if (last.IsHit())
            last.SendMessage(kMouseExit);
        if (hit.IsHit())
        {
            hit.SendMessage(kMouseEnter);
            hit.SendMessage(kMouseOver);
        }
    }
    last = hit;
}
} // namespace OrreryEngine
