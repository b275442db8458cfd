#pragma once
// The clip stack of one display's GUI with the GUI matrix. Groups, scroll views
// and windows push rectangles; after every change the state derives the
// visible part of the top clip, the event's mouse position and delta in the top
// clip's coordinates and, during a repaint, the device projection and the clip
// rectangle the GUI shaders sample against:
//
//   GUIClipState& clip = state.m_Clip;
//   clip.BeginOnGUI(event);                             // absolute mouse remembered
//   clip.Push(event, Rectf(10, 10, 100, 50), Vector2f(0, -20), Vector2f(0, 0), false);
//   ... event.mousePosition is local to the pushed rectangle ...
//   clip.Pop(event);
//   clip.EndOnGUI(event);                               // mouse absolute again
//
// Main thread only; one clip state per display.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <vector>

struct InputEvent;

struct GUIClip
{
    Rectf m_PhysicalRect; // visible part, unclipped GUI coordinates, cut to the parent
    Rectf m_Rect;         // as pushed, parent's local coordinates
    Vector2f m_ScrollOffset = Vector2f(0, 0);
    Vector2f m_GlobalScrollOffset = Vector2f(0, 0);
    Vector2f m_RenderOffset = Vector2f(0, 0);
};

namespace gui_clip_detail
{
// The area that stands for "no clip", and the clip of an empty stack.
constexpr Rectf kRootClipRect(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
const GUIClip& RootGUIClip();
// p through m as (x, y, 0, 1), divided by w; (0, 0) when |w| <= 1e-7.
Vector2f TransformPoint(const Matrix4x4f& m, const Vector2f& p);
} // namespace gui_clip_detail

class GUIClipState
{
public:
    GUIClipState();

    void Push(InputEvent& event, const Rectf& screenRect, Vector2f scrollOffset, const Vector2f& renderOffset,
              bool resetOffset);
    void Pop(InputEvent& event);
    void Apply(InputEvent& event);

    // Absolute point to the top clip's local coordinates, and back.
    Vector2f Clip(const Vector2f& absolute) const;
    Vector2f Unclip(const Vector2f& local) const;

    // An invertible matrix replaces the GUI matrix; any other is refused with an error.
    void SetUserMatrix(InputEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetUserMatrix() const { return m_Matrix; }
    float EstimatedPixelPerPointScale() const { return m_PixelScale; }
    void CalculateMouseValues(InputEvent& event);
    static void LoadPixelMatrix(float left, float right, float bottom, float top, const Matrix4x4f& matrix);

    void BeginOnGUI(InputEvent& event);
    void EndOnGUI(InputEvent& event);
    void EndThroughException() { m_Stack.clear(); }

    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    const Rectf& GetTopLevelRect() const { return m_TopLevelRect; }
    bool IsMouseInside() const { return m_MouseInside != 0; }
    size_t GetCount() const { return m_Stack.size(); }
    const GUIClip* GetTop() const { return m_Stack.empty() ? nullptr : &m_Stack.back(); }

    // Pixels per point of the display whose GUI this is (the projection divides by it).
    void SetPixelsPerPoint(float pixelsPerPoint) { m_PixelsPerPoint = pixelsPerPoint; }

private:
    void SetUpRepaint(const InputEvent& event);

    std::vector<GUIClip> m_Stack;
    float m_PixelScale = 1.0f;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMouse = Vector2f(0, 0);
    Vector2f m_AbsoluteMousePrevious = Vector2f(0, 0);
    Rectf m_VisibleRect;
    Rectf m_TopLevelRect;
    int m_MouseInside = 0;
    float m_PixelsPerPoint = 1.0f;
};
