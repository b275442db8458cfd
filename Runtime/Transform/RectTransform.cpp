/*
 * Places UI rectangles: turns anchors, pivot, size delta and anchored position into a local x and
 * y and a rectangle around the pivot, and turns plain Transform moves back into an anchored
 * position. The setters first catch up on pending moves, then store the field and recompute, and a
 * changed rectangle carries on to the children. Pending moves are marked by the rect system's
 * change bit; they are converted by the next outermost operation nearby, by the per-frame step, or
 * just before a parent change. The class's own placements skip that bit. Dimension messages may
 * destroy transforms, so code that goes on after sending them looks transforms up again by
 * instance id.
 */
#include "Runtime/Transform/RectTransform.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/Transform/TransformAccessMath.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include <cstdlib>
#include <cstring>

TransformChangeSystemHandle gRectTransformGlobalTChangeSystem = kInvalidTransformChangeSystemHandle;
TransformHierarchyChangeSystemHandle gRectTransformParentHierarchyChangeSystem = kInvalidTransformChangeSystemHandle;

namespace rect_transform_detail
{
RectTransformReapplyDrivenPropertiesInvoker* s_ReapplyInvoker = nullptr;

// With both anchors on one point the span between them is zero, so the size delta is the size
// itself: the defaults give a 100 by 100 rectangle, (-50, -50, 100, 100) around the pivot.
const Vector2f kDefaultAnchor(0.5f, 0.5f);
const Vector2f kDefaultSizeDelta(100.0f, 100.0f);
const Vector2f kDefaultPivot(0.5f, 0.5f);

// The rect system's bit in the per-slot masks; 0 while it is not registered.
uint64_t RectSystemMask()
{
    const TransformChangeSystemHandle handle = gRectTransformGlobalTChangeSystem;
    // A handle of 3 gives the mask 8. Handles from 64 up have no bit in a 64-bit mask, and
    // shifting by them would be undefined; with a mask of 0 the catch-up returns early.
    return handle < 64 ? uint64_t(1) << handle : 0;
}

// Raises the nesting depth of rect-transform operations for a scope.
struct EnterScope
{
    EnterScope() { ++UI::RectTransform::s_EnterCounter; }
    ~EnterScope() { --UI::RectTransform::s_EnterCounter; }
    // A copied scope would lower the counter twice for one raise, and the catch-up relies on the
    // depth being exact.
    EnterScope(const EnterScope&) = delete;
    EnterScope& operator=(const EnterScope&) = delete;
};

struct PostLateUpdateUpdateRectTransformRegistrator
{
    static void Forward() { UI::RectTransform::UpdateIfTransformDispatchIsDirty(); }
};

// Pending plain moves are converted while the old parent is still in place, because an anchored
// position is measured against the parent's rectangle. Left until later, the move would be
// overwritten when HandleParentHierarchyChanges places the transform from its stored anchored
// position.
void OnBeforeTransformParentChanged(Object*, int, MessageData&)
{
    UI::RectTransform::UpdateIfTransformDispatchIsDirty();
}

// Floats as sign-magnitude integers.
int32_t FloatBits(float f)
{
    int32_t bits;
    // Copying the bytes avoids reading a float through an int pointer, which is undefined.
    // Neighbouring floats of one sign get neighbouring integers: 1.0f is 0x3F800000 and the next
    // float up is 0x3F800001.
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// The ids of the rect transforms among the accesses: they stay valid across updates that send
// messages, which the accesses do not.
template <class Access> void CollectRectTransformIDs(const Access* accesses, size_t count, dynamic_array<int>& outIDs)
{
    outIDs.reserve(outIDs.size() + count);
    for (size_t i = 0; i < count; ++i)
        if (UI::RectTransform* rect =
                UI::AsRectTransform(accesses[i].hierarchy->mainThreadOnlyTransformPointers[accesses[i].index]))
            outIDs.push_back(rect->GetInstanceID());
}

// Counts the representable floats between the two values, so the tolerance grows with their
// magnitude. With maxUlps 10, 1.0f still matches the tenth float above it, while two tiny values
// of opposite sign differ.
bool CompareFloatRobust(float a, float b, int maxUlps)
{
    const int32_t ia = FloatBits(a);
    const int32_t ib = FloatBits(b);
    // Different signs: only 0 and -0 are equal.
    if ((ia < 0) != (ib < 0))
        return a == b;
    const int64_t difference = int64_t(ia) - int64_t(ib);
    return (difference < 0 ? -difference : difference) <= maxUlps;
}
} // namespace rect_transform_detail

void SetRectTransformReapplyDrivenPropertiesInvoker(RectTransformReapplyDrivenPropertiesInvoker* invoker)
{
    rect_transform_detail::s_ReapplyInvoker = invoker;
}

namespace UI
{
int32_t RectTransform::s_EnterCounter = 0;

RectTransform* AsRectTransform(Object* object)
{
    // Null is accepted, so the results of GetParent and IDToPointer can be passed in unchecked.
    if (object == nullptr || !object->Is<RectTransform>())
        return nullptr;
    return dynamic_cast<RectTransform*>(object);
}

// The rectangle starts out empty and dirty, so the first GetRect computes it from the defaults or
// from whatever was loaded in between.
RectTransform::RectTransform(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Rect(0.0f, 0.0f, 0.0f, 0.0f), m_AnchorMin(rect_transform_detail::kDefaultAnchor),
      m_AnchorMax(rect_transform_detail::kDefaultAnchor), m_AnchoredPosition(0.0f, 0.0f),
      m_SizeDelta(rect_transform_detail::kDefaultSizeDelta), m_Pivot(rect_transform_detail::kDefaultPivot),
      m_AwakePlacement(false), m_RectDirty(true)
{
}

RectTransform::~RectTransform() {}

void RectTransform::InitializeClass()
{
    // Transfer names this field m_AnchoredPosition; the conversion lets data that calls it
    // m_Position match.
    RegisterAllowNameConversion("RectTransform", "m_Position", "m_AnchoredPosition");

    if (ITransformChangeDispatch* changes = TransformChangeDispatch::gTransformChangeDispatch)
        gRectTransformGlobalTChangeSystem = changes->RegisterPermanentInterestSystem(
            "gRectTransformGlobalTChangeSystem", *TypeOf<RectTransform>(), ITransformChangeDispatch::kInterestPosition);
    if (TransformHierarchyChangeDispatch* hierarchy = gTransformHierarchyChangeDispatch)
        gRectTransformParentHierarchyChangeSystem = hierarchy->RegisterPermanentInterestSystem(
            "gRectTransformParentHierarchyChangeSystem", *TypeOf<RectTransform>(),
            ITransformHierarchyChangeDispatch::kHierarchyParent, &RectTransform::HandleParentHierarchyChanges);

    // Converts once per frame the moves that no rect-transform operation has caught up on.
    gPlayerLoopCallbacks.PostLateUpdate.UpdateRectTransform =
        &rect_transform_detail::PostLateUpdateUpdateRectTransformRegistrator::Forward;
    MessageHandler::Get().RegisterMessageCallback(TypeOf<RectTransform>(), kBeforeTransformParentChanged,
                                                  &rect_transform_detail::OnBeforeTransformParentChanged, nullptr);
    InitializeRectTransformAnimationBindingInterface();
}

void RectTransform::CleanupClass()
{
    CleanupRectTransformAnimationBindingInterface();
    // The systems and the step go with the engine; dropping them keeps a restart from
    // running stale handles.
    if (TransformChangeDispatch* changes = TransformChangeDispatch::gTransformChangeDispatch)
        changes->UnregisterSystem(gRectTransformGlobalTChangeSystem);
    if (TransformHierarchyChangeDispatch* hierarchy = gTransformHierarchyChangeDispatch)
        hierarchy->UnregisterSystem(gRectTransformParentHierarchyChangeSystem);
    // The change handle also feeds RectSystemMask, so resetting it turns off the catch-up and the
    // per-frame update.
    gRectTransformGlobalTChangeSystem = kInvalidTransformChangeSystemHandle;
    gRectTransformParentHierarchyChangeSystem = kInvalidTransformChangeSystemHandle;
    // Cleared only while it still holds this class's function, so a callback put there by other
    // code stays.
    if (gPlayerLoopCallbacks.PostLateUpdate.UpdateRectTransform ==
        &rect_transform_detail::PostLateUpdateUpdateRectTransformRegistrator::Forward)
        gPlayerLoopCallbacks.PostLateUpdate.UpdateRectTransform = nullptr;
}
} // namespace UI

template <class TransferFunction> void UI::RectTransform::Transfer(TransferFunction& transfer)
{
    // A clone's data copy (the pass that skips component links) would read the source's father
    // and children into the copy, over the links the hierarchy copy already gave it.
    const bool keepLinks = transfer.IsReading() && (transfer.GetFlags() & kSkipComponentLinks) != 0;
    // Both links have to be read before Super::Transfer, which overwrites them when reading.
    Transform* const father = GetParent();
    TransformComList children(kMemTempAlloc);
    if (keepLinks)
        children = GetChildrenInternal();

    // Transform's part copies the live local values into its fields before writing.
    Super::Transfer(transfer);

    if (keepLinks)
    {
        SetParentInternal(father);
        GetChildrenInternal() = children;
    }
    transfer.Transfer(m_AnchorMin, "m_AnchorMin", kTransferSmallValueTypeMask);
    transfer.Transfer(m_AnchorMax, "m_AnchorMax", kTransferSmallValueTypeMask);
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition", kTransferSmallValueTypeMask);
    transfer.Transfer(m_SizeDelta, "m_SizeDelta", kTransferSmallValueTypeMask);
    transfer.Transfer(m_Pivot, "m_Pivot", kTransferSmallValueTypeMask);
    // The rectangle is not serialized, so after a read m_Rect still belongs to the former values
    // and must be recomputed before use.
    if (transfer.IsReading())
        m_RectDirty = true;
}

IMPLEMENT_REGISTER_CLASS(UI::RectTransform)
IMPLEMENT_OBJECT_SERIALIZE(UI::RectTransform)

namespace UI
{
// ---------------------------------------------------------------------------------------
// Life

void RectTransform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    rect_transform_detail::EnterScope scope;
    const int selfID = GetInstanceID();
    // On activation, moves made through the plain interface are converted first. Otherwise the
    // placement below would put the transform back where the old anchored position says.
    if ((mode & kActivateAwakeFromLoad) != 0)
        UpdateAnchorPositionIfTransformChanged(true);
    const bool quiet = (mode & (1 | kInstantiateOrCreateFromCodeAwakeFromLoad | kActivateAwakeFromLoad)) != 0;
    // While this is set, UpdateRectTransform places the transform from its stored anchored
    // position instead of deriving the anchored position from a local position that may not be
    // laid out yet. It can be reached during the update when a message receiver triggers the
    // dispatch.
    m_AwakePlacement = true;
    UpdatePosAndRectRecursive(!quiet, nullptr);
    // A receiver of the messages may have destroyed this transform.
    if (Object::IDToPointer(selfID) != this)
        return;
    m_AwakePlacement = false;
    // The test is for exactly the activation mode: activation combined with other bits stays quiet
    // and does not ask for driven values.
    if (mode == kActivateAwakeFromLoad || !quiet)
        SendReapplyDrivenProperties();
}

void RectTransform::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    const int selfID = GetInstanceID();
    if (operation == kWillDestroySingleComponentDeactivate)
    {
        // The removal is broadcast before driven values are re-applied. A receiver may destroy
        // this transform, hence the lookup by id before going on.
        MessageData data;
        BroadcastMessageAny(kOnRectTransformRemoved, data);
        if (Object::IDToPointer(selfID) != this)
            return;
    }
    SendReapplyDrivenProperties();
}

void RectTransform::Reset()
{
    Super::Reset();
    m_AnchorMin = rect_transform_detail::kDefaultAnchor;
    m_AnchorMax = rect_transform_detail::kDefaultAnchor;
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = rect_transform_detail::kDefaultSizeDelta;
    m_Pivot = rect_transform_detail::kDefaultPivot;
    // Nothing is recomputed here; the next GetRect, or a child that needs this rectangle, does it.
    m_RectDirty = true;
}

void RectTransform::ResetReplacement()
{
    // The replacing code sets the anchored position from the former local position.
    m_AnchorMin = rect_transform_detail::kDefaultAnchor;
    m_AnchorMax = rect_transform_detail::kDefaultAnchor;
    m_SizeDelta = rect_transform_detail::kDefaultSizeDelta;
    m_Pivot = rect_transform_detail::kDefaultPivot;
    m_RectDirty = true;
    SmartReset();
}

void RectTransform::SmartReset()
{
    // Sizing from a sprite renderer of the game object; there is no such component here.
    Super::SmartReset();
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (!IsManagerContextAvailable(ManagerContext::kMonoManager))
        return;
    if (rect_transform_detail::s_ReapplyInvoker != nullptr)
        rect_transform_detail::s_ReapplyInvoker(Scripting::ScriptingWrapperFor(this));
}

// ---------------------------------------------------------------------------------------
// Values

Vector2f RectTransform::GetAnchoredPosition()
{
    rect_transform_detail::EnterScope scope;
    UpdateAnchorPositionIfTransformChanged(true);
    return m_AnchoredPosition;
}

// The field is a member of this object, so it may be touched only after the id check: the catch-up
// can send messages that destroy the transform. The catch-up has to come before the write, or a
// pending SetLocalPosition would be lost when the recompute places the transform from the old
// anchored position. A value within kMaxUlpsForChange of the stored one causes no write, update or
// message.
void RectTransform::SetVectorField(Vector2f& field, const Vector2f& value)
{
    rect_transform_detail::EnterScope scope;
    const int selfID = GetInstanceID();
    UpdateAnchorPositionIfTransformChanged(true);
    if (Object::IDToPointer(selfID) != this || CompareVector2fRobust(field, value, kMaxUlpsForChange))
        return;
    field = value;
    UpdatePosAndRectRecursive(true, nullptr);
}

void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    SetVectorField(m_AnchoredPosition, value);
}

