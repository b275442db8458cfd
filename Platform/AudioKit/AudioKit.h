#pragma once
// Stand-in for the sound kit the audio module is written against: a software
// mixer with a system, sounds, channels, a channel-group tree, DSP units and
// connections, reverbs and numbered results. It runs headless: the one driver
// mixes into a memory buffer (tests), a WAV file, or nothing (output 2).
//
//   FMOD::System* system = nullptr;
//   FMOD_System_Create(&system);
//   system->setFileSystem(open, close, read, seek, -1);   // the engine's file access
//   system->init(512, 0, nullptr);                         // virtual voice count
//   FMOD::Sound* sound = nullptr;
//   system->createSound("Data/sounds.resource", FMOD_CREATESAMPLE, &exinfo, &sound);
//   FMOD::Channel* channel = nullptr;
//   system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
//   channel->setPaused(false);
//   system->mixBlocks(4);                                  // on-demand mixing (virtual clock)
//   system->update();                                      // delivers channel-end callbacks
//
// Mixing: a mixer thread of the kit pulls blocks of the DSP buffer length. In
// real-time mode it paces itself by the output rate; in on-demand mode (the
// player's virtual clock and the tests) it mixes exactly the blocks asked for
// by mixBlocks, which waits until they are done. Per block it advances the DSP
// clock, runs the group tree (each group: its channels and child groups, then
// its DSP units in the order they were added, then volume) and writes the
// master group's output.
//
// Units added to a channel process that channel's own mix before its group
// hears it. Channels resample linearly at their frequency (pitch x base frequency) and
// pan with an equal-power law: left = sqrt((1 - p) / 2), right =
// sqrt((1 + p) / 2), so a centred mono voice reaches each side with
// kCentreGain = sqrt(1/2); sounds of two or more channels pan by balance
// (the far side fades linearly, the centre keeps gain 1). A 3D channel (mode FMOD_3D) takes its pan from the
// listener-relative direction, narrowed by its spread (360 degrees = centred),
// blended with its 2D pan by its 3D pan level; its gain is blended from 1 to
// the rolloff callback's value by the same level. Starts, ends and pauses of
// setDelay land on the exact sample of the DSP clock.
//
// Threading: every call may come from any thread; one recursive lock guards
// the kit's state, held by the mixer thread for each block, so callbacks that
// run on the mixer thread (DSP read, rolloff, PCM read) may call the kit back.
// Channel-end callbacks are queued by the mixer and delivered on the thread
// that calls System::update; Channel::stop delivers its end callback before
// it returns. File callbacks run on the thread that creates a sound and, for
// streams, on the mixer thread.
#include <cstdint>

typedef int FMOD_RESULT;
enum
{
    FMOD_OK = 0,
    FMOD_ERR_CHANNEL_ALLOC = 10,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_COULDNOTSEEK = 20,
    FMOD_ERR_FILE_EOF = 22,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_INTERNAL = 33,
    FMOD_ERR_INVALID_FLOAT = 35,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_NOTREADY = 54,
    FMOD_ERR_OUTPUT_INIT = 60,
    FMOD_ERR_UNSUPPORTED = 80,
    FMOD_RESULT_COUNT = 96
};

// The kit's text for a result; codes outside 0..95 read "Unknown error.".
const char* FMOD_ErrorString(FMOD_RESULT result);

// Sound and channel modes.
typedef unsigned int FMOD_MODE;
enum : unsigned int
{
    FMOD_LOOP_OFF = 0x1,
    FMOD_LOOP_NORMAL = 0x2,
    FMOD_2D = 0x8,
    FMOD_3D = 0x10,
    FMOD_HARDWARE = 0x20, // accepted; mixed in software like everything else
    FMOD_SOFTWARE = 0x40,
    FMOD_CREATESTREAM = 0x80,
    FMOD_CREATESAMPLE = 0x100,
    FMOD_CREATECOMPRESSEDSAMPLE = 0x200,
    FMOD_OPENUSER = 0x400,
    FMOD_OPENMEMORY = 0x800,
    FMOD_OPENRAW = 0x1000,
    FMOD_ACCURATETIME = 0x4000,
    FMOD_NONBLOCKING = 0x10000,
    FMOD_UNIQUE = 0x20000,
};

enum
{
    FMOD_TIMEUNIT_MS = 1,
    FMOD_TIMEUNIT_PCM = 2,
    FMOD_TIMEUNIT_PCMBYTES = 4,
    FMOD_TIMEUNIT_RAWBYTES = 8
};

