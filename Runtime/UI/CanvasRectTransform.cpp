// Screen-space root canvases drive their rect transforms: overlay canvases
// cover their display in pixels, camera canvases the camera's view at their
// plane distance.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasUtility.h"

#include <cmath>

namespace UI
{
Vector2f CanvasManager::GetDisplaySize(int)
{
    // One display here: every target display is the screen.
    ScreenManager* screen = GetScreenManagerPtr();
    return screen ? Vector2f(float(screen->GetWidth()), float(screen->GetHeight())) : Vector2f(0.0f, 0.0f);
}

void CanvasManager::UpdateCanvasRectTransform()
{
    // Walks a copy, so a canvas that gets listed or unlisted during the walk does not invalidate
    // the iteration. Passing false leaves camera alignment to AlignCanvasRectTransformWithCamera.
    const std::vector<Canvas*> canvases = m_Canvases;
    for (Canvas* canvas : canvases)
        canvas->UpdateCanvasRectTransform(false);
}

void CanvasManager::AlignCanvasRectTransformWithCamera()
{
    const std::vector<Canvas*> canvases = m_Canvases;
    for (Canvas* canvas : canvases)
        if (canvas->GetRenderMode() == kRenderModeScreenSpaceCamera)
            canvas->AlignCanvasRectTransformWithCamera();
}

// Takes control of the rect transform of a root screen-space canvas, or gives it up when the
// canvas no longer qualifies, then goes on to the nested canvases. Size and scale are chosen
// together, so that the rect covers its target whatever the scale factor.
void Canvas::UpdateCanvasRectTransform(bool alignWithCamera)
{
    const int mode = GetRenderMode();
    RectTransform* rect = GetGameObjectPtr() ? GetGameObject().QueryComponent<RectTransform>() : nullptr;
    if (m_ParentCanvas == nullptr && rect != nullptr &&
        (mode == kRenderModeScreenSpaceOverlay || mode == kRenderModeScreenSpaceCamera))
    {
        Transform* parent = rect->GetParent();
        // An overlay canvas under a parent is put back on the world plane z = 0, keeping its world
        // x and y. The parent's matrix turns that point into the local position.
        if (mode == kRenderModeScreenSpaceOverlay && parent != nullptr && std::fabs(rect->GetPosition().z) > 0.0001f)
        {
            const Vector3f world = rect->GetPosition();
            rect->SetLocalPositionWithoutNotification(
                parent->GetWorldToLocalMatrix().MultiplyPoint3(Vector3f(world.x, world.y, 0.0f)));
        }
        rect->SetDrivenByObject(this);
        // All bits set: every property of the rect counts as driven by the canvas.
        rect->SetDrivenProperties(RectTransform::DrivenProperties(-1));
        // With both anchors on the same point, the size delta set below is the full size and not
        // an addition to the parent's.
        rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
        rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
        rect->SetPivot(Vector2f(0.5f, 0.5f));
        const float scale = m_ScaleFactor;
        float width = 0.0f, height = 0.0f, unitsPerPixel = scale;
        Camera* camera = mode == kRenderModeScreenSpaceCamera ? GetCamera() : nullptr;
        // A camera-mode canvas without a camera takes the other branch and is laid out like an
        // overlay.
        if (camera != nullptr)
        {
            const Rectf pixels = camera->GetCameraRect();
            width = pixels.width;
            height = pixels.height;
            // Height of the view in world units at the canvas plane. An orthographic size is half
            // the height, so 5 gives 10. In perspective, a 60 degree field of view at distance 100
            // gives 200 * tan(30°), about 115.5. Divided by the pixel height this is the size of
            // one pixel: 10 over 1000 pixels is 0.01.
            const float extent =
                camera->GetOrthographic()
                    ? camera->GetOrthographicSize() * 2.0f
                    : m_PlaneDistance * 2.0f * std::tan(camera->GetFov() * 0.5f * 3.14159265f / 180.0f);
            // A view with no usable height falls back to 1, which avoids dividing by zero.
            unitsPerPixel = height == 0.0f || std::isnan(height) ? 1.0f : extent / height;
            unitsPerPixel *= scale;
        }
        else
        {
            const Vector2f display = CanvasManager::GetDisplaySize(m_TargetDisplay);
            width = display.x;
            height = display.y;
        }
        // The scale factor divides the size here and multiplies unitsPerPixel, so it cancels out
        // in the area covered: 1920 pixels at factor 2 give a width of 960 drawn at double scale.
        const Vector2f size(width / scale, height / scale);
        if (rect->GetSizeDelta() != size)
            rect->SetSizeDelta(size);
        const Vector3f uniform(unitsPerPixel, unitsPerPixel, unitsPerPixel);
        if (camera != nullptr)
        {
            if (rect->GetLocalScale() != uniform)
                rect->SetLocalScale(uniform);
            if (alignWithCamera)
                AlignCanvasRectTransformWithCamera();
        }
        else
        {
            // With the pivot in the middle, a 1920 by 1080 display puts the canvas at (960, 540),
            // so it spans from 0 to the full size.
            const Vector3f centre(width * 0.5f, height * 0.5f, 0.0f);
            const Vector3f inParent = parent ? parent->GetWorldToLocalMatrix().MultiplyPoint3(centre) : centre;
            const Vector2f anchored = rect->GetAnchoredPosition();
            const float dx = anchored.x - inParent.x, dy = anchored.y - inParent.y;
            // Squared distance: offsets up to 0.0001 units count as unmoved.
            if (dx * dx + dy * dy > 1e-8f)
                rect->SetAnchoredPosition(Vector2f(centre.x, centre.y));
            rect->SetPosition(centre);
            rect->SetRotation(Quaternionf::identity());
            const Vector3f parentScale = parent ? parent->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
            // Dividing by the parent's world scale cancels it: under a parent scaled by 2, a
            // wanted scale of 1 becomes 0.5. An axis with parent scale 0 is left undivided.
            rect->SetLocalScale(Vector3f(parentScale.x != 0.0f ? uniform.x / parentScale.x : uniform.x,
                                         parentScale.y != 0.0f ? uniform.y / parentScale.y : uniform.y,
                                         parentScale.z != 0.0f ? uniform.z / parentScale.z : uniform.z));
        }
        rect->QueueChanges();
    }
    else if (rect != nullptr && rect->GetDrivenByObject() == this)
    {
        // Releases the rect only if this canvas was driving it; another driver's hold is left
        // alone.
        rect->SetDrivenByObject(nullptr);
        rect->SetDrivenProperties(0);
    }
    for (Canvas* nested : m_NestedCanvases)
        nested->UpdateCanvasRectTransform(true);
}

void Canvas::AlignCanvasRectTransformWithCamera()
{
    if (m_ParentCanvas != nullptr || GetRenderMode() != kRenderModeScreenSpaceCamera)
        return;
    Camera* camera = GetCamera();
    RectTransform* rect = GetGameObjectPtr() ? GetGameObject().QueryComponent<RectTransform>() : nullptr;
    Transform* eye = camera ? TransformOf(*camera) : nullptr;
    // A camera on or below the canvas would move along with it, so each alignment would shift its
    // own target.
    if (rect == nullptr || eye == nullptr || IsChildOrSameTransform(*eye, *rect))
        return;
    const Quaternionf rotation = eye->GetRotation();
    // The point straight ahead of the camera at the plane distance: from (0, 0, -10) without
    // rotation and at distance 100 it is (0, 0, 90).
    const Vector3f target =
        eye->GetPosition() + RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, 1.0f)) * m_PlaneDistance;
    bool moved = false;
    if (SqrMagnitude(rect->GetPosition() - target) > 1e-10f)
    {
        rect->SetPositionWithoutNotification(target);
        moved = true;
    }
    const Quaternionf current = rect->GetRotation();
    // Exact comparison, unlike the position's tolerance of 0.00001 units; any differing component
    // rewrites the rotation.
    if (current.x != rotation.x || current.y != rotation.y || current.z != rotation.z || current.w != rotation.w)
    {
        rect->SetRotationWithoutNotification(rotation);
        moved = true;
    }
    rect->QueueChanges();
    // The setters above changed the transform directly, so the anchored position has to be brought
    // back in line with it.
    if (moved)
        rect->UpdateAnchorPositionIfTransformChanged(true);
}
} // namespace UI
