/*
 * Provides a working subset of AVFoundation in which assets read a media container through
 * videoform, items and compositions describe what to play, and a player moves a position along the
 * run loop's clock. An asset has to be loaded before an item is built from it, because the item
 * copies the track list and duration then. Bytes reach both the parser and playback through
 * AVURLAsset::readMedia, from a local file or a resource loader delegate. Video is pulled by the
 * caller through an output, while the player's Pump pushes audio through optional taps into an
 * interleaved buffer per track. Item time times composition speed gives media time.
 */
#include "Platform/AVFoundation/AVFoundation.h"

#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

const AVMediaType AVMediaTypeVideo = "vide";
const AVMediaType AVMediaTypeAudio = "soun";
// Posted by AVPlayer::Fire with the item as the object, once per run to the end; a seek or a new
// item arms it again.
const char* const AVPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
const char* const AVPlayerItemPlaybackStalledNotification = "AVPlayerItemPlaybackStalledNotification";
const char* const AVAudioTimePitchAlgorithmVarispeed = "Varispeed";
const char* const AVAudioTimePitchAlgorithmTimeDomain = "TimeDomain";
const char* const AVAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";

namespace avfoundation_detail
{
// Audio is pulled in blocks of this many frames, as the platform's audio thread would.
constexpr uint32_t kAudioBlockFrames = 1024;

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    return StrICmp(a.c_str(), b) == 0;
}
} // namespace avfoundation_detail
using namespace avfoundation_detail;

CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration)
{
    return {start, duration};
}

// ---- URLs ----

AVAssetURL AVAssetURL::URLWithString(const std::string& text)
{
    AVAssetURL url;
    url.absoluteString = text;
    if (text.empty())
        return url;
    const size_t colon = text.find(':');
    // A scheme starts with a letter and holds letters, digits, '+', '-' or '.' up to the first
    // colon. "a/b:c" therefore has no scheme, because of the slash, and the whole text becomes the
    // path.
    bool hasScheme = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(text[0]));
    for (size_t i = 0; hasScheme && i < colon; ++i)
    {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            hasScheme = false;
    }
    // This return comes before valid is set and leaves scheme and path unfilled, but
    // absoluteString still holds the text. LoadForm refuses such a URL.
    for (char c : text)
        if (c == ' ' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return url; // not a URL text: unescaped space, backslash or control character
    url.valid = true;
    if (!hasScheme)
    {
        url.path = text;
        return url;
    }
    url.scheme = text.substr(0, colon);
    url.path = text.compare(colon, 3, "://") == 0 ? text.substr(colon + 3) : text.substr(colon + 1);
    return url;
}

AVAssetURL AVAssetURL::fileURLWithPath(const std::string& path)
{
    AVAssetURL url;
    url.scheme = "file";
    url.path = path;
    url.absoluteString = "file://" + NSStringByAddingPercentEscapes(path);
    // An empty path still gets the "file" scheme, so valid is what tells it apart from a usable
    // URL.
    url.valid = !path.empty();
    return url;
}

std::string NSStringByAddingPercentEscapes(const std::string& text)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        // The slash and colon stay as they are so that a path keeps its structure. The loop
        // variable is unsigned because isalnum needs a non-negative value and the shift below must
        // give an index from 0 to 15. A space, 0x20, becomes "%20".
        if (std::isalnum(c) || std::strchr("/-._~:", c) != nullptr)
            out += char(c);
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

namespace avfoundation_detail
{
std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // A percent sign counts as an escape only with two hex digits after it; otherwise it is
        // copied as it stands, so "100%" comes through unchanged and stoi below cannot throw.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits just consumed; the loop's own increment steps past the percent
            // sign.
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}
} // namespace avfoundation_detail

namespace avfoundation_detail
{
std::mutex s_ServedLock;
std::map<std::string, std::string> s_Served; // guarded by s_ServedLock
} // namespace avfoundation_detail

// Makes an http or https URL resolve to a local file for AVURLAsset::LocalPath. The lookup uses
// the exact text of the URL, so case and escapes must match. An empty path withdraws the entry,
// and loading that URL then fails as if there were no network.
void AVFoundationServeRemoteURL(const std::string& absoluteURL, const std::string& localPath)
{
    std::lock_guard<std::mutex> lock(s_ServedLock);
    if (localPath.empty())
        s_Served.erase(absoluteURL);
    else
        s_Served[absoluteURL] = localPath;
}

// ---- Resource loading ----

NSNoCopyData::NSNoCopyData(const void* bytes, uint64_t length, std::function<void()> deallocator)
    : m_Bytes(bytes), m_Length(length), m_Deallocator(std::move(deallocator))
{
}

NSNoCopyData::NSNoCopyData(NSNoCopyData&& other) noexcept
    : m_Bytes(other.m_Bytes), m_Length(other.m_Length), m_Deallocator(std::move(other.m_Deallocator))
{
    // A moved-from std::function is left in an unspecified state, so it is cleared here; otherwise
    // both destructors could run the deallocator for the same bytes.
    other.m_Deallocator = nullptr;
}

NSNoCopyData::~NSNoCopyData()
{
    if (m_Deallocator)
        m_Deallocator();
}

AVAssetResourceLoadingRequest::AVAssetResourceLoadingRequest(AVAssetURL url, bool wantsContentInformation,
                                                             bool wantsData, uint64_t offset, uint64_t length)
    : m_URL(std::move(url)), m_HasInfo(wantsContentInformation), m_HasData(wantsData)
{
    m_Data.requestedOffset = offset;
    m_Data.requestedLength = length;
}