enum
{
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
    FMOD_DELAYTYPE_MAX = 4
};

enum
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_DRIVER = 1,
    FMOD_OUTPUTTYPE_NOSOUND = 2
};

enum
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2
};

enum
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5
};

// Suggested sound types the kit knows; 8 is the sample-bank container, which
// this kit does not read (createSound answers FMOD_ERR_FORMAT), so callers
// retry without a suggestion and the bytes are opened by their header.
enum
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_FSB = 8,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_RAW = 16,
    FMOD_SOUND_TYPE_WAV = 20
};

enum
{
    FMOD_CHANNEL_FREE = -1
};

enum
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0
};

enum
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0
};

// Units System::createDSPByType makes, with their parameters (index: range, default):
//   LOWPASS, HIGHPASS  0 cutoff Hz 10..22000, 5000; 1 resonance 1..10, 1
//   ECHO               0 delay ms 10..5000, 500; 1 decay ratio 0..1, 0.5; 2 max channels (unused);
//                      3 dry mix 0..1, 1; 4 wet mix 0..1, 1
//   DISTORTION         0 level 0..1, 0.5
//   CHORUS             0 dry mix 0.5; 1-3 the three taps' mixes 0.5; 4 delay ms 0.1..100, 40;
//                      5 rate Hz 0..20, 0.8; 6 depth 0..1, 0.03
//   SFXREVERB          0 dry level mB -10000..0, 0; 1 room mB -10000..0, -10000; 2 decay time s 0.1..20, 1
// Values set outside a range are clamped to it.
enum
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_MIXER = 1,
    FMOD_DSP_TYPE_LOWPASS = 3,
    FMOD_DSP_TYPE_HIGHPASS = 5,
    FMOD_DSP_TYPE_ECHO = 6,
    FMOD_DSP_TYPE_DISTORTION = 8,
    FMOD_DSP_TYPE_CHORUS = 12,
    FMOD_DSP_TYPE_SFXREVERB = 17
};

// Kit mixing modes of the stand-in.
enum FMOD_MIXMODE
{
    FMOD_MIXMODE_REALTIME = 0, // the mixer thread paces itself by the output rate
    FMOD_MIXMODE_ONDEMAND = 1  // the mixer thread mixes what mixBlocks asks for
};

// The centre gain of the pan law (see the header comment).
constexpr float kCentreGain = 0.70710678118654752f;

struct FMOD_VECTOR
{
    float x, y, z;
};

struct FMOD_GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

// Channel reverb send; Room in millibels (-10000 silent, 0 full).
struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    unsigned int Flags;
    void* ConnectionPoint;
};

// Twenty 32-bit fields of a reverb environment.
struct FMOD_REVERB_PROPERTIES
{
    int Instance;
    int Environment;
    float EnvDiffusion;
    int Room;
    int RoomHF;
    int RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    int Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    unsigned int Flags;
};

namespace FMOD
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;
} // namespace FMOD

typedef FMOD_RESULT (*FMOD_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize, void** handle,
                                              void** userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes,
                                              unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);
typedef FMOD_RESULT (*FMOD_SOUND_PCMREADCALLBACK)(FMOD::Sound* sound, void* data, unsigned int datalen);
typedef FMOD_RESULT (*FMOD_SOUND_PCMSETPOSCALLBACK)(FMOD::Sound* sound, int subsound, unsigned int position,
                                                    unsigned int postype);
typedef FMOD_RESULT (*FMOD_CHANNEL_CALLBACK)(FMOD::Channel* channel, int type, void* commanddata1, void* commanddata2);
typedef float (*FMOD_3D_ROLLOFFCALLBACK)(FMOD::Channel* channel, float distance);
typedef FMOD_RESULT (*FMOD_SYSTEM_CALLBACK)(FMOD::System* system, int type, void* commanddata1, void* commanddata2);

typedef void* (*FMOD_MEMORY_ALLOCCALLBACK)(unsigned int size, unsigned int type, const char* sourcestr);
typedef void* (*FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, unsigned int type, const char* sourcestr);
typedef void (*FMOD_MEMORY_FREECALLBACK)(void* ptr, unsigned int type, const char* sourcestr);