void RectTransform::SetAnchorMin(const Vector2f& value)
{
    SetVectorField(m_AnchorMin, value);
}

void RectTransform::SetAnchorMax(const Vector2f& value)
{
    SetVectorField(m_AnchorMax, value);
}

void RectTransform::SetSizeDelta(const Vector2f& value)
{
    SetVectorField(m_SizeDelta, value);
}

void RectTransform::SetPivot(const Vector2f& value)
{
    SetVectorField(m_Pivot, value);
}

const Rectf& RectTransform::GetRect()
{
    rect_transform_detail::EnterScope scope;
    UpdateAnchorPositionIfTransformChanged(true);
    // Recomputing here sends no messages, though children still follow a changed rectangle. The
    // returned reference is to the member itself, so later updates show through it.
    if (m_RectDirty)
        UpdatePosAndRectRecursive(false, nullptr);
    return m_Rect;
}

void RectTransform::GetWorldSpace(Vector3f& outPosition, Vector2f& outSize)
{
    rect_transform_detail::EnterScope scope;
    UpdateAnchorPositionIfTransformChanged(true);
    // This nested call runs at depth 2 or more and so skips the catch-up already done above. The
    // size is in the transform's own units, the position in world space.
    const Rectf& rect = GetRect();
    outSize = Vector2f(rect.width, rect.height);
    outPosition = GetPosition();
}

