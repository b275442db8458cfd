/*
 * Turns UIKit touches and accelerometer samples into input that is stable for a frame.
 * OnProcessTouchEvents merges events into the live slots of gTouches; InputProcess settles their
 * phases, copies them to gStaticTouches, advances gEventFrame and frees ended slots, and GetTouch
 * and the touch counts read only that copy. Comparing a slot's eventFrame with gEventFrame tells
 * whether it already had an event in this frame. InputInit must run first, as it numbers the slots
 * and starts the frame count above their 0. Accelerations have their own queue behind a mutex,
 * which is recursive because OnDidAccelerate calls ResetAccelerations while holding it.
 */
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include "PlatformDependent/iPhonePlayer/System/OrreryShellCallbacks.h"

#include "Platform/UIKit/UIDevice.h"
#include "Platform/UIKit/UIView.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/SimulatedMouse.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace touch_input_detail
{
TouchSlot gTouches[iphone::kMaxTouches];
// One past the highest occupied slot, not a count: with slots 0 and 2 in use it is 3, so loops up
// to it must skip free slots.
int gTouchesActiveBound = 0;
TouchSlot gStaticTouches[iphone::kMaxTouches];
unsigned gStaticTouchesCount = 0;
uint32_t gEventFrame = 0;
// Both sets hold plain addresses and own nothing. A view must be taken out before it is destroyed,
// or a later view at the same address would inherit its policy.
std::set<const UIView*> touchIgnore;
std::set<const UIView*> touchTransformToOrreryCoords;
const UIView* s_EngineView = nullptr;

std::recursive_mutex sAccelerationMutex;
std::vector<Acceleration> gAccelerations;
Vector3f gLastAcceleration(0, 0, 0);
// Negative until the first sample, which therefore gets a deltaTime of 0.
double gLastAccelerationTimestamp = -1.0;
uint32_t gLastAccelerationEventFrame = 0;

bool IsEnd(int32_t phase)
{
    return phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled;
}

// Clears what adds up within a frame. The slot's timestamp is left alone, so the first deltaTime
// of a frame reaches back to the touch's previous event.
void ResetForFrame(TouchSlot& slot, int32_t phase)
{
    Touch& t = slot.touch;
    t.deltaPosition = Vector2f(0, 0);
    t.deltaTime = 0;
    t.tapCount = 0;
    t.phase = phase;
    slot.pendingPhase = 0;
    t.pressure = t.maximumPossiblePressure = 1.0f;
    t.altitudeAngle = t.azimuthAngle = 0;
}

int FindSlot(const UITouch* touch, uint32_t frame)
{
    for (int i = 0; i < gTouchesActiveBound; ++i)
    {
        const TouchSlot& s = gTouches[i];
        // A slot whose touch ended in this frame is not reused by the same
        // UITouch: it must be published as ended first.
        if (s.platformTouch.get() == touch && !IsEnd(s.pendingPhase) && (s.eventFrame < frame || !IsEnd(s.touch.phase)))
            return i;
    }
    return -1;
}

// Screen pixels, origin bottom left, from points of `view`.
Vector2f Adapt(const CGPoint& p, const UIView* view)
{
    const CGRect bounds = view != nullptr ? view->bounds() : CGRect();
    const float w = float(g_ViewInfo.screenWidth), h = float(g_ViewInfo.screenHeight);
    // A view of no size has no place for the touch; its corner keeps it finite.
    const float bw = bounds.size.width > 0 ? float(bounds.size.width) : 1.0f;
    const float bh = bounds.size.height > 0 ? float(bounds.size.height) : 1.0f;
    // The view is stretched over the whole screen and y is flipped: in a 50 by 50 view on a 750 by
    // 1334 screen, (25, 10) gives (375, 1067.2).
    return Vector2f(w * (float(p.x) / bw), h * (1.0f - float(p.y) / bh));
}

void UpdateTouch(const std::shared_ptr<UITouch>& t, uint32_t e)
{
    if (touchIgnore.count(t->view()) != 0)
        return;
    int index = FindSlot(t.get(), e);
    if (index < 0)
    {
        for (int i = 0; i < iphone::kMaxTouches; ++i)
            if (gTouches[i].platformTouch == nullptr)
            {
                index = i;
                break;
            }
        if (index < 0)
        {
            ErrorString("Out of free touches!");
            return;
        }
        gTouches[index].platformTouch = t;
        gTouchesActiveBound = std::max(gTouchesActiveBound, index + 1);
    }
    TouchSlot& slot = gTouches[index];
    Touch& touch = slot.touch;
    const int32_t p = int32_t(t->phase());
    if (p == UITouchPhaseBegan)
    {
        // Set before the deltaTime sum below, so a new touch adds 0 and not the time since the
        // slot's previous user.
        slot.timestamp = t->timestamp();
        ResetForFrame(slot, p);
    }
    else if (slot.eventFrame < e)
        ResetForFrame(slot, p);
    else if (IsEnd(p))
    {
        // A touch that began and ended in one frame stays Began for this frame; InputProcess
        // publishes the parked end in the next one.
        if (touch.phase == UITouchPhaseBegan)
            slot.pendingPhase = p;
        else
            touch.phase = p;
    }
    else if (p == UITouchPhaseMoved && touch.phase == UITouchPhaseStationary)
        touch.phase = UITouchPhaseMoved;

    const UIView* view =
        touchTransformToOrreryCoords.count(t->view()) != 0 && s_EngineView != nullptr ? s_EngineView : t->view();
    touch.type = int32_t(t->type());
    const CGPoint location = t->locationInView(view);
    const CGPoint previous = t->previousLocationInView(view);
    touch.position = Adapt(location, view);
    touch.rawPosition = Vector2f(float(location.x), float(location.y));
    // Adds up over the events of a frame: moves of 10 and then 5 points at 2 pixels per point give
    // 30. Both ends go through Adapt, so up is positive.
    touch.deltaPosition += touch.position - Adapt(previous, view);
    touch.radius = float(t->majorRadius());
    touch.radiusVariance = float(t->majorRadiusTolerance());
    touch.tapCount = t->tapCount();
    // A step back in time adds 0, but the earlier time is still stored: timestamps 5.0, 4.0 and
    // 4.5 add 0 and then 0.5.
    touch.deltaTime += std::max(0.0f, float(t->timestamp() - slot.timestamp));
    slot.timestamp = t->timestamp();
    slot.eventFrame = e;
    // No screen here reports force touch: only a stylus gives pressure.
    if (touch.type == UITouchTypeStylus)
    {
        touch.pressure = float(t->force());
        touch.maximumPossiblePressure = float(t->maximumPossibleForce());
    }
    if (touch.deltaTime < 0)
        touch.deltaTime = 0;
    if (slot.timestamp < 0)
        slot.timestamp = 0;
}
} // namespace touch_input_detail

