#pragma once
// The latest motion-sensor values the shell reported, kept for the input work
// that reads them:
//
//   OrrerySensorsSetGravity(0, 0, -1, 0);           // the shell, per motion update
//   const iphone::GyroState& gyro = iphone::GetGyroState();
//   float down = gyro.gravity.y;                     // -1
//
// Only gyroscope 0 exists; reports for another index are dropped. Main thread only.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

namespace iphone
{
struct GyroState
{
    Vector3f rotationRate = Vector3f(0, 0, 0);
    Vector3f rotationRateUnbiased = Vector3f(0, 0, 0);
    Vector3f gravity = Vector3f(0, 0, 0);
    Vector3f userAcceleration = Vector3f(0, 0, 0);
    Quaternionf attitude = Quaternionf(0, 0, 0, 1);
    bool enabled = false;
};

const GyroState& GetGyroState();

bool SetGyroRotationRate(int gyro, const Vector3f& rate);
bool SetGyroRotationRateUnbiased(int gyro, const Vector3f& rate);
bool SetGravity(int gyro, const Vector3f& gravity);
bool SetUserAcceleration(int gyro, const Vector3f& acceleration);
bool SetAttitude(int gyro, const Quaternionf& attitude);

} // namespace iphone

// The engine's gyroscope hooks over the shell's motion services.
bool IsGyroAvailable();
int GetGyro();
void SetGyroEnabled(int gyro, bool enabled);
