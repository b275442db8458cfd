#pragma once
// Readable video data: the window (offset and size) of a local file that the
// video loader serves to the platform player in byte ranges.
//
//   VideoDataFileProvider provider;
//   if (provider.Init("clip.ovid", 4096, 0))     // from byte 4096 to the end
//       provided = provider.Read(850, 100, buffer);  // window offset 850, clamped to the window
//
// Not synchronised: the loader serialises reads under its provider lock.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class File;

class VideoDataProvider
{
public:
    virtual ~VideoDataProvider() = default;
    virtual bool Init(const char* path, uint64_t offset, uint64_t size) = 0;
    // From the current position, which advances.
    virtual uint64_t Read(uint64_t size, void* buffer) = 0;
    // At an offset in the window; the current position ends just after the bytes read.
    virtual uint64_t Read(uint64_t offset, uint64_t size, void* buffer) = 0;
    virtual bool Seek(uint64_t offset) = 0;
    virtual uint64_t GetSize() const = 0;
    virtual uint64_t GetPosition() const = 0;
};

class VideoDataFileProvider : public VideoDataProvider
{
public:
    VideoDataFileProvider() = default;
    ~VideoDataFileProvider() override;
    VideoDataFileProvider(const VideoDataFileProvider&) = delete;
    VideoDataFileProvider& operator=(const VideoDataFileProvider&) = delete;

    // Size 0: to the end of the file (nothing when the offset lies beyond it).
    bool Init(const char* path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t size, void* buffer) override;
    uint64_t Read(uint64_t offset, uint64_t size, void* buffer) override;
    bool Seek(uint64_t offset) override;
    uint64_t GetSize() const override { return m_Size; }
    uint64_t GetPosition() const override;
    const core::string& GetPath() const { return m_Path; }

private:
    void ReleaseFile();

    File* m_File = nullptr;
    core::string m_Path;
    uint64_t m_Size = 0;
    uint64_t m_Offset = 0;
};
