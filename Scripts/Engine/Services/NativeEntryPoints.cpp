/*
 * Carries calls between native code and script objects. The stream functions check the result
 * address, then the stream, call the stream and copy its answer to the caller's raw address. The
 * measure call finds a node's callback in a static table of weak references, invokes it and writes
 * the size in the same way. Notification objects hold a raw wrapper that their finalisers hand to
 * NotificationHelper. Registration has to come first: it makes the classes known to the runtime
 * and then creates the table, without which no callback is found.
 */
#include "Scripts/Engine/Services/NativeEntryPoints.h"

#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Scripts/Engine/Services/ServiceInternalCalls.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <cstring>

namespace OrreryEngine
{
namespace
{
// An argument exception naming its parameter, as the class library raises it.
[[noreturn]] void RaiseArgument(const char* className, const char* text, const char* parameter)
{
    corvid::Exception* exception =
        corvid::CreateException("System", className, "%s\nParameter name: %s", text, parameter);
    // The cast needs a class that is or derives from ArgumentException, which holds for the two
    // names passed here, ArgumentException and ArgumentNullException.
    if (exception)
        static_cast<corvid::ArgumentException*>(exception)->paramName = corvid::NewString(parameter);
    corvid::Raise(exception);
}

void CheckResultAddress(corvid::IntPtr result)
{
    if (!result.value)
        RaiseArgument("ArgumentException", "The result address cannot be zero.", "result");
}

// Writes exactly sizeof(T) bytes and asks no alignment of the address. Callers name T outright, so
// the width stays fixed: 4 bytes for a read count, 8 for a position or a length.
template <class T> void Store(corvid::IntPtr result, T value)
{
    std::memcpy(result.value, &value, sizeof(T));
}

// The finalisers: the release first (the base finaliser has nothing to do);
// what the release raises goes on to the collector, which logs it. The pointer
// is cleared first so that a second run releases nothing.
void FinalizeLocalNotification(corvid::Object* object)
{
    auto* notification = static_cast<iOS::LocalNotification*>(object);
    // The old pointer is kept in a local, since the field is already zero when the release runs.
    const corvid::IntPtr wrapper = notification->notificationWrapper;
    notification->notificationWrapper.value = nullptr;
    iOS::NotificationHelper::DestroyLocal(wrapper);
}

// Same order as for the local kind, but the wrapper goes to the remote release; the two kinds have
// separate native calls.
void FinalizeRemoteNotification(corvid::Object* object)
{
    auto* notification = static_cast<iOS::RemoteNotification*>(object);
    const corvid::IntPtr wrapper = notification->notificationWrapper;
    notification->notificationWrapper.value = nullptr;
    iOS::NotificationHelper::DestroyRemote(wrapper);
}
} // namespace

void ManagedStreamHelpers::ValidateLoadFromStream(corvid::Stream* stream)
{
    // The null test has to precede the property calls. A stream that can neither read nor seek is
    // reported as unreadable, since that is tested first.
    if (!stream)
        RaiseArgument("ArgumentNullException", "Value cannot be null.", "stream");
    if (!stream->get_CanRead())
        RaiseArgument("ArgumentException", "The stream cannot be read.", "stream");
    if (!stream->get_CanSeek())
        RaiseArgument("ArgumentException", "The stream cannot seek.", "stream");
}

void ManagedStreamHelpers::ManagedStreamRead(corvid::ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count,
                                             corvid::Stream* stream, corvid::IntPtr result)
{
    // Checked before the read, so the stream does not move when there is nowhere to put the count.
    // The offset and count go on to the stream's own Read as they came.
    CheckResultAddress(result);
    ValidateLoadFromStream(stream);
    Store<int32_t>(result, stream->Read(buffer, offset, count));
}

void ManagedStreamHelpers::ManagedStreamSeek(int64_t offset, uint32_t origin, corvid::Stream* stream,
                                             corvid::IntPtr result)
{
    CheckResultAddress(result);
    ValidateLoadFromStream(stream);
    Store<int64_t>(result, stream->Seek(offset, corvid::SeekOrigin(int32_t(origin))));
}

void ManagedStreamHelpers::ManagedStreamLength(corvid::Stream* stream, corvid::IntPtr result)
{
    CheckResultAddress(result);
    ValidateLoadFromStream(stream);
    Store<int64_t>(result, stream->get_Length());
}

namespace CSSLayout
{
void Native::StaticConstructor()
{
    // Replaces the table with an empty one, so running it again drops the entries held so far.
    s_MeasureFunctions = corvid::Dictionary<intptr_t, corvid::WeakReference*>::New();
}

CSSMeasureFunc* Native::CSSNodeGetMeasureFunc(corvid::IntPtr node)
{
    corvid::WeakReference* reference = nullptr;
    // Three misses give the same null: no table yet, no entry for the node, or an entry without a
    // reference. The key is the handle's address as an integer.
    if (!s_MeasureFunctions || !s_MeasureFunctions->TryGetValue(reinterpret_cast<intptr_t>(node.value), reference) ||
        !reference)
        return nullptr;
    // Read once into a local, so the null test, the class test and the return concern the same
    // object even though the reference is weak.
    corvid::Object* target = reference->get_Target();
    const corvid::Class* measure = corvid::ClassOf<CSSMeasureFunc>::Get();
    if (!target || !measure ||
        !corvid_class_is_subclass_of(const_cast<corvid::Class*>(target->klass), const_cast<corvid::Class*>(measure),
                                     false))
        return nullptr;
    return static_cast<CSSMeasureFunc*>(static_cast<corvid::Delegate*>(target));
}

void Native::CSSNodeMeasureInvoke(corvid::IntPtr node, float width, CSSMeasureMode widthMode, float height,
                                  CSSMeasureMode heightMode, corvid::IntPtr result)
{
    CSSMeasureFunc* measure = CSSNodeGetMeasureFunc(node);
    // This comes before the address check, so a node without a callback raises nothing even for a
    // zero result, and whatever is at result stays unchanged.
    if (!measure)
        return;
    CheckResultAddress(result);
    void* arguments[] = {&node, &width, &widthMode, &height, &heightMode};
    corvid::Object* answer = measure->Invoke(arguments);
    CSSSize size;
    // Unboxes only when the answer's class is exactly CSSSize; a null or other answer leaves the
    // defaults, so 0 and 0 are stored.
    if (answer && answer->klass == corvid::ClassOf<CSSSize>::Get())
        std::memcpy(&size, corvid::Unbox(answer), sizeof(size));
    // An answer of 100 by 50 puts 100 in the first four bytes and 50 in the next four.
    const float both[2] = {size.width, size.height};
    std::memcpy(result.value, both, sizeof(both));
}
} // namespace CSSLayout

namespace iOS
{
void NotificationHelper::DestroyLocal(corvid::IntPtr notification)
{
    service_icalls::NotificationHelper_CUSTOM_DestroyLocal.Get()(notification.value);
}

void NotificationHelper::DestroyRemote(corvid::IntPtr notification)
{
    service_icalls::NotificationHelper_CUSTOM_DestroyRemote.Get()(notification.value);
}

void LocalNotification::StaticConstructor()
{
    m_NSReferenceDateTicks = corvid::NewDateTime(2001, 1, 1, 0, 0, 0).ticks;
}
} // namespace iOS

bool RegisterNativeEntryPointClasses(corvid::Image* image)
{
    using namespace corvid;
    bool ok = CORVID_CLASS(image, ManagedStreamHelpers, "OrreryEngine", "ManagedStreamHelpers")
                  .Sealed()
                  .Method<&ManagedStreamHelpers::ValidateLoadFromStream>("ValidateLoadFromStream")
                  .Method<&ManagedStreamHelpers::ManagedStreamRead>("ManagedStreamRead")
                  .Method<&ManagedStreamHelpers::ManagedStreamSeek>("ManagedStreamSeek")
                  .Method<&ManagedStreamHelpers::ManagedStreamLength>("ManagedStreamLength")
                  .Register() != nullptr;

    using namespace CSSLayout;
    const char* css = "OrreryEngine.CSSLayout";
    // The &= does not short-circuit, so a refused class does not stop the later ones from being
    // registered, yet one refusal makes the result false.
    ok &= CORVID_CLASS(image, CSSMeasureMode, css, "CSSMeasureMode").Register() != nullptr;
    ok &= CORVID_CLASS(image, CSSSize, css, "CSSSize")
              .Field("width", &CSSSize::width)
              .Field("height", &CSSSize::height)
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, CSSMeasureFunc, css, "CSSMeasureFunc").Parent<MulticastDelegate>().Sealed().Register() !=
          nullptr;
    ok &= CORVID_CLASS(image, Native, css, "Native")
              .Sealed()
              .StaticField("s_MeasureFunctions", &Native::s_MeasureFunctions, kFieldPrivate)
              .Method<&Native::StaticConstructor>(".cctor")
              .Method<&Native::CSSNodeGetMeasureFunc>("CSSNodeGetMeasureFunc")
              .Method<&Native::CSSNodeMeasureInvoke>("CSSNodeMeasureInvoke")
              .Register() != nullptr;

