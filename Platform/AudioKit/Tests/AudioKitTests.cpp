/*
 * Checks the kit from the outside: sounds are created from in-memory files, a known number of
 * 1024-frame blocks is mixed, and single output samples are compared. The mix is interleaved
 * stereo, so frame n is at out[n * 2] on the left and one further on the right. Constant and ramp
 * clips make each expected value a short sum. The first tests cover decoding, damaged input and
 * memory use; the MixFixture tests cover timing, panning, callbacks, voice limits and group units.
 */
#include <gtest/gtest.h>

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/Tests/AudioKitTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace audiokit_tests
{
using namespace audiokit_test;

// With a constant signal, any gain shows directly in the output, and a start or stop shows as a
// jump on its exact frame.
std::vector<float> Constant(float value, int frames)
{
    return std::vector<float>(static_cast<size_t>(frames), value);
}

// A resource file: junk, the clip, junk; the clip's window is (offset, size).
struct Resource
{
    unsigned int offset;
    unsigned int size;
};
// A clip of 1000 bytes gives the window (333, 1000) in a file of 2110 bytes. A decoder that began
// at byte 0 would meet filler where it needs the clip's header.
Resource PutInResource(const std::string& name, const std::vector<uint8_t>& clip)
{
    std::vector<uint8_t> bytes(333, 0xAB);
    Resource resource = {static_cast<unsigned int>(bytes.size()), static_cast<unsigned int>(clip.size())};
    bytes.insert(bytes.end(), clip.begin(), clip.end());
    bytes.insert(bytes.end(), 777, 0xCD);
    Files::Put(name, bytes);
    return resource;
}

TEST(AudioKit, DecodesWavAndOggWithinTheirWindowAsSamplesAndStreams)
{
    struct Case
    {
        const char* name;
        bool ogg;
        FMOD_MODE mode;
    } cases[] = {{"wav-sample", false, FMOD_CREATESAMPLE},
                 {"wav-stream", false, FMOD_CREATESTREAM},
                 {"ogg-sample", true, FMOD_CREATECOMPRESSEDSAMPLE},
                 {"ogg-stream", true, FMOD_CREATESTREAM}};
    TestSystem kit;
    // Half a second at 44100 Hz. The rate differs from the mixer's 48000, so the frequency check
    // below shows that it came from the file.
    std::vector<float> tone = Tone(440.0f, 0.5f, 22050, 44100);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case name doubles as the file name, which keeps the read marks of the four cases
        // apart.
        Resource resource = PutInResource(c.name, c.ogg ? EncodeOgg(tone, 1, 44100) : EncodeWav(tone, 1, 44100));
        FMOD_CREATESOUNDEXINFO info = Window(resource.offset, resource.size);
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->createSound(c.name, c.mode, &info, &sound));
        unsigned int length = 0;
        sound->getLength(&length, FMOD_TIMEUNIT_PCM);
        EXPECT_EQ(22050u, length);
        float frequency = 0;
        sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
        EXPECT_EQ(44100.0f, frequency);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
        // 30 blocks are 30720 output frames, while the half second needs 24000 at 48000 Hz.
        kit.system->mixBlocks(30); // past the end: every byte of the clip is read
        // Both sides count from the start of the file. A read into the trailing filler would push
        // the mark past the window's end.
        EXPECT_LE(Files::Furthest()[c.name], resource.offset + resource.size);
        sound->release();
    }
}

