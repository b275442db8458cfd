/*
 * Keeps a stack of nested clip rectangles and a GUI matrix, and derives from them the visible
 * area, the event's local mouse values and the repaint projection. Pushed rectangles are stored in
 * unclipped GUI coordinates with the parent's cut applied, so Apply needs just the top entry.
 * Push, Pop, SetUserMatrix and BeginOnGUI end in Apply when they succeed; it computes the visible
 * rectangle first, because the mouse test and the repaint setup read it. BeginOnGUI must come
 * first, with an absolute mouse position in the event, and EndOnGUI puts that position back.
 */
#include "Modules/IMGUI/GUIClip.h"

#include "Modules/IMGUI/GUIEventTypes.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector3.h"

#include <algorithm>
#include <cmath>

namespace gui_clip_detail
{
const GUIClip& RootGUIClip()
{
    static const GUIClip s_Root = []
    {
        GUIClip clip;
        clip.m_PhysicalRect = kRootClipRect;
        clip.m_Rect = kRootClipRect;
        // Cancels the rectangle's corner at -10000: corner plus scroll offset is 0, so local and
        // unclipped coordinates coincide for this clip.
        clip.m_ScrollOffset = Vector2f(10000.0f, 10000.0f);
        return clip;
    }();
    return s_Root;
}

Vector2f TransformPoint(const Matrix4x4f& m, const Vector2f& p)
{
    // The point lies at z = 0, so the matrix's third column drops out of the sums.
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0, 0);
    return Vector2f(x / w, y / w);
}

// Bounding box of a rectangle's corners mapped through m.
static Rectf TransformedBounds(const Matrix4x4f& m, const Rectf& r)
{
    // All four corners are needed, since under a rotation any of them can be the extreme one. A 10
    // by 10 square turned by 45 degrees gives a box about 14.1 wide, so the result can be larger
    // than the shape it encloses.
    const Vector2f corners[4] = {TransformPoint(m, Vector2f(r.x, r.y)), TransformPoint(m, Vector2f(r.GetXMax(), r.y)),
                                 TransformPoint(m, Vector2f(r.x, r.GetYMax())),
                                 TransformPoint(m, Vector2f(r.GetXMax(), r.GetYMax()))};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vector2f& c : corners)
    {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return Rectf(minX, minY, maxX - minX, maxY - minY);
}

static bool Overlaps(const Rectf& a, const Rectf& b)
{
    // The comparisons are strict, so rectangles that merely share an edge count as overlapping.
    return !(a.GetXMax() < b.x || b.GetXMax() < a.x || a.GetYMax() < b.y || b.GetYMax() < a.y);
}
} // namespace gui_clip_detail

using namespace gui_clip_detail;

GUIClipState::GUIClipState()
{
    // The two matrices must stay a matching pair: drawing uses the matrix, while Apply and Clip
    // rely on the inverse.
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
}

