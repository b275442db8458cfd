#pragma once
// The engine's touch and accelerometer input: UIKit touch callbacks update a
// live table of 128 slots; once per frame InputProcess publishes a snapshot in
// which every touch shows exactly one phase, and scripts read only that.
//
//   InputInit();                                       // after graphics start-up
//   iphone::OnProcessTouchEvents(touches, event.allTouches());  // each UIKit callback
//   InputProcess();                                    // once per frame
//   for (unsigned i = 0; i < GetTouchCount(); ++i) { Touch t; GetTouch(i, t); ... }
//
// Touches: main thread only, no lock. Accelerometer samples arrive on the
// motion queue's thread and are guarded by a recursive mutex.
#include "Platform/UIKit/UITouch.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

// As scripts see it: 68 bytes, fields in this order.
struct Touch
{
    int32_t fingerId = 0;
    Vector2f position = Vector2f(0, 0);    // screen pixels, origin bottom left
    Vector2f rawPosition = Vector2f(0, 0); // view points, origin top left
    Vector2f deltaPosition = Vector2f(0, 0);
    float deltaTime = 0;
    int32_t tapCount = 0;
    int32_t phase = UITouchPhaseCancelled;
    int32_t type = UITouchTypeDirect;
    float pressure = 1.0f;
    float maximumPossiblePressure = 1.0f;
    float radius = 0;
    float radiusVariance = 0;
    float altitudeAngle = 0;
    float azimuthAngle = 0;
};
static_assert(sizeof(Touch) == 68, "the managed Touch value's layout");

struct TouchSlot
{
    Touch touch;
    std::shared_ptr<UITouch> platformTouch; // null: the slot is free
    uint32_t eventFrame = 0;
    double timestamp = 0;
    int32_t pendingPhase = 0; // 3 or 4: an end that came in the frame the touch began
};

struct Acceleration
{
    Vector3f acceleration = Vector3f(0, 0, 0);
    float deltaTime = 0; // seconds since the previous sample, 0 for the first
};

namespace iphone
{
constexpr int kMaxTouches = 128;
constexpr size_t gMaxQueuedAccelerationEvents = 120;

void OnProcessTouchEvents(const UITouchSet& touches, const UITouchSet& allTouches);
// 0 drops the view's touches, 1 measures them in the engine view, anything
// else in their own view.
void SetTouchPolicy(const UIView* view, int policy);
// The view that measures touches of policy 1 (the engine view); null keeps
// every touch in its own view.
void SetEngineTouchView(const UIView* view);
void ResetTouches();

void OnDidAccelerate(const Vector3f& acceleration, double timestamp);
void ResetAccelerations();
// Copies, taken under the lock.
std::vector<Acceleration> GetAccelerations();
Vector3f GetLastAcceleration();

uint32_t GetEventFrame();
const TouchSlot& GetLiveSlot(int index);
int GetTouchesActiveBound();
} // namespace iphone

void InputInit();
void InputProcess();
void InputShutdown();
void ResetInput();
void ResetInputAfterPause();

unsigned GetTouchCount();
bool GetTouch(unsigned index, Touch& touch);
unsigned GetActiveTouchCount();
bool GetMousePresent();
bool IsTouchPressureSupported();