// The fields of the 216-byte extended creation info that this kit reads.
struct FMOD_CREATESOUNDEXINFO_FIELDS
{
    int cbsize;                    // 216
    unsigned int length;           // bytes of the window to read (0: to the end); user sounds: PCM bytes
    unsigned int fileoffset;       // start of the window in the file
    int numchannels;               // user and raw sounds
    int defaultfrequency;          // user and raw sounds
    int format;                    // user and raw sounds (FMOD_SOUND_FORMAT_*)
    unsigned int decodebuffersize; // frames a stream decodes at a time (0: 4096)
    int initialsubsound;
    int numsubsounds;
    FMOD_SOUND_PCMREADCALLBACK pcmreadcallback;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmsetposcallback;
    void* userdata;                  // becomes the sound's user data
    int suggestedsoundtype;          // FMOD_SOUND_TYPE_*
    FMOD_FILE_OPENCALLBACK useropen; // per-sound file callbacks (all four or none)
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
};
struct FMOD_CREATESOUNDEXINFO : FMOD_CREATESOUNDEXINFO_FIELDS
{
    char reserved[216 - sizeof(FMOD_CREATESOUNDEXINFO_FIELDS)];
};
static_assert(sizeof(FMOD_CREATESOUNDEXINFO) == 216, "the creation info is 216 bytes");

// DSP units.
struct FMOD_DSP_STATE
{
    FMOD::DSP* instance;
    void* plugindata;
};

typedef FMOD_RESULT (*FMOD_DSP_CREATECALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RELEASECALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_RESETCALLBACK)(FMOD_DSP_STATE* state);
typedef FMOD_RESULT (*FMOD_DSP_READCALLBACK)(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer,
                                             unsigned int length, int inchannels, int outchannels);
typedef FMOD_RESULT (*FMOD_DSP_SETPOSITIONCALLBACK)(FMOD_DSP_STATE* state, unsigned int position);
typedef FMOD_RESULT (*FMOD_DSP_SETPARAMCALLBACK)(FMOD_DSP_STATE* state, int index, float value);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAMCALLBACK)(FMOD_DSP_STATE* state, int index, float* value, char* valuestr);

struct FMOD_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    unsigned int version;
    int channels; // 0: the channel count of the signal it is placed in
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_READCALLBACK read;
    FMOD_DSP_SETPOSITIONCALLBACK setposition;
    int numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
    void* userdata; // handed to the new unit's user data
};

// Where the driver's mix goes: a memory buffer or a WAV file (32-bit float).
class FMOD_OutputTarget
{
public:
    virtual ~FMOD_OutputTarget() {}
    // Interleaved frames of the output, on the mixer thread.
    virtual void Write(const float* samples, unsigned int frames, int channels, int rate) = 0;
};

// Creates a target that writes a 32-bit float WAV file (the header is completed
// when it is destroyed); null when the file cannot be created.
FMOD_OutputTarget* FMOD_CreateWavFileTarget(const char* path);

FMOD_RESULT FMOD_Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                                   FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                                   unsigned int memtypeflags);
FMOD_RESULT FMOD_Debug_GetLevel(unsigned int* level);
FMOD_RESULT FMOD_Debug_SetLevel(unsigned int level);
FMOD_RESULT FMOD_System_Create(FMOD::System** system);

// Process-wide defaults a new system takes: the player's output switch (a WAV
// path, or null for none) and its mixing mode.
void FMOD_Kit_SetDefaultOutputFile(const char* wavPath);
void FMOD_Kit_SetDefaultMixMode(FMOD_MIXMODE mode);