void GUIClipState::Push(InputEvent& event, const Rectf& screenRect, Vector2f scrollOffset, const Vector2f& renderOffset,
                        bool resetOffset)
{
    const GUIClip* parent = GetTop();
    float x = screenRect.x, y = screenRect.y;
    float xMax, yMax;
    Vector2f parentGlobal(0, 0), parentRender(0, 0);
    if (parent != nullptr)
    {
        const Rectf& physical = parent->m_PhysicalRect;
        // Parent local to unclipped coordinates. With a parent at (10, 10, 100, 50) scrolled by
        // (0, -20), a child (0, 10, 50, 30) starts at y = 10 + 10 - 20 = 0. The parent begins at
        // 10, so y becomes 10, the child's scroll offset drops by 10 and its height shrinks from
        // 30 to 20.
        x = screenRect.x + physical.x + parent->m_ScrollOffset.x;
        y = screenRect.y + physical.y + parent->m_ScrollOffset.y;
        xMax = x + screenRect.width;
        yMax = y + screenRect.height;
        // What the parent cuts away on the left and top moves into the scroll offset,
        // so the contents keep their local coordinates.
        if (x < physical.x)
        {
            scrollOffset.x += x - physical.x;
            x = physical.x;
        }
        if (y < physical.y)
        {
            scrollOffset.y += y - physical.y;
            y = physical.y;
        }
        // The outer max keeps a child that lies wholly outside its parent at zero size instead of
        // a negative one.
        xMax = std::max(std::min(xMax, physical.GetXMax()), x);
        yMax = std::max(std::min(yMax, physical.GetYMax()), y);
        parentGlobal = parent->m_GlobalScrollOffset;
        parentRender = parent->m_RenderOffset;
    }
    else
    {
        xMax = x + screenRect.width;
        yMax = y + screenRect.height;
    }
    float width = xMax - x, height = yMax - y;

    GUIClip clip;
    clip.m_Rect = screenRect;
    if (!resetOffset)
    {
        clip.m_PhysicalRect = Rectf(x, y, width, height);
        clip.m_ScrollOffset = scrollOffset;
        clip.m_GlobalScrollOffset = parentGlobal + scrollOffset;
        clip.m_RenderOffset = parentRender + renderOffset;
    }
    else
    {
        // Undoes the matrix scale around the rectangle's centre. With a scale of 2, a is about
        // 0.5, and a width of 100 at x = 10 becomes 50 at x = 35, with the centre still at 60. The
        // small term keeps a scale of exactly 0 from dividing by zero.
        const float a = 1.0f / (m_Matrix.Get(0, 0) + 1e-6f);
        const float b = 1.0f / (m_Matrix.Get(1, 1) + 1e-6f);
        x += width * (1.0f - a) * 0.5f;
        y += height * (1.0f - b) * 0.5f;
        width *= a;
        height *= b;
        clip.m_PhysicalRect = Rectf(x, y, width, height);
        // The caller's scrollOffset has no effect on this path: the offset is the matrix
        // translation divided by the scale, so a translation of 30 at scale 2 gives 15.
        clip.m_ScrollOffset = Vector2f(m_Matrix.Get(0, 3) * a, m_Matrix.Get(1, 3) * b);
        clip.m_GlobalScrollOffset = parentGlobal + clip.m_ScrollOffset;
        clip.m_RenderOffset = renderOffset + clip.m_ScrollOffset + Vector2f(x, y);
    }
    // The push may reallocate the stack, so the parent pointer must not be used after it.
    m_Stack.push_back(clip);
    Apply(event);
}

void GUIClipState::Pop(InputEvent& event)
{
    if (m_Stack.empty())
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    Apply(event);
}

void GUIClipState::Apply(InputEvent& event)
{
    // The mean length of the two transformed axes: scales of 2 and 4 give 3. Lengths, unlike the
    // diagonal entries, do not change under rotation.
    m_PixelScale = (Magnitude(m_Matrix.GetAxisX()) + Magnitude(m_Matrix.GetAxisY())) * 0.5f;

    // The top-level rectangle is brought back through the inverse, so it can be compared with
    // clips that are stored before the matrix is applied.
    const Rectf bounds = TransformedBounds(m_InverseMatrix, m_TopLevelRect);
    if (m_Stack.empty())
        m_VisibleRect = bounds;
    else
    {
        const GUIClip& top = m_Stack.back();
        const Rectf& physical = top.m_PhysicalRect;
        if (physical.width > 1e-5f && bounds.width > 1e-5f && bounds.height > 1e-5f && physical.height > 1e-5f)
        {
            // Both rectangles are intersected in the top clip's local coordinates, where its own
            // area starts at minus the scroll offset. A clip at (10, 10, 100, 50) scrolled by (0,
            // -20) has the visible rectangle (0, 20, 100, 50) under an identity matrix.
            const float u = bounds.x - (physical.x + top.m_ScrollOffset.x);
            const float v = bounds.y - (physical.y + top.m_ScrollOffset.y);
            const float left = std::max(u, -top.m_ScrollOffset.x);
            const float right = std::min(u + bounds.width, -top.m_ScrollOffset.x + physical.width);
            const float upper = std::max(v, -top.m_ScrollOffset.y);
            const float lower = std::min(v + bounds.height, -top.m_ScrollOffset.y + physical.height);
            m_VisibleRect = Rectf(left, upper, right - left, lower - upper);
        }
        else
            m_VisibleRect = Rectf(0, 0, 0, 0);
    }

    // Must follow the visible rectangle, which the inside test reads when the stack is empty.
    CalculateMouseValues(event);
    if (event.type == IMGUI::kRepaint)
        SetUpRepaint(event);
}