void RectTransform::SetWorldSpace(const Vector3f& position, const Vector2f& size, bool sendMessages)
{
    rect_transform_detail::EnterScope scope;
    const int selfID = GetInstanceID();
    UpdateAnchorPositionIfTransformChanged(true);
    if (Object::IDToPointer(selfID) != this)
        return;

    Vector2f refMin, refMax;
    CalculateRefMinMax(refMin, refMax);
    const Rectf inParent = CalculateRectInParentSpace(refMin, refMax);
    // The width is the size delta plus the anchor span, so adding the missing difference gives the
    // wanted size. With a span of 200 and a delta of -20 the width is 180; asking for 150 adds
    // -30, and -50 + 200 = 150.
    m_SizeDelta += size - Vector2f(inParent.width, inParent.height);
    // Placing the transform now makes GetPosition below report where the current anchors put it
    // under the present parent, so the remaining distance is measured from there. The local
    // position does not depend on the size delta, so the two corrections do not disturb each
    // other.
    int changed = UpdatePosAndRect();

    const Vector3f d = position - GetPosition();
    Transform* father = GetParent();
    const Matrix4x4f worldToLocal = father != nullptr ? father->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    // The distance is transformed as a direction, without translation, because it is added to an
    // offset. The anchored position takes only its x and y.
    const Vector3f localDelta = worldToLocal.MultiplyVector3(d);
    m_AnchoredPosition += Vector2f(localDelta.x, localDelta.y);

    // The size change above already stored the new rectangle; the children must still follow it.
    changed |= UpdatePosAndRect();
    if ((changed & kRectChanged) != 0)
        UpdateChildrenAndNotify(sendMessages);
}