TEST(AudioKit, DamagedOrUnsupportedDataFailsCreationWithoutCrashing)
{
    TestSystem kit;
    std::vector<uint8_t> wav = EncodeWav(Constant(0.25f, 4800), 1, 48000);
    // As long as the real clip, so the content is what differs and not the size.
    std::vector<uint8_t> garbage(wav.size(), 0x5A);
    std::vector<uint8_t> truncated(wav.begin(), wav.begin() + 60);
    // The header still states the full length, but half of the file is gone.
    std::vector<uint8_t> cutData(wav.begin(), wav.begin() + static_cast<long>(wav.size() / 2));
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // A type the caller claims for the data; 0 claims none. The bank-type case holds a valid
        // WAV, so the claim alone must cause the refusal.
        int suggested;
        FMOD_RESULT expected;
    } cases[] = {{"garbage", garbage, 0, FMOD_ERR_FORMAT},
                 {"header-only", truncated, 0, FMOD_ERR_FORMAT},
                 {"bank-type", wav, FMOD_SOUND_TYPE_FSB, FMOD_ERR_FORMAT},
                 {"half-data", cutData, 0, FMOD_OK}};
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Files::Put(c.name, c.bytes);
        FMOD_CREATESOUNDEXINFO info = Window(0, 0);
        info.suggestedsoundtype = c.suggested;
        FMOD::Sound* sound = nullptr;
        FMOD_RESULT result = kit.system->createSound(c.name, FMOD_CREATESAMPLE, &info, &sound);
        // Data shorter than its header states is either refused or cut at what is there.
        if (c.expected == FMOD_OK)
            EXPECT_TRUE(result == FMOD_OK || result == FMOD_ERR_FILE_BAD) << result;
        else
            EXPECT_EQ(c.expected, result);
        // A refused case leaves the pointer null, and the half-data case may go either way.
        if (sound != nullptr)
            sound->release();
    }
    FMOD::Sound* missing = nullptr;
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, kit.system->createSound("nowhere", FMOD_CREATESAMPLE, nullptr, &missing));
    EXPECT_STREQ("No channel could be allocated.", FMOD_ErrorString(FMOD_ERR_CHANNEL_ALLOC));
    // A code without a text of its own gets the general one.
    EXPECT_STREQ("Unknown error.", FMOD_ErrorString(96));
}

TEST(AudioKit, AHeaderClaimingMoreFramesThanDecodeReservesOnlyWhatDecodes)
{
    TestSystem kit;
    std::vector<uint8_t> flac = Encode(Constant(0.25f, 4800), 1, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // The bytes changed below end at index 25, so the file must reach past them.
    ASSERT_GT(flac.size(), 26u);
    // Confirms that the stream starts at byte 0, which the fixed offsets below rely on.
    ASSERT_EQ(0, std::memcmp(flac.data(), "fLaC", 4));
    // The stream information's 36-bit total sample count (after the block header):
    // 2^36 - 1 frames, a quarter of a terabyte of floats if reserved up front.
    flac[8 + 13] |= 0x0F;
    // The low four bits of byte 13 and the four bytes from 14 make up the 36 bits. The OR before
    // this keeps the upper half of byte 13, which belongs to the sample size.
    std::memset(&flac[8 + 14], 0xFF, 4);
    Files::Put("claims.flac", flac);
    FMOD::Sound* sound = nullptr;
    // Expects a damaged-file result: 4800 frames decode where the header promised far more.
    EXPECT_EQ(FMOD_ERR_FILE_BAD, kit.system->createSound("claims.flac", FMOD_CREATESAMPLE, nullptr, &sound));
    EXPECT_EQ(nullptr, sound);
}

// Plain statics, because the allocation callback has no user pointer to reach a test object. Tests
// reset them by hand before the step they measure.
size_t s_LargestAllocation = 0;
int s_Allocations = 0;
// Takes its memory from malloc, so it must be installed together with RecordingFree.
void* RecordingAlloc(unsigned int size, unsigned int, const char*)
{
    ++s_Allocations;
    s_LargestAllocation = std::max<size_t>(s_LargestAllocation, size);
    return std::malloc(size);
}
void RecordingFree(void* block, unsigned int, const char*)
{
    std::free(block);
}

TEST(AudioKit, ASampleIsReservedOnceAtItsSizeAndAClaimOnlyAsFarAsItsBytesCouldHold)
{
    // Installed before the system exists and removed after the inner block has destroyed it, so
    // that blocks are released through the same pair of callbacks that allocated them.
    ASSERT_EQ(FMOD_OK, FMOD_Memory_Initialize(nullptr, 0, RecordingAlloc, nullptr, RecordingFree, 0));
    {
        TestSystem kit;
        // Noise (it barely compresses), more frames than a first growth step holds.
        std::vector<float> noise(100000);
        // The fixed seed gives the same noise, and so the same file size, on every run.
        uint32_t state = 12345;
        for (float& sample : noise)
        {
            // Unsigned arithmetic wraps at 2^32, which this generator relies on.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits divided by 2^24 lie in 0..1, and the shift brings them to
            // -0.5..0.5. A value of 8388608 becomes 0.
            sample = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
        }
        Files::Put("sized.flac", Encode(noise, 1, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
        // Reset after the system is up, so that what it allocated at start is not counted against
        // the sound.
        s_LargestAllocation = 0;
        s_Allocations = 0;
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->createSound("sized.flac", FMOD_CREATESAMPLE, nullptr, &sound));
        // A buffer that grew while decoding would show up here as more than one allocation.
        EXPECT_EQ(1, s_Allocations);
        // 100000 mono floats are 400000 bytes, with nothing reserved beyond them.
        EXPECT_EQ(100000u * sizeof(float), s_LargestAllocation);
        sound->release();

        std::vector<uint8_t> flac = Encode(Constant(0.25f, 4800), 1, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        flac[8 + 13] |= 0x0F; // the header claims 2^36 - 1 frames
        std::memset(&flac[8 + 14], 0xFF, 4);
        Files::Put("claims.flac", flac);
        s_LargestAllocation = 0;
        EXPECT_EQ(FMOD_ERR_FILE_BAD, kit.system->createSound("claims.flac", FMOD_CREATESAMPLE, nullptr, &sound));
        // The limit is 64 frames for each encoded byte, or 65536 frames if that is more. Files of
        // up to 1024 bytes fall under the second figure, which is 262144 bytes of floats.
        EXPECT_LE(s_LargestAllocation, std::max<size_t>(64 * flac.size(), 65536) * sizeof(float));
    }
    FMOD_Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0);
}

TEST(AudioKit, ABrokenStreamEndsItsChannel)
{
    TestSystem kit;
    // Two seconds of sound, of which the next line keeps the first third of the bytes.
    std::vector<uint8_t> ogg = EncodeOgg(Tone(300.0f, 0.5f, 96000, 48000), 1, 48000);
    ogg.resize(ogg.size() / 3); // pages missing from the middle on
    Files::Put("broken.ogg", ogg);
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = kit.system->createSound("broken.ogg", FMOD_CREATESTREAM, nullptr, &sound);
    if (result != FMOD_OK)
        return; // refused at the header: also a clean failure
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel));
    // 102400 frames against the 96000 the clip would have had.
    kit.system->mixBlocks(100); // longer than the whole stated length
    kit.system->update();
    bool playing = true;
    // Tests the returned result and not the flag, because the handle itself must have become
    // invalid.
    EXPECT_NE(FMOD_OK, channel->isPlaying(&playing)); // ended and freed
    sound->release();
}