namespace iphone
{
void OnProcessTouchEvents(const UITouchSet& touches, const UITouchSet& allTouches)
{
    using namespace touch_input_detail;
    const uint32_t e = gEventFrame;
    for (const std::shared_ptr<UITouch>& t : touches)
        if (t != nullptr)
            UpdateTouch(t, e);
    // A touch UIKit no longer reports has left without an end.
    for (int i = 0; i < gTouchesActiveBound; ++i)
    {
        TouchSlot& s = gTouches[i];
        // Touches that have ended, or have an end parked, keep that phase; otherwise a normal end
        // could turn into a cancel once UIKit drops the touch.
        if (s.platformTouch != nullptr && !IsEnd(s.touch.phase) && !IsEnd(s.pendingPhase) &&
            !UITouchSetContains(allTouches, s.platformTouch.get()))
            s.touch.phase = UITouchPhaseCancelled;
    }
}

void SetTouchPolicy(const UIView* view, int policy)
{
    using namespace touch_input_detail;
    // Erasing from both sets first keeps a view in at most one. Policy 0 ignores its touches, 1
    // measures them in the engine view if one is set, and any other value restores measuring in
    // the view itself.
    touchIgnore.erase(view);
    touchTransformToOrreryCoords.erase(view);
    if (policy == 0)
        touchIgnore.insert(view);
    else if (policy == 1)
        touchTransformToOrreryCoords.insert(view);
}

void SetEngineTouchView(const UIView* view)
{
    touch_input_detail::s_EngineView = view;
}

void ResetTouches()
{
    using namespace touch_input_detail;
    gTouchesActiveBound = 0;
    gStaticTouchesCount = 0;
    for (int i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& s = gTouches[i];
        s.touch.fingerId = i;
        s.platformTouch.reset();
        s.eventFrame = 0;
        s.touch.phase = UITouchPhaseCancelled;
        s.pendingPhase = 0;
    }
}

void OnDidAccelerate(const Vector3f& acceleration, double timestamp)
{
    using namespace touch_input_detail;
    std::lock_guard<std::recursive_mutex> lock(sAccelerationMutex);
    // The queue is emptied by the first sample of a new frame and not by InputProcess, so older
    // samples stay readable until then.
    if (gLastAccelerationEventFrame != gEventFrame)
        ResetAccelerations();
    if (gAccelerations.size() < gMaxQueuedAccelerationEvents)
    {
        Acceleration a;
        a.acceleration = acceleration;
        a.deltaTime = gLastAccelerationTimestamp > 0 ? float(timestamp - gLastAccelerationTimestamp) : 0.0f;
        gAccelerations.push_back(a);
    }
    gLastAcceleration = acceleration;
    gLastAccelerationTimestamp = timestamp;
    gLastAccelerationEventFrame = gEventFrame;
}

// Keeps gLastAccelerationTimestamp, so the next sample's deltaTime still spans the gap across the
// reset.
void ResetAccelerations()
{
    using namespace touch_input_detail;
    std::lock_guard<std::recursive_mutex> lock(sAccelerationMutex);
    gAccelerations.clear();
    gLastAcceleration = Vector3f(0, 0, 0);
}

std::vector<Acceleration> GetAccelerations()
{
    using namespace touch_input_detail;
    std::lock_guard<std::recursive_mutex> lock(sAccelerationMutex);
    // The copy is made under the lock, so the caller can walk it while new samples arrive.
    return gAccelerations;
}

Vector3f GetLastAcceleration()
{
    using namespace touch_input_detail;
    std::lock_guard<std::recursive_mutex> lock(sAccelerationMutex);
    return gLastAcceleration;
}

uint32_t GetEventFrame()
{
    return touch_input_detail::gEventFrame;
}

// The index is not checked and must lie in 0 to kMaxTouches - 1. The reference is to live state,
// which later events change; a free slot has a null platformTouch.
const TouchSlot& GetLiveSlot(int index)
{
    return touch_input_detail::gTouches[index];
}

int GetTouchesActiveBound()
{
    return touch_input_detail::gTouchesActiveBound;
}
} // namespace iphone