void RectTransform::SetLocalPositionZ(float z)
{
    // Anchoring leaves z alone: CalculateLocalPosition3 carries over the current z, so the
    // placement during the awake keeps the value stored here.
    Vector3f p = GetLocalPosition();
    if (z == p.z)
        return;
    p.z = z;
    SetLocalPositionWithoutNotification(p);
    AwakeFromLoad(kDefaultAwakeFromLoadInvalid);
}

// ---------------------------------------------------------------------------------------
// Computations

void RectTransform::CalculateRefMinMax(Vector2f& outMin, Vector2f& outMax)
{
    // Without a rect-transform father both corners are (0, 0) whatever the anchors are, so the
    // anchored position is the local position and the size delta is the size.
    Rectf parentRect(0.0f, 0.0f, 0.0f, 0.0f);
    if (RectTransform* father = AsRectTransform(GetParent()))
    {
        if (father->m_RectDirty)
        {
            // Dirty fathers are recomputed from the highest one down, without recursion up the
            // chain, so that a deep loaded chain cannot exhaust the stack; no messages are sent.
            dynamic_array<RectTransform*> chain(kMemTempAlloc);
            // The climb ends at the first clean father, whose rectangle can be used as it is.
            for (RectTransform* f = father; f != nullptr && f->m_RectDirty; f = AsRectTransform(f->GetParent()))
                chain.push_back(f);
            // The dirty flag is tested again because updating a higher father also updates its
            // children when its rectangle changes, which may already have cleaned the next one in
            // the chain.
            for (size_t i = chain.size(); i-- > 0;)
                if (chain[i]->m_RectDirty)
                    chain[i]->UpdatePosAndRectRecursive(false, nullptr);
        }
        parentRect = father->m_Rect;
    }
    // Anchors are fractions of the parent's rectangle: with x = -100 and width 200, an anchor of
    // 0.25 lies at -100 + 50 = -50.
    outMin =
        Vector2f(parentRect.x + parentRect.width * m_AnchorMin.x, parentRect.y + parentRect.height * m_AnchorMin.y);
    outMax =
        Vector2f(parentRect.x + parentRect.width * m_AnchorMax.x, parentRect.y + parentRect.height * m_AnchorMax.y);
}