    const char* ios = "OrreryEngine.iOS";
    ok &= CORVID_CLASS(image, iOS::NotificationHelper, ios, "NotificationHelper")
              .Sealed()
              .Method<&iOS::NotificationHelper::DestroyLocal>("DestroyLocal")
              .Method<&iOS::NotificationHelper::DestroyRemote>("DestroyRemote")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, iOS::LocalNotification, ios, "LocalNotification")
              .Sealed()
              .Field("notificationWrapper", &iOS::LocalNotification::notificationWrapper, kFieldPrivate)
              .StaticField("m_NSReferenceDateTicks", &iOS::LocalNotification::m_NSReferenceDateTicks, kFieldPrivate)
              .Method<&iOS::LocalNotification::StaticConstructor>(".cctor")
              .Finalizer(&FinalizeLocalNotification)
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, iOS::RemoteNotification, ios, "RemoteNotification")
              .Sealed()
              .Field("notificationWrapper", &iOS::RemoteNotification::notificationWrapper, kFieldPrivate)
              .Finalizer(&FinalizeRemoteNotification)
              .Register() != nullptr;
    // The static constructors are called directly here, and only when no class was refused.
    if (ok)
    {
        Native::StaticConstructor();
        iOS::LocalNotification::StaticConstructor();
    }
    return ok;
}
} // namespace OrreryEngine