namespace FMOD
{
class System
{
public:
    FMOD_RESULT release();
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                              FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek, int blockalign);
    FMOD_RESULT setOutput(int output);
    FMOD_RESULT getOutput(int* output);
    FMOD_RESULT getNumDrivers(int* numdrivers);
    FMOD_RESULT getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid);
    FMOD_RESULT getDriverCaps(int id, unsigned int* caps, int* minfrequency, int* maxfrequency, int* speakermode);
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriver(int* driver);
    FMOD_RESULT setSpeakerMode(int speakermode);
    FMOD_RESULT getSpeakerMode(int* speakermode);
    FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
    FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
    FMOD_RESULT setSoftwareFormat(int samplerate, int format, int numoutputchannels, int maxinputchannels,
                                  int resamplemethod);
    FMOD_RESULT getSoftwareFormat(int* samplerate, int* format, int* numoutputchannels, int* maxinputchannels,
                                  int* resamplemethod, int* bits);
    FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
    FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, unsigned int filebuffersizetype);
    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
    FMOD_RESULT getVersion(unsigned int* version);
    FMOD_RESULT init(int maxchannels, unsigned int flags, void* extradriverdata);
    // Stops every channel (end callbacks delivered) and the mixer; the object
    // may be initialised again.
    FMOD_RESULT close();
    FMOD_RESULT update();

    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);

    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    FMOD_RESULT createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    FMOD_RESULT createDSPByType(int type, DSP** dsp);
    FMOD_RESULT createReverb(Reverb** reverb);
    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT playSound(int channelid, Sound* sound, bool paused, Channel** channel);
    FMOD_RESULT playDSP(int channelid, DSP* dsp, bool paused, Channel** channel);
    FMOD_RESULT getChannelsPlaying(int* channels);

    // The stand-in's own controls.
    FMOD_RESULT setOutputTarget(FMOD_OutputTarget* target); // not owned; null: discard
    FMOD_RESULT setMixMode(FMOD_MIXMODE mode);              // before init
    // On-demand mode: mixes `blocks` blocks on the mixer thread and returns when
    // they are done (FMOD_ERR_UNSUPPORTED in real-time mode or before init).
    FMOD_RESULT mixBlocks(unsigned int blocks);

    struct Impl;
    Impl* m_Impl;
};

class Sound
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getOpenState(int* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy);
    FMOD_RESULT getNumSubSounds(int* numsubsounds);
    FMOD_RESULT getSubSound(int index, Sound** subsound);
    FMOD_RESULT getLength(unsigned int* length, unsigned int lengthtype);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    FMOD_RESULT getFormat(int* type, int* format, int* channels, int* bits);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setLoopPoints(unsigned int loopstart, unsigned int loopstarttype, unsigned int loopend,
                              unsigned int loopendtype);
    FMOD_RESULT getLoopPoints(unsigned int* loopstart, unsigned int loopstarttype, unsigned int* loopend,
                              unsigned int loopendtype);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    FMOD_RESULT getSystemObject(System** system);

    struct Impl;
    Impl* m_Impl;
};

class Channel
{
public:
    FMOD_RESULT stop();
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setPosition(unsigned int position, unsigned int postype);
    FMOD_RESULT getPosition(unsigned int* position, unsigned int postype);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT setDelay(int delaytype, unsigned int delayhi, unsigned int delaylo);
    FMOD_RESULT getDelay(int delaytype, unsigned int* delayhi, unsigned int* delaylo);
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT isVirtual(bool* isvirtual);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

    struct Impl;
    Impl* m_Impl;
};

class ChannelGroup
{
public:
    FMOD_RESULT release();
    FMOD_RESULT addGroup(ChannelGroup* group);
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT getDSPHead(DSP** dsp);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT setAudibilityFactor(float factor);
    FMOD_RESULT getNumGroups(int* numgroups);
    FMOD_RESULT getGroup(int index, ChannelGroup** group);
    FMOD_RESULT getParentGroup(ChannelGroup** group);
    FMOD_RESULT getNumChannels(int* numchannels);
    FMOD_RESULT getChannel(int index, Channel** channel);
    FMOD_RESULT getName(char* name, int namelen);

    struct Impl;
    Impl* m_Impl;
};

class DSP
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT addInput(DSP* target, DSPConnection** connection);
    FMOD_RESULT disconnectAll(bool inputs, bool outputs);
    // Takes the unit out of its group's chain (or off its channel).
    FMOD_RESULT remove();
    FMOD_RESULT getNumInputs(int* numinputs);
    FMOD_RESULT getNumOutputs(int* numoutputs);
    FMOD_RESULT getInput(int index, DSP** input, DSPConnection** inputconnection);
    FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** outputconnection);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    FMOD_RESULT setParameter(int index, float value);
    FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
    FMOD_RESULT getNumParameters(int* numparams);
    FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);
    FMOD_RESULT reset();
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

    struct Impl;
    Impl* m_Impl;
};

class DSPConnection
{
public:
    FMOD_RESULT setMix(float volume);
    FMOD_RESULT getMix(float* volume);
    FMOD_RESULT getInput(DSP** input);
    FMOD_RESULT getOutput(DSP** output);

    DSP* m_Input = nullptr;
    DSP* m_Output = nullptr;
    float m_Mix = 1.0f;
};

class Reverb
{
public:
    FMOD_RESULT release();
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance);
    FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);

    FMOD_REVERB_PROPERTIES m_Properties = {};
    FMOD_VECTOR m_Position = {};
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    bool m_Active = true;
};
} // namespace FMOD