Vector2f RectTransform::CalculateLocalPosition2(const Vector2f& refMin, const Vector2f& refMax) const
{
    // The pivot picks a point between the reference corners and the anchored position is the
    // offset from it. With corners at -100 and 100, pivot 0.25 and offset 10, x is -100 + 10 + 50
    // = -40. UpdateRectTransform holds the inverse, so the two must change together.
    return Vector2f(refMin.x + m_AnchoredPosition.x + (refMax.x - refMin.x) * m_Pivot.x,
                    refMin.y + m_AnchoredPosition.y + (refMax.y - refMin.y) * m_Pivot.y);
}

Vector3f RectTransform::CalculateLocalPosition3(const Vector2f& refMin, const Vector2f& refMax) const
{
    const Vector2f xy = CalculateLocalPosition2(refMin, refMax);
    return Vector3f(xy.x, xy.y, GetLocalPosition().z);
}

// Stretched over a parent of (-100, -50, 200, 100) with a size delta of (-20, -20), a centred
// pivot and no offset, this gives a width of 180, a height of 80 and a corner at (-90, -40), which
// is a margin of 10 on each side.
Rectf RectTransform::CalculateRectInParentSpace(const Vector2f& refMin, const Vector2f& refMax) const
{
    Rectf r;
    r.width = m_SizeDelta.x + (refMax.x - refMin.x);
    r.height = m_SizeDelta.y + (refMax.y - refMin.y);
    r.x = refMin.x + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x;
    r.y = refMin.y + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y;
    return r;
}

bool RectTransform::CompareVector2fRobust(const Vector2f& a, const Vector2f& b, int maxUlps)
{
    return rect_transform_detail::CompareFloatRobust(a.x, b.x, maxUlps) &&
           rect_transform_detail::CompareFloatRobust(a.y, b.y, maxUlps);
}

// ---------------------------------------------------------------------------------------
// Updates