Vector2f GUIClipState::Clip(const Vector2f& absolute) const
{
    // The matrix is undone before the clip offsets are subtracted, because those offsets are in
    // unclipped coordinates. With an identity matrix and a clip at (10, 10) scrolled by (0, -20),
    // the point (15, 40) becomes (5, 50).
    Vector2f p = TransformPoint(m_InverseMatrix, absolute);
    if (const GUIClip* top = GetTop())
        p = p - Vector2f(top->m_PhysicalRect.x, top->m_PhysicalRect.y) - top->m_ScrollOffset;
    return p;
}

Vector2f GUIClipState::Unclip(const Vector2f& local) const
{
    Vector2f p = TransformPoint(m_Matrix, local);
    if (const GUIClip* top = GetTop())
        p = p + top->m_ScrollOffset + Vector2f(top->m_PhysicalRect.x, top->m_PhysicalRect.y);
    return p;
}

void GUIClipState::CalculateMouseValues(InputEvent& event)
{
    // Starts from the remembered absolute position and not from the event's current one, so
    // repeated pushes and pops do not add up their offsets.
    event.mousePosition = Clip(m_AbsoluteMouse);
    const Vector2f unclipped = TransformPoint(m_InverseMatrix, m_AbsoluteMouse);
    bool inside;
    if (m_Stack.empty())
    {
        // Without a clip, the tested area is the box around the visible and root rectangles when
        // they overlap, otherwise the visible rectangle alone.
        Rectf area = m_VisibleRect;
        if (Overlaps(m_VisibleRect, kRootClipRect))
        {
            const float minX = std::min(m_VisibleRect.x, kRootClipRect.x);
            const float minY = std::min(m_VisibleRect.y, kRootClipRect.y);
            const float maxX = std::max(m_VisibleRect.GetXMax(), kRootClipRect.GetXMax());
            const float maxY = std::max(m_VisibleRect.GetYMax(), kRootClipRect.GetYMax());
            area = Rectf(minX, minY, maxX - minX, maxY - minY);
        }
        inside = area.Contains(unclipped.x, unclipped.y);
    }
    else
        inside = m_Stack.back().m_PhysicalRect.Contains(unclipped.x, unclipped.y);
    m_MouseInside = inside ? 1 : 0;
    // A scroll wheel's delta is the scroll amount, not a movement.
    if (event.type != IMGUI::kScrollWheel)
        event.delta = event.mousePosition - Clip(m_AbsoluteMousePrevious);
}

void GUIClipState::SetUserMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    // Inverts into a local first, so a refused matrix leaves the current pair and the derived
    // values untouched.
    Matrix4x4f inverse;
    if (!InvertMatrix4x4_Full(matrix.GetPtr(), inverse.GetPtr()))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you "
                    "scale by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    Apply(event);
}