// A mono DC clip through the mixer.
struct MixFixture : testing::Test
{
    TestSystem kit;
    FMOD::Sound* sound = nullptr;
    void SetUp() override
    {
        // One second at 0.5, long enough that the shorter tests never reach its end.
        Files::Put("dc.wav", EncodeWav(Constant(0.5f, 48000), 1, 48000));
        ASSERT_EQ(FMOD_OK, kit.system->createSound("dc.wav", FMOD_CREATESAMPLE, nullptr, &sound));
    }
    // GoogleTest calls this before the fixture's members are destroyed, so the sound goes while
    // its system still exists.
    void TearDown() override { sound->release(); }
    FMOD::Channel* Play()
    {
        FMOD::Channel* channel = nullptr;
        // Starts paused, so a test can set delays, pan or callbacks before the first frame is
        // mixed.
        EXPECT_EQ(FMOD_OK, kit.system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
        return channel;
    }
};

TEST_F(MixFixture, ACentredMonoVoiceReachesBothSidesAtTheCentreGainFromItsStartSample)
{
    FMOD::Channel* channel = Play();
    // The clock value comes as two 32-bit halves, high first. Frame 1500 lies in the second block,
    // 476 frames in, so a start rounded to a block edge would fail.
    channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 1500);
    channel->setPaused(false);
    kit.system->mixBlocks(3);
    std::vector<float> out = kit.target.Samples();
    ASSERT_EQ(3u * 1024u * 2u, out.size());
    EXPECT_EQ(0.0f, out[1499 * 2]);
    EXPECT_EQ(0.0f, out[1499 * 2 + 1]);
    EXPECT_NEAR(0.5f * kCentreGain, out[1500 * 2], 1e-6f);
    EXPECT_NEAR(0.5f * kCentreGain, out[1500 * 2 + 1], 1e-6f);
    // Starts at 1 so that the check for 0 shows the call has written it.
    unsigned int hi = 1, lo = 0;
    kit.system->getDSPClock(&hi, &lo);
    EXPECT_EQ(0u, hi);
    // The clock counts output frames, not floats: 3 x 1024 = 3072.
    EXPECT_EQ(3u * 1024u, lo);
}

