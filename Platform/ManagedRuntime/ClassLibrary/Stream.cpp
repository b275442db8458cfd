/*
 * Supplies the raising defaults of the stream base class and registers it, with its seek origin
 * enumeration, in the core library. The members are registered as virtual, and a derived class
 * overrides those it supports.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Stream.h"

#include "corvid/ClassBuilder.h"

namespace corvid
{
int64_t Stream::get_Length()
{
    RaiseException("System", "NotSupportedException", "Stream does not support seeking.");
}

int32_t Stream::Read(ArrayOf<uint8_t>*, int32_t, int32_t)
{
    RaiseException("System", "NotSupportedException", "Stream does not support reading.");
}

int64_t Stream::Seek(int64_t, SeekOrigin)
{
    RaiseException("System", "NotSupportedException", "Stream does not support seeking.");
}

namespace stream_detail
{
bool RegisterStreamClasses(Image* corlib)
{
    bool ok = CORVID_CLASS(corlib, SeekOrigin, "System.IO", "SeekOrigin").Register() != nullptr;
    // The &= does not short-circuit, so Stream is registered even when SeekOrigin failed, and the
    // result is true when both succeeded.
    ok &= CORVID_CLASS(corlib, Stream, "System.IO", "Stream")
              .Abstract()
              .Method<&Stream::get_CanRead>("get_CanRead", kMethodVirtual)
              .Method<&Stream::get_CanSeek>("get_CanSeek", kMethodVirtual)
              .Method<&Stream::get_Length>("get_Length", kMethodVirtual)
              .Method<&Stream::Read>("Read", kMethodVirtual)
              .Method<&Stream::Seek>("Seek", kMethodVirtual)
              .Register() != nullptr;
    return ok;
}
} // namespace stream_detail
} // namespace corvid
