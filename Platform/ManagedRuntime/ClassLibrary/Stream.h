#pragma once
// System.IO.Stream of the class library, in the least form native loaders
// read a script's stream through: whether it reads and seeks, its length, a
// read into a byte array and a seek. A stream class derives from it and
// overrides what it supports; the base answers false to both questions and
// raises NotSupportedException for the rest.
//
//   class ChunkStream : public corvid::Stream
//   {
//       bool get_CanRead() override { return true; }
//       int32_t Read(corvid::ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count) override;
//   };
//   CORVID_CLASS(image, ChunkStream, "Game", "ChunkStream").Parent<corvid::Stream>().Register();
//
// A stream belongs to one thread at a time.
#include "corvid/ClassLibrary.h"

#include <cstdint>

namespace corvid
{
enum class SeekOrigin : int32_t
{
    Begin = 0,
    Current = 1,
    End = 2
};

class Stream : public Object
{
public:
    virtual ~Stream() = default;
    virtual bool get_CanRead() { return false; }
    virtual bool get_CanSeek() { return false; }
    virtual int64_t get_Length();
    // Up to count bytes into buffer from offset; the number read, 0 at the end.
    virtual int32_t Read(ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count);
    // The new position.
    virtual int64_t Seek(int64_t offset, SeekOrigin origin);
};

namespace stream_detail
{
bool RegisterStreamClasses(Image* corlib);
} // namespace stream_detail
} // namespace corvid