TEST_F(MixFixture, EndAndPauseDelaysLandOnTheirSample)
{
    FMOD::Channel* ending = Play();
    ending->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 700);
    FMOD::Channel* pausing = Play();
    // The two voices share one mix. Panning them to opposite sides lets each be read on its own,
    // and a full pan passes the mono signal at gain one.
    pausing->setPan(1.0f); // right only
    ending->setPan(-1.0f); // left only
    pausing->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, 900);
    ending->setPaused(false);
    pausing->setPaused(false);
    kit.system->mixBlocks(1);
    std::vector<float> out = kit.target.Samples();
    // The delay names the first silent frame: 699 is still heard and 700 is not. The pause at 900
    // works the same way.
    EXPECT_NEAR(0.5f, out[699 * 2], 1e-6f);
    EXPECT_EQ(0.0f, out[700 * 2]);
    EXPECT_NEAR(0.5f, out[899 * 2 + 1], 1e-6f);
    EXPECT_EQ(0.0f, out[900 * 2 + 1]);
    bool paused = false;
    pausing->getPaused(&paused);
    EXPECT_TRUE(paused);
}

TEST_F(MixFixture, TheRolloffCallbackScalesA3DChannelByItsPanLevel)
{
    static float s_Rolloff = 0.5f;
    // A static needs no capture, and a lambda without captures can turn into the plain function
    // pointer the kit takes.
    kit.system->set3DRolloffCallback([](FMOD::Channel*, float) { return s_Rolloff; });
    FMOD::Channel* channel = Play();
    channel->setMode(FMOD_3D);
    FMOD_VECTOR ahead = {0, 0, 2};
    channel->set3DAttributes(&ahead, nullptr);
    channel->setPaused(false);
    kit.system->mixBlocks(1);
    std::vector<float> out = kit.target.Samples();
    EXPECT_NEAR(0.25f * kCentreGain, out[10 * 2], 1e-6f); // ahead: centred, half by the rolloff
    channel->set3DPanLevel(0.0f);                         // 2D again: no rolloff
    kit.system->mixBlocks(1);
    out = kit.target.Samples();
    // The target still holds the first block, so the second starts at frame 1024.
    EXPECT_NEAR(0.5f * kCentreGain, out[(1024 + 10) * 2], 1e-6f);
}

TEST_F(MixFixture, ChannelEndsAreDeliveredByUpdateAndByStopAtOnce)
{
    static int s_Ends = 0;
    // Reset here because the static would keep its count if the test ran again in the same
    // process.
    s_Ends = 0;
    auto callback = [](FMOD::Channel*, int type, void*, void*) -> FMOD_RESULT
    {
        // Other callback types may arrive too; only ends are counted.
        s_Ends += type == FMOD_CHANNEL_CALLBACKTYPE_END ? 1 : 0;
        return FMOD_OK;
    };
    FMOD::Channel* natural = Play();
    natural->setCallback(callback);
    natural->setPaused(false);
    kit.system->mixBlocks(48); // 48 x 1024 > 48000
    EXPECT_EQ(0, s_Ends);      // queued for the main thread
    kit.system->update();
    EXPECT_EQ(1, s_Ends);
    FMOD::Channel* stopped = Play();
    stopped->setCallback(callback);
    // The end is delivered inside this call, without an update, and even though the channel was
    // still paused.
    EXPECT_EQ(FMOD_OK, stopped->stop());
    EXPECT_EQ(2, s_Ends);
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, stopped->setPaused(false));
}

TEST_F(MixFixture, PastTheRealVoiceLimitTheLeastImportantChannelsGoVirtual)
{
    // One voice to be heard and two channels in total. The file dc.wav comes from the fixture's
    // SetUp.
    TestSystem small(1, 2);
    FMOD::Sound* dc = nullptr;
    ASSERT_EQ(FMOD_OK, small.system->createSound("dc.wav", FMOD_CREATESAMPLE, nullptr, &dc));
    FMOD::Channel* low = nullptr;
    FMOD::Channel* high = nullptr;
    small.system->playSound(FMOD_CHANNEL_FREE, dc, false, &low);
    small.system->playSound(FMOD_CHANNEL_FREE, dc, false, &high);
    // A lower number is more important, so 10 keeps the real voice and 200 gives it up.
    low->setPriority(200);
    high->setPriority(10);
    small.system->mixBlocks(1);
    // Both flags start at the opposite of what is expected, so a call that wrote nothing would
    // fail the test.
    bool lowVirtual = false, highVirtual = true;
    low->isVirtual(&lowVirtual);
    high->isVirtual(&highVirtual);
    EXPECT_TRUE(lowVirtual);
    EXPECT_FALSE(highVirtual);
    // Index 20 is the left side of frame 10. Two audible voices would give twice this value.
    EXPECT_NEAR(0.5f * kCentreGain, small.target.Samples()[20], 1e-6f); // one voice heard
    FMOD::Channel* third = nullptr;
    // A virtual channel is silent but still takes up one of the two places.
    EXPECT_EQ(FMOD_ERR_CHANNEL_ALLOC, small.system->playSound(FMOD_CHANNEL_FREE, dc, false, &third));
    dc->release();
}

