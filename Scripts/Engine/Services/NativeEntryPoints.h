#pragma once
// Small script classes that native code calls into or that release native
// objects: the bridge through which a native loader reads a script's stream
// (ManagedStreamHelpers), the layout engine's measure callbacks by node
// (CSSLayout::Native), and the platform's notification objects
// (iOS::LocalNotification, iOS::RemoteNotification, iOS::NotificationHelper).
//
//   int32_t read = 0;
//   ManagedStreamHelpers::ManagedStreamRead(buffer, 0, 512, stream, corvid::IntPtr{&read});
//   CSSLayout::CSSSize size;
//   CSSLayout::Native::CSSNodeMeasureInvoke(node, 100, Exactly, 50, AtMost, corvid::IntPtr{&size});
//
// The stream entry points raise ArgumentException for a zero result address
// (before the stream is touched), ArgumentNullException for a null stream and
// ArgumentException for one that cannot read or cannot seek. Main thread.
#include "Platform/ManagedRuntime/ClassLibrary/Collections.h"
#include "Platform/ManagedRuntime/ClassLibrary/Stream.h"
#include "corvid/ClassLibrary.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
class ManagedStreamHelpers : public corvid::Object
{
public:
    static void ValidateLoadFromStream(corvid::Stream* stream);
    // Store the 32-bit count read, the 64-bit new position, the 64-bit length.
    static void ManagedStreamRead(corvid::ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count,
                                  corvid::Stream* stream, corvid::IntPtr result);
    static void ManagedStreamSeek(int64_t offset, uint32_t origin, corvid::Stream* stream, corvid::IntPtr result);
    static void ManagedStreamLength(corvid::Stream* stream, corvid::IntPtr result);
};

namespace CSSLayout
{
// Passed through unchanged.
enum class CSSMeasureMode : int32_t
{
    Undefined = 0,
    Exactly = 1,
    AtMost = 2
};

struct CSSSize
{
    float width = 0.0f;
    float height = 0.0f;
};

// CSSSize(IntPtr node, float width, CSSMeasureMode widthMode, float height, CSSMeasureMode heightMode).
class CSSMeasureFunc : public corvid::MulticastDelegate
{
};

class Native : public corvid::Object
{
public:
    // Node handle to a weak reference to its measure callback; nothing of this
    // API adds to it (the layout engine would).
    static inline corvid::Dictionary<intptr_t, corvid::WeakReference*>* s_MeasureFunctions = nullptr;

    static void StaticConstructor();
    // The node's callback while its reference is alive and it is a CSSMeasureFunc; otherwise null.
    static CSSMeasureFunc* CSSNodeGetMeasureFunc(corvid::IntPtr node);
    // Calls the node's callback and stores its width and height as two floats at
    // result; nothing without a callback. ArgumentException for a zero result.
    static void CSSNodeMeasureInvoke(corvid::IntPtr node, float width, CSSMeasureMode widthMode, float height,
                                     CSSMeasureMode heightMode, corvid::IntPtr result);
};
} // namespace CSSLayout

namespace iOS
{
class NotificationHelper : public corvid::Object
{
public:
    // Release the platform's notification wrapper; zero releases nothing.
    static void DestroyLocal(corvid::IntPtr notification);
    static void DestroyRemote(corvid::IntPtr notification);
};

// Each holds its platform notification wrapper, released by its finaliser.
class LocalNotification : public corvid::Object
{
public:
    corvid::IntPtr notificationWrapper;

    // The ticks of 2001-01-01 00:00:00 UTC, the platform's reference date.
    static inline int64_t m_NSReferenceDateTicks = 0;
    static void StaticConstructor();
};

class RemoteNotification : public corvid::Object
{
public:
    corvid::IntPtr notificationWrapper;
};
} // namespace iOS

// Registers the classes above in the engine's core module. False (logged by
// the runtime) when one is refused.
bool RegisterNativeEntryPointClasses(corvid::Image* image);
} // namespace OrreryEngine
