#pragma once
// The script-facing transform classes: Transform (position, rotation and
// scale in the parent-child hierarchy) and RectTransform (the UI layout
// rectangle), handles of the native transform components.
//
//   OrreryEngine::Transform* t = behaviour->get_transform();
//   t->set_position(Vector3(0.0f, 1.0f, 0.0f));             // world space
//   t->Rotate(Vector3(0.0f, 90.0f, 0.0f), Space::Self);     // about its own axes
//   t->SetParentKeepingWorld(other, false);                 // local values stay
//   for (Transform* child = ...; ...) t->GetChild(i);         // "Transform child out of bounds" past the end
//
// Members reach the engine only through TransformInternalCalls.def; a
// destroyed transform raises NullReferenceException. Main thread.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
// The axes of Rotate: Self is the transform's own; any other value is World.
enum class Space : int32_t
{
    World = 0,
    Self = 1
};

class Transform : public Component
{
public:
    Vector3 get_position();
    void set_position(Vector3 value);
    Vector3 get_localPosition();
    void set_localPosition(Vector3 value);
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
    Quaternion get_localRotation();
    void set_localRotation(Quaternion value);
    Vector3 get_localScale();
    void set_localScale(Vector3 value);
    Vector3 get_eulerAngles();
    void set_eulerAngles(Vector3 value);
    Vector3 get_localEulerAngles();
    void set_localEulerAngles(Vector3 value);
    Vector3 get_right();
    Vector3 get_up();
    Vector3 get_forward();
    Matrix4x4 get_worldToLocalMatrix();
    Matrix4x4 get_localToWorldMatrix();

    Transform* get_parent();
    void set_parent(Transform* parent);
    void SetParent(Transform* parent);
    void SetParentKeepingWorld(Transform* parent, bool worldPositionStays);

    void Rotate(Vector3 eulerAngles, Space relativeTo = Space::Self);
    void RotateXYZ(float xAngle, float yAngle, float zAngle, Space relativeTo = Space::Self);
    void RotateAxis(Vector3 axis, float angle);
    void RotateAxisSpace(Vector3 axis, float angle, Space relativeTo);
    void RotateAroundInternal(Vector3 axis, float radians);
    void LookAt(Vector3 worldPosition);

    Vector3 TransformDirection(Vector3 direction);
    Vector3 InverseTransformDirection(Vector3 direction);
    Vector3 TransformPoint(Vector3 position);
    Vector3 InverseTransformPoint(Vector3 position);

    int32_t get_childCount();
    void SetAsFirstSibling();
    bool IsChildOf(Transform* parent);
    Transform* GetChild(int32_t index);
    corvid::IEnumerator* GetEnumerator();
};

// Walks a transform's children by index, reading the count at every step.
class TransformEnumerator : public corvid::Object
{
public:
    Transform* outer = nullptr;
    int32_t currentIndex = -1;

    bool MoveNext();
    corvid::Object* get_Current();
    void Reset() { currentIndex = -1; }
};

class RectTransform;
// Called when the native side asks scripts to re-apply the values they drive.
class ReapplyDrivenProperties : public corvid::MulticastDelegate
{
};

class RectTransform : public Transform
{
public:
    // The edges of SetInsetAndSizeFromParentEdge and the axes of SetSizeWithCurrentAnchors.
    enum Edge : int32_t
    {
        Left = 0,
        Right = 1,
        Top = 2,
        Bottom = 3
    };
    enum Axis : int32_t
    {
        Horizontal = 0,
        Vertical = 1
    };

    static ReapplyDrivenProperties* s_ReapplyDrivenProperties;

    Rect get_rect();
    Vector2 get_anchorMin();
    void set_anchorMin(Vector2 value);
    Vector2 get_anchorMax();
    void set_anchorMax(Vector2 value);
    Vector2 get_anchoredPosition();
    void set_anchoredPosition(Vector2 value);
    Vector2 get_sizeDelta();
    void set_sizeDelta(Vector2 value);
    Vector2 get_pivot();
    void set_pivot(Vector2 value);

    void set_offsetMin(Vector2 value);
    void set_offsetMax(Vector2 value);
    void SetInsetAndSizeFromParentEdge(int32_t edge, float inset, float size);
    void SetSizeWithCurrentAnchors(int32_t axis, float size);
    void GetLocalCorners(corvid::Array* corners);
    void GetWorldCorners(corvid::Array* corners);
    Vector2 GetParentSize();

    static void add_reapplyDrivenProperties(ReapplyDrivenProperties* handler);
    static void remove_reapplyDrivenProperties(ReapplyDrivenProperties* handler);
    static void SendReapplyDrivenProperties(RectTransform* driven);
};

// Scripts declare the values they drive with it; it records nothing at run time.
// The properties a driver may claim, as flags in the order of the stored values.
enum class DrivenTransformProperties : int32_t
{
    None = 0,
    All = -1,
    AnchoredPositionX = 1 << 1,
    AnchoredPositionY = 1 << 2,
    AnchoredPositionZ = 1 << 3,
    Rotation = 1 << 4,
    ScaleX = 1 << 5,
    ScaleY = 1 << 6,
    ScaleZ = 1 << 7,
    AnchorMinX = 1 << 8,
    AnchorMinY = 1 << 9,
    AnchorMaxX = 1 << 10,
    AnchorMaxY = 1 << 11,
    SizeDeltaX = 1 << 12,
    SizeDeltaY = 1 << 13,
    PivotX = 1 << 14,
    PivotY = 1 << 15
};

struct DrivenRectTransformTracker
{
    uint8_t m_Unused = 0;
    void Add(corvid::Object* driver, RectTransform* rectTransform, DrivenTransformProperties drivenProperties);
    void Clear();
};
} // namespace OrreryEngine

// Registers the transform classes into the engine's core assembly, after the
// engine classes and the value types. False (logged) when a class failed.
bool RegisterEngineTransformClasses(corvid::Image* image);