void GUIClipState::LoadPixelMatrix(float left, float right, float bottom, float top, const Matrix4x4f& matrix)
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    projection.SetOrtho(left, right, bottom, top, -1.0f, 100.0f);
    // The GUI matrix is folded into the projection and the view stays identity, so vertices go in
    // as local GUI coordinates.
    projection *= matrix;
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void GUIClipState::BeginOnGUI(InputEvent& event)
{
    // The event must hold absolute values here. The previous position is kept in place of the
    // delta, so both ends of the movement can be mapped through whichever clip is on top.
    m_AbsoluteMouse = event.mousePosition;
    m_AbsoluteMousePrevious = event.mousePosition - event.delta;
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_Stack.clear();
    // Has to be set before Apply, which derives the visible rectangle from it.
    m_TopLevelRect = kRootClipRect;
    Apply(event);
}

void GUIClipState::EndOnGUI(InputEvent& event)
{
    // Leftover clips under a used or ignored event are not reported; they stay until the next
    // BeginOnGUI clears the stack.
    if (event.type != IMGUI::kIgnore && event.type != IMGUI::kUsed && !m_Stack.empty())
    {
        ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
        m_Stack.clear();
    }
    m_PixelScale = 1.0f;
    event.mousePosition = m_AbsoluteMouse;
    // Rebuilds the delta the event arrived with, which also restores it after a matrix had scaled
    // it.
    event.delta = m_AbsoluteMouse - m_AbsoluteMousePrevious;
}

void GUIClipState::SetUpRepaint(const InputEvent& event)
{
    (void)event;
    const GUIClip& top = m_Stack.empty() ? RootGUIClip() : m_Stack.back();
    const float width = std::max(top.m_PhysicalRect.width, 0.0f);
    const float height = std::max(top.m_PhysicalRect.height, 0.0f);
    const Vector2f origin = Vector2f(top.m_PhysicalRect.x, top.m_PhysicalRect.y) - top.m_RenderOffset;

    float targetWidth = 0, targetHeight = 0;
    if (RenderTexture* active = RenderTexture::GetActive())
    {
        targetWidth = float(active->GetWidth());
        targetHeight = float(active->GetHeight());
    }
    else if (ScreenManager* screen = GetScreenManagerPtr())
    {
        targetWidth = float(screen->GetWidth());
        targetHeight = float(screen->GetHeight());
    }
    // Without a target size the scale below would divide by zero, so the device is left as it was.
    if (targetWidth <= 0 || targetHeight <= 0)
        return;

    // The viewport covers the whole target while the projection spans the clip's size, so points
    // are scaled by clip size over target size. For a 200 wide target and a 100 wide clip at x =
    // 10, with no offsets, local 0 maps to 0.5 * 10 = 5 of 100 units, which is pixel 10.
    const Vector2f scale(width / targetWidth, height / targetHeight);
    const Vector2f t = TransformPoint(m_Matrix, origin);
    Matrix4x4f placement;
    placement.SetIdentity();
    placement.Get(0, 0) = scale.x;
    placement.Get(1, 1) = scale.y;
    placement.Get(0, 3) = scale.x * t.x;
    placement.Get(1, 3) = scale.y * t.y;
    Matrix4x4f matrix;
    MultiplyMatrices4x4(placement, m_Matrix, matrix);

    SetGLViewport(Rectf(0, 0, targetWidth, targetHeight));
    Vector2f q = TransformPoint(m_Matrix, Vector2f(-top.m_ScrollOffset.x, -top.m_ScrollOffset.y));
    q = Vector2f(q.x * scale.x, q.y * scale.y);
    // Dividing the projected extent by this makes one point cover that many pixels; a value of
    // zero or less counts as 1.
    const float pixelsPerPoint = m_PixelsPerPoint > 0 ? m_PixelsPerPoint : 1.0f;
    LoadPixelMatrix(q.x, q.x + top.m_PhysicalRect.width / pixelsPerPoint,
                    q.y + top.m_PhysicalRect.height / pixelsPerPoint, q.y, matrix);
    // The rectangle is in the top clip's local coordinates, the same space as the vertices drawn
    // under it.
    GUIStyle::SetGUIClipRect(m_VisibleRect);
}
