#pragma once
// A download that sound clips can read while it arrives: the web-request
// subsystem would implement it; nothing in this build does yet. A clip made
// over one (IAudio::CreateAudioClipFromWWW) reads it through the sound kit's
// file callbacks.
//
//   stream->AddStreamReference();                 // the clip holds the stream
//   stream->LockData();
//   size_t ready = stream->GetDownloadedSize();
//   memcpy(buffer, stream->GetData() + position, n);
//   stream->UnlockData();
//   stream->DropStreamReference();
//
// The data lock guards the bytes against the downloading thread; every other
// call is the main thread's, except the reads the sound kit's file callbacks
// make on its loading threads under the lock.
#include <cstddef>
#include <cstdint>

class IWWWStream
{
public:
    virtual void LockData() = 0;
    virtual void UnlockData() = 0;
    virtual size_t GetDownloadedSize() = 0;
    virtual size_t GetTotalSize() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual bool IsDownloadComplete() = 0;
    virtual void AddStreamReference() = 0;
    virtual void DropStreamReference() = 0;

protected:
    ~IWWWStream() = default;
};