int RectTransform::UpdatePosAndRect()
{
    int changed = 0;
    Vector2f refMin, refMax;
    CalculateRefMinMax(refMin, refMax);

    const Vector3f position = CalculateLocalPosition3(refMin, refMax);
    const Vector3f current = GetLocalPosition();
    // The comparison is exact, and an unchanged position is not written, so it raises no change
    // for other systems.
    if (position.x != current.x || position.y != current.y || position.z != current.z)
    {
        // The rect system is not told of its own placement.
        SetLocalPositionIgnoringSpecificSystems(position, rect_transform_detail::RectSystemMask());
        QueueChanges();
        changed |= kLocalPositionChanged;
    }

    const Rectf inParent = CalculateRectInParentSpace(refMin, refMax);
    // The origin moves to the pivot: a width of 180 with pivot 0.5 starts at -90. Position plays
    // no part, so changing only the anchored position leaves the rectangle equal and the children
    // untouched.
    const Rectf rect(-inParent.width * m_Pivot.x, -inParent.height * m_Pivot.y, inParent.width, inParent.height);
    if (rect != m_Rect)
    {
        m_Rect = rect;
        changed |= kRectChanged;
    }
    m_RectDirty = false;
    return changed;
}

void RectTransform::UpdatePosAndRectRecursive(bool sendMessages, const Rectf* rect)
{
    if (rect != nullptr)
    {
        // Children derive their reference corners from this rectangle, so an unchanged one ends
        // the update here, without a message.
        if (*rect == m_Rect)
            return;
        m_Rect = *rect;
    }
    else if ((UpdatePosAndRect() & kRectChanged) == 0)
        return;
    UpdateChildrenAndNotify(sendMessages);
}

void RectTransform::UpdateChildrenAndNotify(bool sendMessages)
{
    // Depth first with an explicit stack: children in sibling order, each subtree finished
    // (messages included) before the next sibling, a node's message after its children's.
    // Message receivers may destroy transforms, so frames hold instance ids.
    struct Frame
    {
        int instanceID;
        int nextChild;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    stack.push_back(Frame{GetInstanceID(), 0});
    while (!stack.empty())
    {
        // The reference is dead once push_back grows the stack, so nextChild is advanced before
        // the push and the frame is not used after it.
        Frame& frame = stack.back();
        RectTransform* node = AsRectTransform(Object::IDToPointer(frame.instanceID));
        if (node == nullptr)
        {
            stack.pop_back();
            continue;
        }
        if (frame.nextChild < node->GetChildrenCount())
        {
            RectTransform* child = AsRectTransform(&node->GetChild(frame.nextChild++));
            // A child that is not a rect transform, or whose rectangle stays the same, is passed
            // over with its whole subtree and gets no message.
            if (child != nullptr && (child->UpdatePosAndRect() & kRectChanged) != 0)
                stack.push_back(Frame{child->GetInstanceID(), 0});
            continue;
        }
        // If A has children B and C and all three change, the messages go to B, C and then A. The
        // node is not used after its message, which may destroy it.
        stack.pop_back();
        if (sendMessages)
        {
            MessageData data;
            node->SendMessageAny(kOnRectTransformDimensionsChange, data);
        }
    }
}

// Derives the anchored position from the current local position. With setAnchored it goes through
// the setter, which recomputes and may send messages that destroy the transform, so callers look
// it up again afterwards; without it, just the field is written.
void RectTransform::UpdateRectTransform(RectTransform& transform, bool setAnchored)
{
    Vector3f p = transform.GetLocalPosition();
    Vector2f refMin, refMax;
    transform.CalculateRefMinMax(refMin, refMax);
    if (transform.m_AwakePlacement)
    {
        const Vector2f xy = transform.CalculateLocalPosition2(refMin, refMax);
        p.x = xy.x;
        p.y = xy.y;
        transform.SetLocalPositionIgnoringSpecificSystems(p, rect_transform_detail::RectSystemMask());
        transform.m_AwakePlacement = false;
    }
    // The inverse of CalculateLocalPosition2: x = -40 between corners -100 and 100 with pivot 0.25
    // gives -40 - (-100 + 50) = 10.
    const Vector2f anchored(p.x - (refMin.x + (refMax.x - refMin.x) * transform.m_Pivot.x),
                            p.y - (refMin.y + (refMax.y - refMin.y) * transform.m_Pivot.y));
    if (setAnchored)
        transform.SetAnchoredPosition(anchored);
    else
        transform.m_AnchoredPosition = anchored;
}

void RectTransform::UpdateAnchorPositionIfTransformChanged(bool setAnchored)
{
    // Only the outermost operation catches up. Nested ones, including those made by message
    // receivers, would otherwise convert positions in the middle of an update.
    if (s_EnterCounter > 1)
        return;
    const uint64_t bit = rect_transform_detail::RectSystemMask();
    TransformHierarchy* hierarchy = GetTransformHierarchy();
    if (bit == 0 || hierarchy == nullptr)
        return;
    TransformHierarchy& h = *hierarchy;
    const int selfID = GetInstanceID();

    // Starts from the highest ancestor reached through an unbroken run of changed parents, so that
    // fathers are converted before the children whose corners depend on them. The climb stops at
    // the first unchanged parent, even if one further up has changed.
    uint32_t top = GetTransformAccess().index;
    while (h.parentIndices[top] != -1 && (h.systemChanged[h.parentIndices[top]] & bit) != 0)
        top = uint32_t(h.parentIndices[top]);

    // The bits are cleared in one pass; the updates follow in the same pre-order by id,
    // since they send messages whose receivers may change the tree.
    dynamic_array<int> changed(kMemTempAlloc);
    const uint32_t count = h.deepChildCount[top];
    int32_t slot = int32_t(top);
    for (uint32_t k = 0; k < count && slot != -1; ++k, slot = h.nextIndices[slot])
    {
        if ((h.systemChanged[slot] & bit) == 0)
            continue;
        h.systemChanged[slot] &= ~bit;
        if (RectTransform* rect = AsRectTransform(h.mainThreadOnlyTransformPointers[slot]))
            changed.push_back(rect->GetInstanceID());
    }
    for (size_t i = 0; i < changed.size(); ++i)
        if (RectTransform* rect = AsRectTransform(Object::IDToPointer(changed[i])))
            UpdateRectTransform(*rect, setAnchored);

    if (Object::IDToPointer(selfID) == this)
        QueueChanges();
}

} // namespace UI