void AVAssetResourceLoadingRequest::respondWithData(NSNoCopyData data)
{
    // Appending lets a delegate answer one request in several pieces, in order. The bytes are
    // copied now because their owner may free them once `data` is destroyed.
    m_Received.insert(m_Received.end(), data.bytes(), data.bytes() + data.length());
    // `data` is let go here, which runs its deallocator.
}

void AVAssetResourceLoader::setDelegate(AVAssetResourceLoaderDelegate* delegate, long queuePriority)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Delegate = delegate;
    m_QueuePriority = queuePriority;
}

long AVAssetResourceLoader::queuePriority() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_QueuePriority;
}

// Passes a request to the delegate on a global queue of the chosen priority and waits for it.
// Returns false without a delegate, or when the delegate declines.
bool AVAssetResourceLoader::ask(AVAssetResourceLoadingRequest& request)
{
    AVAssetResourceLoaderDelegate* delegate;
    long priority;
    {
        // The lock covers only the copying of the two fields. Holding it during the call would
        // deadlock a delegate that calls back into the loader's delegate() or queuePriority().
        std::lock_guard<std::mutex> lock(m_Lock);
        delegate = m_Delegate;
        priority = m_QueuePriority;
    }
    if (delegate == nullptr)
        return false;
    bool answered = false;
    // The wait is what allows the block to capture `answered`, `delegate` and `request` by
    // reference: they live on this stack frame until it has run.
    dispatch_sync(dispatch_get_global_queue(priority, 0),
                  [&] { answered = delegate->shouldWaitForLoadingOfRequestedResource(this, &request); });
    return answered;
}

AVAssetResourceLoaderDelegate* AVAssetResourceLoader::delegate() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Delegate;
}

// ---- Assets ----

AVURLAsset::AVURLAsset(AVAssetURL url, bool) : m_URL(std::move(url)) {}

// Any scheme other than file, http and https goes to the resource loader. A URL without a scheme
// is treated as a plain file path.
bool AVURLAsset::UsesDelegate() const
{
    return !m_URL.scheme.empty() && !EqualsIgnoringCase(m_URL.scheme, "file") &&
           !EqualsIgnoringCase(m_URL.scheme, "http") && !EqualsIgnoringCase(m_URL.scheme, "https");
}

// Returns the file to read, or an empty string for a delegate URL or an http URL that is not being
// served. LoadForm relies on the empty result to report a network error.
std::string AVURLAsset::LocalPath() const
{
    if (EqualsIgnoringCase(m_URL.scheme, "http") || EqualsIgnoringCase(m_URL.scheme, "https"))
    {
        std::lock_guard<std::mutex> lock(s_ServedLock);
        auto found = s_Served.find(m_URL.absoluteString);
        return found != s_Served.end() ? found->second : std::string();
    }
    return UsesDelegate() ? std::string() : PercentDecoded(m_URL.path);
}

// Asks for content information only, with no data. The result is false if the delegate does not
// support byte ranges, since readMedia fetches arbitrary ranges later; `length` has already been
// written in that case.
bool AVURLAsset::RequestContentLength(uint64_t& length)
{
    AVAssetResourceLoadingRequest request(m_URL, true, false, 0, 0);
    if (!m_ResourceLoader.ask(request))
        return false;
    length = request.contentInformationRequest()->contentLength;
    return request.contentInformationRequest()->byteRangeAccessSupported;
}

// Reads up to `size` bytes at `offset` and returns how many were stored, so callers must compare
// the count with what they asked for. The lock stays held while a delegate answers, so a delegate
// must not read from the same asset.
size_t AVURLAsset::readMedia(uint64_t offset, size_t size, void* destination)
{
    std::lock_guard<std::mutex> lock(m_ReadLock);
    if (offset >= m_MediaSize)
        return 0;
    // Cuts the request at the end of the media: 1000 bytes at offset 500 of a 1200-byte file
    // become 700. The check above keeps the subtraction from wrapping around.
    size = size_t(std::min<uint64_t>(size, m_MediaSize - offset));
    if (!UsesDelegate())
    {
        std::ifstream file(LocalPath(), std::ios::binary);
        file.seekg(std::streamoff(offset));
        file.read(static_cast<char*>(destination), std::streamsize(size));
        // After a short read the stream is in a failed state and gcount tells how many bytes did
        // arrive; it is zero if the file could not be opened.
        return file ? size : size_t(file.gcount());
    }
    size_t done = 0;
    // The player asks again for any part a request left unanswered.
    while (done < size)
    {
        AVAssetResourceLoadingRequest request(m_URL, false, true, offset + done, size - done);
        if (!m_ResourceLoader.ask(request))
            break;
        const std::vector<uint8_t>& bytes = request.receivedBytes();
        // A delegate may send more than was asked for. The surplus is dropped here, as copying it
        // would run past the end of `destination`.
        const size_t n = std::min(bytes.size(), size - done);
        // An answer without bytes ends the loop, which would otherwise repeat the same request for
        // ever.
        if (n == 0)
            break;
        std::memcpy(static_cast<uint8_t*>(destination) + done, bytes.data(), n);
        done += n;
        m_DelegateBytes += n;
    }
    return done;
}

