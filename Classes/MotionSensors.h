#pragma once
// The shell's bridge from CoreMotion to the engine: one motion manager for the
// process, started with the engine's graphics and polled once per frame; every
// value reaches the engine in the frame of the view's content orientation.
//
//   OrreryCoreMotionStart();          // after graphics start-up, or gyroscope enabled
//   OrreryUpdateGyroData();           // every frame, before the engine's InputProcess
//   OrreryCoreMotionStop();           // gyroscope disabled: the accelerometer keeps running
//   SensorsCleanup();                 // application termination
//
//   OrreryShellCallbacks shell = {};
//   OrreryFillMotionCallbacks(&shell); // the engine's gyroscope hooks reach these
//
// Main thread, except the accelerometer handler, which runs on the motion queue.
struct OrreryShellCallbacks;

struct OrreryQuaternion
{
    float x, y, z, w;
};

struct OrreryVector3
{
    float x, y, z;
};

void OrreryCoreMotionStart();
void OrreryCoreMotionStop();
int OrreryIsGyroAvailable();
void OrreryUpdateGyroData();
OrreryQuaternion OrreryReorientQuaternion(float x, float y, float z, float w);
void SensorsCleanup();
// The shortest-arc rotation turning `from` into `to`.
OrreryQuaternion QuatRotationFromTo(const OrreryVector3& from, const OrreryVector3& to);

// The engine view's content orientation (1 portrait, 2 upside down, 3 landscape
// right, 4 landscape left; the UIKit interface orientation numbers).
int OrreryCurrentOrientation();

void OrreryFillMotionCallbacks(OrreryShellCallbacks* callbacks);

namespace LocationService
{
bool IsHeadingAvailable();
}

namespace motion_sensors
{
// A sensor vector in the frame of content orientation `orientation` (z kept).
OrreryVector3 ReexpressVector(int orientation, const OrreryVector3& v);
// The attitude in the frame of `orientation`: q times the orientation's turn about z.
OrreryQuaternion ReorientQuaternion(int orientation, const OrreryQuaternion& q);
// Tests: the manager and queue of the process (null before the first start).
bool HasMotionManager();
} // namespace motion_sensors