void InputInit()
{
    touch_input_detail::gEventFrame = 1;
    iphone::ResetTouches();
    iphone::ResetAccelerations();
}

void InputProcess()
{
    using namespace touch_input_detail;
    const uint32_t e = gEventFrame;
    const int n = gTouchesActiveBound;
    for (int i = 0; i < n; ++i)
    {
        TouchSlot& s = gTouches[i];
        if (s.platformTouch == nullptr || s.eventFrame >= e || IsEnd(s.touch.phase))
            continue;
        if (IsEnd(s.pendingPhase))
        {
            s.touch.phase = s.pendingPhase;
            s.pendingPhase = 0;
            s.touch.deltaPosition = Vector2f(0, 0);
            s.eventFrame = e;
        }
    }
    for (int i = 0; i < n; ++i)
    {
        TouchSlot& s = gTouches[i];
        if (s.platformTouch == nullptr || s.eventFrame >= e || IsEnd(s.touch.phase))
            continue;
        // No event came in this frame. Without this step a finger at rest would repeat its last
        // Began or Moved phase and its old movement.
        s.touch.phase = UITouchPhaseStationary;
        s.touch.deltaPosition = Vector2f(0, 0);
        s.eventFrame = e;
    }
    unsigned count = 0;
    // Copied before ended slots are freed, so an end is seen for one frame. Free slots are
    // skipped: live slots 0 and 2 become entries 0 and 1 and keep their fingerId.
    for (int i = 0; i < n; ++i)
        if (gTouches[i].platformTouch != nullptr)
            gStaticTouches[count++] = gTouches[i];
    gStaticTouchesCount = count;
    // From here on, events count for the next frame, and their first one resets the slot's deltas.
    ++gEventFrame;
    int bound = 0;
    for (int i = 0; i < n; ++i)
    {
        TouchSlot& s = gTouches[i];
        // A touch with a parked end still has phase Began here, so it keeps its slot until that
        // end has been published.
        if (IsEnd(s.touch.phase))
            s.platformTouch.reset();
        if (s.platformTouch != nullptr)
            bound = i + 1;
    }
    gTouchesActiveBound = bound;
    // Last frame's GUI events were the GUI's to consume during that frame.
    GetGUIEventManager().ClearEvents();
    SimulateMouseInput(0);
    // External controllers report as joysticks after the touches.
    const OrreryShellCallbacks* shell = OrreryGetShellCallbacks();
    if (shell->UpdateJoystickData != nullptr)
        shell->UpdateJoystickData();
}

void InputShutdown()
{
    iphone::ResetTouches();
    iphone::ResetAccelerations();
    UIDevice* device = UIDevice::currentDevice();
    if (device != nullptr && device->isGeneratingDeviceOrientationNotifications())
        device->endGeneratingDeviceOrientationNotifications();
}

void ResetInput() {}

void ResetInputAfterPause() {}

unsigned GetTouchCount()
{
    return touch_input_detail::gStaticTouchesCount;
}

// The index counts entries of the packed snapshot and is not a fingerId. When it is out of range,
// the output is left unchanged.
bool GetTouch(unsigned index, Touch& touch)
{
    if (index >= touch_input_detail::gStaticTouchesCount)
        return false;
    touch = touch_input_detail::gStaticTouches[index].touch;
    return true;
}

// Can be lower than GetTouchCount, because touches published as ended or cancelled and indirect
// touches are left out.
unsigned GetActiveTouchCount()
{
    using namespace touch_input_detail;
    unsigned active = 0;
    for (unsigned i = 0; i < gStaticTouchesCount; ++i)
    {
        const TouchSlot& s = gStaticTouches[i];
        if (s.platformTouch != nullptr && !IsEnd(s.touch.phase) && s.touch.type != UITouchTypeIndirect)
            ++active;
    }
    return active;
}

bool GetMousePresent()
{
    return false;
}

bool IsTouchPressureSupported()
{
    // Neither force touch nor a stylus is reported by this device.
    return false;
}