// Reads and decodes one frame into a new buffer. Returns null before loading, for an index outside
// the frame table, and when the read is short or the decoding fails.
CVPixelBufferRef AVURLAsset::copyFrameBGRA(int index)
{
    if (!m_Loaded || index < 0 || size_t(index) >= m_Info.frames.size())
        return nullptr;
    const videoform::Frame& frame = m_Info.frames[size_t(index)];
    std::vector<uint8_t> png(frame.size);
    auto buffer = std::make_shared<CVPixelBuffer>();
    if (readMedia(frame.offset, frame.size, png.data()) != frame.size ||
        !videoform::DecodeFrameBGRA(png.data(), png.size(), m_Info.width, m_Info.height, buffer->bytes))
        return nullptr;
    buffer->width = m_Info.width;
    buffer->height = m_Info.height;
    // BGRA takes four bytes a pixel and rows have no padding, so a width of 640 gives 2560 bytes a
    // row.
    buffer->bytesPerRow = m_Info.width * 4;
    return buffer;
}

// Finds the media's size, parses its form into m_Info and builds the track list from it. On
// failure it returns false with a text in `error`; the caller, loadValuesAsynchronouslyForKeys,
// records the outcome.
bool AVURLAsset::LoadForm(std::string& error)
{
    if (!m_URL.valid)
    {
        error = "The URL is not valid.";
        return false;
    }
    const bool remote = EqualsIgnoringCase(m_URL.scheme, "http") || EqualsIgnoringCase(m_URL.scheme, "https");
    if (remote && LocalPath().empty())
    {
        error = "The network is not reachable.";
        return false;
    }
    if (UsesDelegate())
    {
        if (!RequestContentLength(m_MediaSize))
        {
            error = "The resource loader did not answer.";
            return false;
        }
    }
    else
    {
        // Opening at the end makes tellg return the file's size.
        std::ifstream file(LocalPath(), std::ios::binary | std::ios::ate);
        if (!file)
        {
            error = "The file could not be opened.";
            return false;
        }
        m_MediaSize = uint64_t(file.tellg());
    }
    // m_MediaSize has to be set by now: the parser reads through readMedia, which returns nothing
    // at or beyond that size.
    const videoform::ParseResult result = videoform::Parse([this](uint64_t offset, size_t size, void* destination)
                                                           { return readMedia(offset, size, destination); },
                                                           m_MediaSize, m_Info);
    if (result != videoform::ParseResult::kOK)
    {
        error = videoform::ParseResultText(result);
        return false;
    }
    m_Tracks.clear();
    if (m_Info.HasVideo())
    {
        auto video = std::make_shared<AVAssetTrack>();
        video->mediaType = AVMediaTypeVideo;
        video->naturalWidth = m_Info.width;
        video->naturalHeight = m_Info.height;
        video->naturalTimeScale = CMTimeScale(m_Info.timeScale);
        // The length stays an exact fraction: 60 frames of 100 units at a time scale of 3000 give
        // 6000/3000, or 2 seconds. The cast makes the product 64 bits wide.
        video->timeRange = {
            kCMTimeZero, CMTimeMake(int64_t(m_Info.frameCount) * m_Info.frameDuration, CMTimeScale(m_Info.timeScale))};
        video->nominalFrameRate = float(m_Info.FrameRate());
        video->estimatedDataRate = float(m_Info.dataRate);
        CMFormatDescription format;
        // The subtype tells callers whether the video has alpha. Decoding does not depend on it;
        // copyFrameBGRA treats both kinds alike.
        format.mediaSubType =
            (m_Info.flags & videoform::kFlagAlpha) != 0 ? kCVPixelFormatType_32BGRA : kCMVideoCodecType_PNG;
        video->formatDescriptions.push_back(format);
        m_Tracks.push_back(video);
    }
    for (size_t t = 0; t < m_Info.audioTracks.size(); ++t)
    {
        const videoform::AudioTrack& source = m_Info.audioTracks[t];
        auto audio = std::make_shared<AVAssetTrack>();
        audio->mediaType = AVMediaTypeAudio;
        audio->languageCode = source.language;
        audio->naturalTimeScale = CMTimeScale(source.sampleRate);
        audio->timeRange = {kCMTimeZero, CMTimeMake(source.sampleFrames, CMTimeScale(source.sampleRate))};
        CMFormatDescription format;
        format.mediaSubType = 0x6C70636Du; // 'lpcm'
        format.sampleRate = source.sampleRate;
        format.channelsPerFrame = source.channels;
        audio->formatDescriptions.push_back(format);
        // This is the index into m_Info.audioTracks, not into m_Tracks where the video track comes
        // first. PullAudio matches item tracks and mix parameters by it.
        audio->trackIndex = int(t);
        m_Tracks.push_back(audio);
    }
    return true;
}

// Loads on the calling thread and runs the completion before returning, in spite of the name.
// There is one load for the whole asset, so all the keys passed get the same status. A finished
// load is not repeated, while a failed one is tried again on the next call.
void AVURLAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion)
{
    std::string error;
    const bool loaded = m_Loaded || LoadForm(error);
    m_Loaded = loaded;
    m_LoadError = error;
    for (const std::string& key : keys)
        m_KeyStatus[key] = loaded ? AVKeyValueStatusLoaded : AVKeyValueStatusFailed;
    if (completion)
        completion();
}

AVKeyValueStatus AVURLAsset::statusOfValueForKey(const std::string& key, std::string* error) const
{
    auto found = m_KeyStatus.find(key);
    // The error belongs to the asset's last load, not to the key, and is an empty string after a
    // success.
    if (error != nullptr)
        *error = m_LoadError;
    return found != m_KeyStatus.end() ? found->second : AVKeyValueStatusUnknown;
}