TEST_F(MixFixture, GroupUnitsGetEqualInAndOutChannelsAndTheirOutputIsHeard)
{
    // Static so that the callback below can reach them without a capture.
    static int s_In = 0, s_Out = 0;
    FMOD_DSP_DESCRIPTION half = {};
    half.read = [](FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int inchannels,
                   int outchannels) -> FMOD_RESULT
    {
        s_In = inchannels;
        s_Out = outchannels;
        // The loop covers frames times channels, since the buffers are interleaved.
        for (unsigned int i = 0; i < length * static_cast<unsigned int>(inchannels); ++i)
            out[i] = in[i] * 0.5f;
        return FMOD_OK;
    };
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->createDSP(&half, &dsp));
    FMOD::ChannelGroup* group = nullptr;
    kit.system->createChannelGroup("effects", &group);
    group->addDSP(dsp, nullptr);
    FMOD::Channel* channel = Play();
    // The unit sits on the group, so the channel has to join the group to pass through it.
    channel->setChannelGroup(group);
    channel->setPaused(false);
    kit.system->mixBlocks(1);
    // Two although the clip is mono: by the time the group's unit runs, the voice has been spread
    // to stereo.
    EXPECT_EQ(2, s_In);
    EXPECT_EQ(2, s_Out);
    // The clip's 0.5, halved by the unit. Index 100 is the left side of frame 50.
    EXPECT_NEAR(0.25f * kCentreGain, kit.target.Samples()[100], 1e-6f);
    dsp->setBypass(true);
    kit.system->mixBlocks(1);
    // The second block starts at float 2048. With the unit bypassed, the level is back to the
    // unhalved 0.5.
    EXPECT_NEAR(0.5f * kCentreGain, kit.target.Samples()[2048 + 100], 1e-6f);
    dsp->release();
    group->release();
}

TEST(AudioKit, ChannelsResampleLinearlyAtTheirFrequency)
{
    TestSystem kit;
    // A ramp: sample i holds i / 1000.
    std::vector<float> ramp(4000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 1000.0f;
    Files::Put("ramp.wav", EncodeWav(ramp, 1, 48000));
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->createSound("ramp.wav", FMOD_CREATESAMPLE, nullptr, &sound));
    FMOD::Channel* channel = nullptr;
    kit.system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
    channel->setFrequency(24000.0f); // half speed: every other output sample is interpolated
    // Fully left, so the ramp reaches the left side without the centre gain.
    channel->setPan(-1.0f);
    channel->setPaused(false);
    kit.system->mixBlocks(1);
    std::vector<float> out = kit.target.Samples();
    EXPECT_NEAR(0.0100f, out[20 * 2], 1e-5f);
    // Output frame 21 falls on source position 10.5, halfway between 0.010 and 0.011. Picking the
    // nearest sample would be off by 0.0005, far more than the tolerance.
    EXPECT_NEAR(0.0105f, out[21 * 2], 1e-5f);
    sound->release();
}

TEST(AudioKit, TheWavTargetWritesAReadableFloatFile)
{
    std::string path = testing::TempDir() + "audiokit-mix.wav";
    {
        FMOD_OutputTarget* target = FMOD_CreateWavFileTarget(path.c_str());
        ASSERT_NE(nullptr, target);
        // 0.125 has an exact float value, so the file can be checked for equality.
        std::vector<float> block(1024 * 2, 0.125f);
        target->Write(block.data(), 1024, 2, 48000);
        // Deleting the target finishes the file, so this must happen before it is opened for
        // reading.
        delete target;
    }
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(2, info.channels);
    EXPECT_EQ(48000, info.samplerate);
    // Frames, not floats: the block held 2048 values.
    EXPECT_EQ(1024, info.frames);
    float frame[2];
    sf_readf_float(file, frame, 1);
    EXPECT_EQ(0.125f, frame[0]);
    sf_close(file);
    // A path that cannot be created gives null at once, with no target to delete.
    EXPECT_EQ(nullptr, FMOD_CreateWavFileTarget("/nonexistent-folder/x.wav"));
}
} // namespace audiokit_tests