namespace rect_transform_detail
{
// Kept out of line so that the idle frame's early return sets up none of its frame.
[[gnu::noinline]] void UpdateChangedRectTransforms(TransformChangeDispatch& dispatch)
{
    dynamic_array<TransformAccessReadOnly> accesses(kMemTempAlloc);
    // Collecting also clears the marks, so moves made by message receivers during the loop are
    // marked afresh for a later pass.
    dispatch.GetAndClearChangedTransforms(gRectTransformGlobalTChangeSystem, accesses);
    if (accesses.empty())
        return;
    dynamic_array<int> changed(kMemTempAlloc);
    CollectRectTransformIDs(accesses.data(), accesses.size(), changed);
    for (size_t i = 0; i < changed.size(); ++i)
    {
        UI::RectTransform* rect = UI::AsRectTransform(Object::IDToPointer(changed[i]));
        // An update earlier in the loop may have destroyed this one through its messages.
        if (rect == nullptr)
            continue;
        UI::RectTransform::UpdateRectTransform(*rect, true);
        if (Object::IDToPointer(changed[i]) == rect)
            rect->QueueChanges();
    }
}
} // namespace rect_transform_detail

namespace UI
{
void RectTransform::UpdateIfTransformDispatchIsDirty()
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch;
    // Most calls can end here: with no dispatch, no registered system or nothing moved there is no
    // work to do.
    if (dispatch == nullptr || rect_transform_detail::RectSystemMask() == 0 ||
        dispatch->IsIdleSystem(gRectTransformGlobalTChangeSystem))
        return;
    rect_transform_detail::UpdateChangedRectTransforms(*dispatch);
}

void RectTransform::HandleParentHierarchyChanges(const TransformAccess* accesses, uint32_t count)
{
    // The accesses live only for this call and the updates send messages: take ids first.
    dynamic_array<int> ids(kMemTempAlloc);
    rect_transform_detail::CollectRectTransformIDs(accesses, count, ids);
    // Raises the depth so that operations called by message receivers skip the catch-up while the
    // remaining transforms still wait for their placement.
    rect_transform_detail::EnterScope scope;
    for (size_t i = 0; i < ids.size(); ++i)
        if (RectTransform* rect = AsRectTransform(Object::IDToPointer(ids[i])))
            rect->UpdatePosAndRectRecursive(true, nullptr);
}
} // namespace UI