// Gives an invalid time until the asset is loaded, which insertTimeRangeOfAsset then refuses.
// Video decides the length when there is any; otherwise the longest audio track does.
CMTime AVURLAsset::duration() const
{
    if (!m_Loaded)
        return kCMTimeInvalid;
    if (m_Info.HasVideo())
        return CMTimeMake(int64_t(m_Info.frameCount) * m_Info.frameDuration, CMTimeScale(m_Info.timeScale));
    uint32_t longest = 0;
    for (const videoform::AudioTrack& track : m_Info.audioTracks)
        longest = std::max(longest, uint32_t(uint64_t(track.sampleFrames) * 1000000 / track.sampleRate));
    return CMTimeMake(longest, 1000000);
}

std::vector<std::shared_ptr<AVAssetTrack>> AVURLAsset::tracksWithMediaType(const AVMediaType& type) const
{
    std::vector<std::shared_ptr<AVAssetTrack>> tracks;
    for (const auto& track : m_Tracks)
        if (track->mediaType == type)
            tracks.push_back(track);
    return tracks;
}

// ---- Compositions ----

bool AVMutableComposition::insertTimeRangeOfAsset(CMTimeRange range, std::shared_ptr<AVURLAsset> asset, CMTime)
{
    // An asset that is not loaded has a non-numeric duration and is turned away here, leaving the
    // composition as it was.
    if (asset == nullptr || !CMTIME_IS_NUMERIC(range.duration))
        return false;
    // The composition holds one asset, so a second insert replaces the first and resets the speed.
    // Only the range's duration is used; its start and the insertion time have no effect.
    m_Asset = std::move(asset);
    m_AssetDuration = CMTimeGetSeconds(range.duration);
    m_Speed = 1.0;
    return true;
}

// Turns a target duration into a playback speed: 10 seconds scaled to 5 give a speed of 2. It
// starts from the asset's own duration each time, so scaling twice does not compound. Zero,
// negative and non-finite targets leave the speed alone.
void AVMutableComposition::scaleTimeRange(CMTimeRange, CMTime toDuration)
{
    const double seconds = CMTimeGetSeconds(toDuration);
    if (m_AssetDuration > 0.0 && seconds > 0.0 && std::isfinite(seconds))
        m_Speed = m_AssetDuration / seconds;
}

CMTime AVMutableComposition::duration() const
{
    return CMTimeMakeWithSeconds(m_Speed > 0.0 ? m_AssetDuration / m_Speed : 0.0, 1000000);
}

// ---- Taps ----

struct MTAudioProcessingTap
{
    MTAudioProcessingTapCallbacks callbacks;
    // Belongs to the client: its init callback fills it in and its other callbacks get it back
    // through MTAudioProcessingTapGetStorage.
    void* storage = nullptr;
    // The first reference is the creator's, to be given up with CFRelease even after the tap is
    // set on mix parameters, which take their own.
    std::atomic<int> references{1};
    // Set by PullAudio before the tap's first process call; it also tells CFRelease that an
    // unprepare is due.
    bool prepared = false;
    // The block GetSourceAudio hands out inside a process call.
    const AudioBufferList* source = nullptr;
    CMTimeRange sourceRange = {kCMTimeInvalid, kCMTimeInvalid};
    long sourceFrames = 0;
};

int MTAudioProcessingTapCreate(const MTAudioProcessingTapCallbacks* callbacks, uint32_t,
                               MTAudioProcessingTapRef* tapOut)
{
    if (callbacks == nullptr || tapOut == nullptr || callbacks->version != 0 || callbacks->process == nullptr)
        return -50; // a parameter error
    MTAudioProcessingTap* tap = new MTAudioProcessingTap();
    // The table is copied, so the caller's struct need not outlive this call. What clientInfo
    // points to is not copied.
    tap->callbacks = *callbacks;
    // The init callback runs before the caller's tap variable is written, so it must use the tap
    // passed to it.
    if (tap->callbacks.init != nullptr)
        tap->callbacks.init(tap, tap->callbacks.clientInfo, &tap->storage);
    *tapOut = tap;
    return 0;
}

void* MTAudioProcessingTapGetStorage(MTAudioProcessingTapRef tap)
{
    return tap != nullptr ? tap->storage : nullptr;
}

// Hands out the block PullAudio is currently offering. Outside a process call there is no source
// and the result is -50, with the outputs untouched.
int MTAudioProcessingTapGetSourceAudio(MTAudioProcessingTapRef tap, long frames, AudioBufferList* bufferList,
                                       uint32_t* flagsOut, CMTimeRange* timeRangeOut, long* framesOut)
{
    if (tap == nullptr || tap->source == nullptr || bufferList == nullptr)
        return -50;
    const long count = std::min(frames, tap->sourceFrames);
    const uint32_t buffers = std::min(bufferList->mNumberBuffers, tap->source->mNumberBuffers);
    for (uint32_t b = 0; b < buffers; ++b)
    {
        // Only the buffer descriptions are copied, so the tap gets pointers to the player's own
        // samples. Changing them in place changes what is played, and they must not be kept after
        // the process call.
        bufferList->mBuffers[b] = tap->source->mBuffers[b];
        // Each buffer carries one channel of 4-byte floats, so 1024 frames are 4096 bytes.
        bufferList->mBuffers[b].mDataByteSize = uint32_t(count) * 4;
    }
    bufferList->mNumberBuffers = buffers;
    if (flagsOut != nullptr)
        *flagsOut = 0;
    if (timeRangeOut != nullptr)
        *timeRangeOut = tap->sourceRange;
    if (framesOut != nullptr)
        *framesOut = count;
    return 0;
}

void CFRetain(MTAudioProcessingTapRef tap)
{
    if (tap != nullptr)
        tap->references.fetch_add(1, std::memory_order_relaxed); // relaxed: a new reference orders nothing
}

