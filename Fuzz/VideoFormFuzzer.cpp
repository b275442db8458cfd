// Bytes -> a file -> its window (offset from the first 4 bytes) served in byte
// ranges from pooled buffers, as the video loader serves the platform player
// -> the video form's parser -> every frame decoded (at most 16). Any byte
// answered from outside the window aborts.
//
//   VideoFormFuzzer -write_video_seeds=/tmp/video-seeds   // clips with and without audio, then exits
//   VideoFormFuzzer -max_total_time=300 /tmp/video-corpus /tmp/video-seeds
#include "Fuzz/FuzzEngine.h"
#include "Modules/Audio/Public/VideoDataProvider.h"
#include "Modules/Audio/Public/VideoLoaderAudioOutput.h"
#include "Platform/AVFoundation/VideoForm.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/VideoBuilder/VideoBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace video_form_fuzzer
{
const char* const kSeedFlag = "-write_video_seeds=";
std::string g_Path;

// A data request that checks every answer against the window it asked within.
class CheckingRequest : public VideoByteRangeRequest
{
public:
    CheckingRequest(uint64_t offset, uint64_t length, uint64_t windowSize, uint8_t* out)
        : m_Offset(offset), m_Length(length), m_WindowSize(windowSize), m_Out(out)
    {
    }
    std::string GetURLScheme() const override { return "orreryvideo"; }
    bool HasContentInformationRequest() const override { return false; }
    void SetContentInformation(const char*, uint64_t, bool) override {}
    bool HasDataRequest() const override { return true; }
    uint64_t GetRequestedOffset() const override { return m_Offset; }
    uint64_t GetRequestedLength() const override { return m_Length; }
    void RespondWithData(Data data) override
    {
        if (m_Offset + m_Answered + data.length > m_WindowSize || m_Answered + data.length > m_Length)
            std::abort();
        std::memcpy(m_Out + m_Answered, data.bytes, size_t(data.length));
        m_Answered += data.length;
        data.release();
    }
    bool IsCancelled() const override { return false; }
    void FinishLoading() override {}
    uint64_t m_Answered = 0;

private:
    uint64_t m_Offset, m_Length, m_WindowSize;
    uint8_t* m_Out;
};

bool WriteSeeds(const std::string& folder)
{
    VideoClipSpec spec;
    spec.width = 8;
    spec.height = 4;
    spec.frameCount = 3;
    spec.leadingBytes = 16;
    const uint32_t offset = 16;
    bool written = true;
    for (int withAudio = 0; withAudio < 2; ++withAudio)
    {
        spec.audioTracks.clear();
        if (withAudio)
            spec.audioTracks.push_back(VideoToneTrack());
        std::vector<uint8_t> seed(4);
        std::memcpy(seed.data(), &offset, 4);
        const std::vector<uint8_t> clip = BuildVideoClip(spec);
        seed.insert(seed.end(), clip.begin(), clip.end());
        written = WriteFuzzSeed(folder, withAudio ? "clip-audio" : "clip", seed.data(), seed.size()) && written;
    }
    return written;
}
} // namespace video_form_fuzzer
using namespace video_form_fuzzer;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    std::string folder;
    if (FindSeedFolder(*argc, *argv, kSeedFlag, folder))
        std::exit(WriteSeeds(folder) ? 0 : 1);
    StartFuzzEngine(*argc, *argv);
    // The provider opens its window through the file system, which the engine start leaves off.
    if (GetFileSystem() == nullptr && !FileSystem::Start())
        std::exit(1);
    g_Path = "/tmp/orrery-video-form-fuzz-" + std::to_string(getpid()) + ".bin";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    uint32_t offset = 0;
    std::memcpy(&offset, data, 4);
    FILE* file = std::fopen(g_Path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data + 4, 1, size - 4, file);
    std::fclose(file);
    offset = uint32_t(offset % (size - 4 + 1));

    VideoDataFileProvider provider;
    if (!provider.Init(g_Path.c_str(), offset, 0))
        std::abort(); // the file was just written: nothing past here would be fuzzed
    VideoServedWindow window;
    window.provider = &provider;
    const uint64_t windowSize = provider.GetSize();
    const videoform::ReadAt readAt = [&](uint64_t at, size_t count, void* destination) -> size_t
    {
        CheckingRequest request(at, count, windowSize, static_cast<uint8_t*>(destination));
        // Asked again for what a call left unanswered, as the player does.
        while (request.m_Answered < count && ServeVideoByteRange(request, window, 131072))
            ;
        return size_t(request.m_Answered);
    };
    videoform::Info info;
    if (videoform::Parse(readAt, windowSize, info) != videoform::ParseResult::kOK)
        return 0;
    std::vector<uint8_t> bgra;
    for (size_t i = 0; i < info.frames.size() && i < 16; ++i)
    {
        std::vector<uint8_t> png(info.frames[i].size);
        if (readAt(info.frames[i].offset, png.size(), png.data()) == png.size())
            videoform::DecodeFrameBGRA(png.data(), png.size(), info.width, info.height, bgra);
    }
    return 0;
}