void CFRelease(MTAudioProcessingTapRef tap)
{
    // acq_rel: the last release sees every use made through the other references.
    if (tap == nullptr || tap->references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Unprepare comes before finalize, mirroring prepare and init, and is skipped for a tap that
    // never reached PullAudio. Both callbacks can still reach the storage, as the tap is deleted
    // last.
    if (tap->prepared && tap->callbacks.unprepare != nullptr)
        tap->callbacks.unprepare(tap);
    if (tap->callbacks.finalize != nullptr)
        tap->callbacks.finalize(tap);
    delete tap;
}

AVAudioMixInputParameters::~AVAudioMixInputParameters()
{
    CFRelease(m_Tap);
}

void AVAudioMixInputParameters::setAudioTapProcessor(MTAudioProcessingTapRef tap)
{
    // Retain comes first: if the same tap is set again and this object holds its last reference,
    // releasing first would destroy it.
    CFRetain(tap);
    CFRelease(m_Tap);
    m_Tap = tap;
}

// ---- Items and outputs ----

AVPlayerItem::AVPlayerItem(std::shared_ptr<AVMutableComposition> composition)
    : m_Composition(std::move(composition)), m_PitchAlgorithm(AVAudioTimePitchAlgorithmTimeDomain)
{
    // The track list is a snapshot with every track enabled. Tracks the asset gains by loading
    // later do not appear in it.
    if (m_Composition != nullptr && m_Composition->asset() != nullptr)
    {
        for (const auto& track : m_Composition->asset()->tracksWithMediaType(AVMediaTypeVideo))
            m_Tracks.push_back({track, true});
        for (const auto& track : m_Composition->asset()->tracksWithMediaType(AVMediaTypeAudio))
            m_Tracks.push_back({track, true});
    }
}

// Wraps the whole asset in a composition at normal speed. The asset should already be loaded, or
// its invalid duration is refused and the composition stays empty.
std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithAsset(std::shared_ptr<AVURLAsset> asset)
{
    auto composition = std::make_shared<AVMutableComposition>();
    if (asset != nullptr)
        composition->insertTimeRangeOfAsset(CMTimeRangeMake(kCMTimeZero, asset->duration()), asset);
    return std::make_shared<AVPlayerItem>(composition);
}

AVPlayerItem::~AVPlayerItem()
{
    // Outputs hold a plain pointer to the item. Clearing it lets an output outlive the item and
    // simply report no frames.
    for (AVPlayerItemVideoOutput* output : m_Outputs)
        output->m_Item = nullptr;
}

void AVPlayerItem::setStatusObserver(std::function<void(AVPlayerItemStatus)> observer)
{
    m_StatusObserver = std::move(observer);
    // A new observer hears the current status at once, so it cannot miss a change made before it
    // was set.
    if (m_StatusObserver)
        m_StatusObserver(m_Status);
}

void AVPlayerItem::SetStatus(AVPlayerItemStatus status)
{
    if (m_Status == status)
        return;
    m_Status = status;
    if (m_StatusObserver)
        m_StatusObserver(status);
}

void AVPlayerItem::fail(const std::string& description)
{
    // The text is stored before the status changes, so that an observer called from SetStatus can
    // already read it.
    m_Error = description;
    SetStatus(AVPlayerItemStatusFailed);
}

void AVPlayerItem::addOutput(AVPlayerItemVideoOutput* output)
{
    if (output == nullptr || std::find(m_Outputs.begin(), m_Outputs.end(), output) != m_Outputs.end())
        return;
    output->m_Item = this;
    // No frame has index -1, so the first frame asked for after attaching counts as new.
    output->m_LastFrame = -1;
    m_Outputs.push_back(output);
}

void AVPlayerItem::removeOutput(AVPlayerItemVideoOutput* output)
{
    auto found = std::find(m_Outputs.begin(), m_Outputs.end(), output);
    if (found == m_Outputs.end())
        return;
    output->m_Item = nullptr;
    m_Outputs.erase(found);
}

double AVPlayerItem::durationSeconds() const
{
    return m_Composition != nullptr ? CMTimeGetSeconds(m_Composition->duration()) : 0.0;
}

CMTime AVPlayerItem::currentTime() const
{
    return CMTimeMakeWithSeconds(m_Player != nullptr ? m_Player->CurrentSeconds() : 0.0, 1000000);
}

namespace avfoundation_detail
{
const videoform::Info* ItemForm(const AVPlayerItem* item)
{
    return item != nullptr && item->asset() != nullptr ? item->asset()->formInfo() : nullptr;
}
} // namespace avfoundation_detail

bool AVPlayerItem::canStepForward() const
{
    const videoform::Info* form = ItemForm(this);
    if (form == nullptr || !form->HasVideo())
        return false;
    // Item time is multiplied by the speed to get media time, on which the frame grid is laid.
    const double media = CMTimeGetSeconds(currentTime()) * m_Composition->speed();
    // The small addition keeps a time that lies on a frame boundary from rounding down to the
    // frame before. At 10 frames a second and 1.9 seconds the index is 19, so with 20 frames there
    // is no next one.
    return std::floor(media * form->FrameRate() + 1e-9) + 1 < double(form->frameCount);
}

void AVPlayerItem::stepByCount(int count)
{
    const videoform::Info* form = ItemForm(this);
    if (form == nullptr || !form->HasVideo() || m_Player == nullptr)
        return;
    const double frameRate = form->FrameRate();
    const double media = CMTimeGetSeconds(currentTime()) * m_Composition->speed();
    // Counts from the frame now showing and stops at either end. At 25 frames a second and media
    // time 0.48 the frame is 12; a count of -1 gives 11, which is 0.44 seconds of media, or 0.22
    // of item time at speed 2.
    const double frame = std::clamp(std::floor(media * frameRate + 1e-9) + count, 0.0, double(form->frameCount - 1));
    m_Player->Anchor(frame / frameRate / m_Composition->speed());
}

AVPlayerItemVideoOutput::AVPlayerItemVideoOutput(uint32_t pixelFormat) : m_PixelFormat(pixelFormat) {}

// Maps an item time to a frame index, or -1 without an item, video or a numeric time. A result of
// 0 or more also proves that m_Item is set, which the callers rely on. Times past the end give the
// last frame, so that frame is held.
int AVPlayerItemVideoOutput::FrameIndexAt(CMTime itemTime) const
{
    const videoform::Info* form = ItemForm(m_Item);
    if (form == nullptr || !form->HasVideo() || !CMTIME_IS_NUMERIC(itemTime))
        return -1;
    const double media = CMTimeGetSeconds(itemTime) * m_Item->composition()->speed();
    const double frame = std::floor(media * form->FrameRate() + 1e-6);
    return int(std::clamp(frame, 0.0, double(form->frameCount - 1)));
}

bool AVPlayerItemVideoOutput::hasNewPixelBufferForItemTime(CMTime itemTime)
{
    const int index = FrameIndexAt(itemTime);
    // A failed item offers no new frames, which keeps a caller's display loop from asking again
    // for one that cannot be decoded.
    return index >= 0 && index != m_LastFrame && m_Item->status() != AVPlayerItemStatusFailed;
}

CVPixelBufferRef AVPlayerItemVideoOutput::copyPixelBufferForItemTime(CMTime itemTime)
{
    const int index = FrameIndexAt(itemTime);
    if (index < 0 || m_PixelFormat != kCVPixelFormatType_32BGRA)
        return nullptr;
    CVPixelBufferRef buffer = m_Item->asset()->copyFrameBGRA(index);
    if (buffer == nullptr)
    {
        m_Item->fail("Frame " + std::to_string(index) + " cannot be decoded.");
        return nullptr;
    }
    // Remembered only after a successful copy; until then hasNewPixelBufferForItemTime goes on
    // reporting this frame as new.
    m_LastFrame = index;
    return buffer;
}

// ---- Players ----

// The player's run-loop source: its end of item and its audio pulls.
class AVPlayer::Pump : public NSRunLoopSource
{
public:
    explicit Pump(AVPlayer* player) : m_Player(player) {}
    double nextFireDate() const override
    {
        return m_Player != nullptr ? m_Player->NextFireDate() : std::numeric_limits<double>::infinity();
    }
    bool isValid() const override { return m_Player != nullptr; }
    void fire(double now) override
    {
        if (m_Player != nullptr)
            m_Player->Fire(now);
    }
    // Not owned. The player's destructor clears it, since the run loop may keep this source for
    // longer; the source then turns invalid and never fires.
    AVPlayer* m_Player;
};

AVPlayer::AVPlayer(std::shared_ptr<AVPlayerItem> item, NSRunLoop* loop)
    : m_Loop(loop != nullptr ? loop : NSRunLoop::mainRunLoop())
{
    m_AnchorClock = Now();
    replaceCurrentItemWithPlayerItem(std::move(item));
}

AVPlayer::~AVPlayer()
{
    if (m_Pump != nullptr)
        m_Pump->m_Player = nullptr;
    if (m_Item != nullptr)
        m_Item->m_Player = nullptr;
}

double AVPlayer::Now() const
{
    return m_Loop->clock().Now();
}

void AVPlayer::setCurrentItemObserver(std::function<void(AVPlayerItem*)> observer)
{
    m_ItemObserver = std::move(observer);
    if (m_ItemObserver)
        m_ItemObserver(m_Item.get());
}

// Moves the player to a new item, or to none, and starts at zero. The rate is kept, so a player
// that is running carries on with the new item. The old item is detached first and its own time
// then reads as zero.
void AVPlayer::replaceCurrentItemWithPlayerItem(std::shared_ptr<AVPlayerItem> item)
{
    if (m_Item != nullptr)
        m_Item->m_Player = nullptr;
    m_Item = std::move(item);
    m_AnchorSeconds = 0.0;
    m_AnchorClock = Now();
    m_EndPosted = false;
    m_AudioCursor.clear();
    m_AudioDiscontinuity.clear();
    m_DirectOutput.clear();
    if (m_Item != nullptr)
    {
        m_Item->m_Player = this;
        const videoform::Info* form = ItemForm(m_Item.get());
        if (form != nullptr)
        {
            // These three lists run parallel to the form's audio tracks, and PullAudio uses one
            // index for all of them.
            m_AudioCursor.assign(form->audioTracks.size(), 0.0);
            m_AudioDiscontinuity.assign(form->audioTracks.size(), false);
            m_DirectOutput.assign(form->audioTracks.size(), {});
        }
        // An item without loaded media fails here. One that already has a status keeps it, so a
        // failed item is not revived by being set again.
        if (m_Item->status() == AVPlayerItemStatusUnknown)
            m_Item->SetStatus(form != nullptr ? AVPlayerItemStatusReadyToPlay : AVPlayerItemStatusFailed);
        // One pump serves the player for its whole life; adding another for each item would fire
        // the player several times.
        if (m_Pump == nullptr)
        {
            m_Pump = std::make_shared<Pump>(this);
            m_Loop->addSource(m_Pump);
        }
    }
    if (m_ItemObserver)
        m_ItemObserver(m_Item.get());
}

double AVPlayer::CurrentSeconds() const
{
    const double duration = m_Item != nullptr ? m_Item->durationSeconds() : 0.0;
    // The position is derived from the clock, not counted up. Anchored at 2 seconds with rate 1.5,
    // it is 8 after 4 seconds, and the clamp below limits it to the item's duration.
    const double seconds = m_AnchorSeconds + (m_Rate != 0.0f ? (Now() - m_AnchorClock) * m_Rate : 0.0);
    return std::clamp(seconds, 0.0, std::max(duration, 0.0));
}

CMTime AVPlayer::currentTime() const
{
    return m_Item != nullptr ? m_Item->currentTime() : kCMTimeZero;
}

void AVPlayer::Anchor(double seconds)
{
    m_AnchorSeconds = seconds;
    m_AnchorClock = Now();
}

void AVPlayer::setRate(float rate)
{
    // Fixes the position reached so far before the rate changes. Otherwise the time already played
    // would be counted again at the new rate.
    Anchor(CurrentSeconds());
    m_Rate = rate;
    SchedulePull();
}

void AVPlayer::SchedulePull()
{
    const videoform::Info* form = ItemForm(m_Item.get());
    double period = 1.0 / 60.0;
    // A pull is due each time one block has played: 1024 frames at 48000 Hz take about 21.3 ms, or
    // half that at rate 2. The first track sets the pace, and without audio the period is a
    // sixtieth of a second.
    if (form != nullptr && !form->audioTracks.empty())
        period = double(kAudioBlockFrames) / form->audioTracks[0].sampleRate;
    m_NextPullClock = m_Rate != 0.0f ? Now() + period / std::fabs(m_Rate) : std::numeric_limits<double>::infinity();
}

// Jumps to an exact position; the two tolerances are not used. A non-numeric time goes to the
// start, and others are clamped to the item.
void AVPlayer::seekToTime(CMTime time, CMTime, CMTime, std::function<void(bool)> completion)
{
    // Counted up even when there is no completion, so that any seek makes an earlier pending one
    // report false.
    const uint64_t generation = ++m_SeekGeneration;
    const double duration = m_Item != nullptr ? m_Item->durationSeconds() : 0.0;
    const double seconds = CMTIME_IS_NUMERIC(time) ? std::clamp(CMTimeGetSeconds(time), 0.0, duration) : 0.0;
    Anchor(seconds);
    m_EndPosted = false;
    const double speed = m_Item != nullptr ? m_Item->composition()->speed() : 1.0;
    for (size_t i = 0; i < m_AudioCursor.size(); ++i)
    {
        // Cursors hold media seconds, so item time is scaled: 3 seconds at speed 2 put the cursor
        // at 6. The flag makes the next block announce the jump to the tap.
        m_AudioCursor[i] = seconds * speed;
        m_AudioDiscontinuity[i] = true;
    }
    if (!completion)
        return;
    // Finished unless another seek started before the completion is delivered.
    std::weak_ptr<AVPlayer> self = weak_from_this();
    // The completion runs from the loop, not inside this call. The weak pointer does not keep the
    // player alive, and if it is gone the completion gets false.
    m_Loop->performBlock(
        [self, generation, completion]()
        {
            std::shared_ptr<AVPlayer> player = self.lock();
            completion(player != nullptr && player->m_SeekGeneration == generation);
        });
}

double AVPlayer::NextFireDate() const
{
    if (m_Item == nullptr || m_Rate == 0.0f)
        return std::numeric_limits<double>::infinity();
    double next = m_NextPullClock;
    // The end is a deadline of its own, so it need not wait for the next pull. Anchored at 2 of 8
    // seconds with rate 2, it falls 3 seconds after the anchor. Once posted it is left out, or the
    // pump would be due without pause.
    if (m_Rate > 0.0f && !m_EndPosted)
        next = std::min(next, m_AnchorClock + (m_Item->durationSeconds() - m_AnchorSeconds) / m_Rate);
    return next;
}

// Brings each enabled audio track up to the given item time, block by block: read, split into
// channels, run through the tap, apply the volume, and append to the track's output.
void AVPlayer::PullAudio(double untilSeconds)
{
    const videoform::Info* form = ItemForm(m_Item.get());
    if (form == nullptr)
        return;
    const double speed = m_Item->composition()->speed();
    std::shared_ptr<AVAudioMix> mix = m_Item->audioMix();
    for (size_t t = 0; t < form->audioTracks.size() && t < m_AudioCursor.size(); ++t)
    {
        const videoform::AudioTrack& track = form->audioTracks[t];
        bool enabled = true;
        for (const AVPlayerItemTrack& itemTrack : m_Item->tracks())
            if (itemTrack.assetTrack->mediaType == AVMediaTypeAudio && itemTrack.assetTrack->trackIndex == int(t))
                enabled = itemTrack.enabled;
        // If several parameters name the same track, the last one is used.
        std::shared_ptr<AVAudioMixInputParameters> parameters;
        if (mix != nullptr)
            for (const auto& candidate : mix->inputParameters)
                if (candidate->track() != nullptr && candidate->track()->mediaType == AVMediaTypeAudio &&
                    candidate->track()->trackIndex == int(t))
                    parameters = candidate;
        // The first frame not yet due, in media time: 2 seconds of item time at speed 1.5 and
        // 48000 Hz give 144000. It never passes the end of the track.
        const uint64_t until =
            std::min<uint64_t>(uint64_t(std::max(untilSeconds * speed, 0.0) * track.sampleRate), track.sampleFrames);
        // The cursor is stored in seconds, and converting it back may land just under a whole
        // number. Adding a half rounds to the nearest frame, where cutting off would play one
        // frame twice.
        uint64_t cursor = uint64_t(m_AudioCursor[t] * track.sampleRate + 0.5);
        MTAudioProcessingTapRef tap = parameters != nullptr ? parameters->audioTapProcessor() : nullptr;
        if (tap != nullptr && !tap->prepared)
        {
            if (tap->callbacks.prepare != nullptr)
                tap->callbacks.prepare(tap, kAudioBlockFrames, track.channels);
            tap->prepared = true;
        }
        while (enabled && cursor < until)
        {
            // With 1500 frames due, one block of 1024 is taken and the other 476 wait for a later
            // pull, unless they are the last of the track.
            const uint32_t frames = uint32_t(std::min<uint64_t>(kAudioBlockFrames, until - cursor));
            if (frames < kAudioBlockFrames && until < track.sampleFrames)
                break; // wait for a whole block unless the track ends
            // Starts as zeros, so whatever a short read leaves unfilled is heard as silence.
            std::vector<float> interleaved(size_t(frames) * track.channels);
            // The file holds interleaved 4-byte samples, so frame 1024 of a stereo track lies 8192
            // bytes into its data.
            m_Item->asset()->readMedia(track.dataOffset + cursor * track.channels * 4, interleaved.size() * 4,
                                       interleaved.data());
            // Taps work on one buffer per channel, while the file and m_DirectOutput are
            // interleaved.
            std::vector<std::vector<float>> planar(track.channels, std::vector<float>(frames));
            std::vector<AudioBuffer> buffers(track.channels);
            for (uint32_t c = 0; c < track.channels; ++c)
            {
                for (uint32_t f = 0; f < frames; ++f)
                    planar[c][f] = interleaved[size_t(f) * track.channels + c];
                buffers[c] = {1, frames * 4, planar[c].data()};
            }
            AudioBufferList list = {track.channels, buffers.data()};
            if (tap != nullptr)
            {
                long framesOut = 0;
                uint32_t flagsOut = 0;
                if (m_AudioDiscontinuity[t])
                {
                    // A zero-length range marks the jump, as the platform does after a seek.
                    tap->source = &list;
                    tap->sourceFrames = 0;
                    tap->sourceRange = {CMTimeMake(int64_t(cursor), CMTimeScale(track.sampleRate)), kCMTimeZero};
                    // With no frames on offer, GetSourceAudio reports a count of zero and a range
                    // that starts at the new position. The real block follows in a second call.
                    tap->callbacks.process(tap, 0, 0, &list, &framesOut, &flagsOut);
                    m_AudioDiscontinuity[t] = false;
                }
                tap->source = &list;
                tap->sourceFrames = frames;
                tap->sourceRange = {CMTimeMake(int64_t(cursor), CMTimeScale(track.sampleRate)),
                                    CMTimeMake(frames, CMTimeScale(track.sampleRate))};
                tap->callbacks.process(tap, frames, 0, &list, &framesOut, &flagsOut);
                // The block lives only for this pass of the loop, so the pointer is dropped to
                // make later calls of GetSourceAudio fail.
                tap->source = nullptr;
                // The tap decides by byte size how much the platform still plays. A tap that sends
                // the sound elsewhere can set the sizes to zero, and channels it removed from the
                // list count as empty.
                for (uint32_t c = 0; c < track.channels; ++c)
                    buffers[c].mDataByteSize = c < list.mNumberBuffers ? list.mBuffers[c].mDataByteSize : 0;
            }
            m_AudioDiscontinuity[t] = false;
            // What the tap left in the buffers is played by the platform.
            const float volume = parameters != nullptr ? parameters->volume() : 1.0f;
            std::vector<float>& out = m_DirectOutput[t];
            for (uint32_t f = 0; f < frames; ++f)
                for (uint32_t c = 0; c < track.channels; ++c)
                    out.push_back(buffers[c].mDataByteSize / 4 > f ? planar[c][f] * volume : 0.0f);
            cursor += frames;
        }
        m_AudioCursor[t] = double(cursor) / track.sampleRate;
    }
}

void AVPlayer::Fire(double)
{
    if (m_Item == nullptr)
        return;
    const double seconds = CurrentSeconds();
    // Audio is pulled before the end is checked, so the last samples are delivered before
    // observers hear that the item has finished.
    PullAudio(seconds);
    SchedulePull();
    const double duration = m_Item->durationSeconds();
    if (!m_EndPosted && m_Rate > 0.0f && seconds >= duration - 1e-9)
    {
        // Set before posting, because an observer that seeks back to loop the item clears it
        // again, and setting it afterwards would undo that.
        m_EndPosted = true;
        if (m_ActionAtEnd == AVPlayerActionAtItemEndPause)
        {
            // At rate zero the position is the anchor alone, so the anchor moves to the end first;
            // otherwise the time would jump back to the last anchor.
            Anchor(duration);
            m_Rate = 0.0f;
        }
        NSNotificationCenter::defaultCenter().postNotificationName(AVPlayerItemDidPlayToEndTimeNotification,
                                                                   m_Item.get());
    }
}

// ---- The audio session ----

AVAudioSession& AVAudioSession::sharedInstance()
{
    // Built on the first call; C++ makes sure this happens once, even if several threads arrive
    // together.
    static AVAudioSession s_Session;
    return s_Session;
}

void AVAudioSession::simulateRouteChange()
{
    NSNotificationCenter::defaultCenter().postNotificationName(AVAudioSessionRouteChangeNotification, this);
}
