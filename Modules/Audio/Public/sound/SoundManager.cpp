/*
 * Plays sounds through FMOD without making callers wait for a load: a sound instance wraps an FMOD
 * sound, a channel instance wraps one playback of it. SoundManager keeps instances in loading,
 * loaded and disposed lists, and its Update polls loads, starts deferred channels and deletes
 * disposed sounds. A channel may exist before FMOD has a channel for it; its settings wait in a
 * buffer and are sent once SetFMODChannel attaches one. SoundHandle and SoundChannel point at
 * shared weak blocks, so they read null once the object is gone. Sound handles are also counted:
 * dropping the last one queues a finished sound for disposal.
 */
#include "Modules/Audio/Public/sound/SoundManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Checksum.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace sound_manager_detail
{
const char* const kSoundManagerFile = "Modules/Audio/Public/sound/SoundManager";
const char* const kSoundChannelFile = "Modules/Audio/Public/sound/SoundChannel";

// Removes each occurrence and keeps the order of the rest. An absent item changes nothing, which
// lets destructors and Stop paths unlink the same object twice without checking first.
template <class T> void EraseFrom(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template <class T> bool Contains(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Erasing before the push keeps an item in the list at most once, even when a sound is integrated
// again.
template <class T> void MoveToBack(std::vector<T*>& list, T* item)
{
    EraseFrom(list, item);
    list.push_back(item);
}

// Hashes the bytes of the text without its terminator, so changing a single character of a tag
// text gives a different type hash.
uint32_t TagHash(const char* text)
{
    return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text)));
}

int ClipInstanceID(SoundClip* clip)
{
    return clip != nullptr ? clip->GetClipInstanceID() : 0;
}
} // namespace sound_manager_detail
using namespace sound_manager_detail;

// Logs the offending function and returns false; the caller has to return early itself, as
// SoundChannel::operator-> does.
bool __audio_mainthread_check_internal(const char* name)
{
    if (CurrentThreadIsMainThread())
        return true;
    ErrorStringMsg("Function %s may only be called from main thread!", name);
    return false;
}

void ReportFMODCall(const char* file, int line, const char* call, FMOD_RESULT result)
{
    ErrorStringMsg("%s(%d) : Error executing %s (%s)", file, line, call, FMOD_ErrorString(result));
}

const char* SoundInstanceTagText()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
}

const char* SoundChannelTagText()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
}

// The hash is computed on first use and kept in a function static, whose initialisation C++ makes
// thread-safe.
uint32_t SoundInstanceTagHash()
{
    static const uint32_t s_Hash = TagHash(SoundInstanceTagText());
    return s_Hash;
}

uint32_t SoundChannelTagHash()
{
    static const uint32_t s_Hash = TagHash(SoundChannelTagText());
    return s_Hash;
}

// Checked cast for FMOD user data. A hash mismatch gives null, so a pointer tagged as a sound is
// not taken for a channel. The pointer must be null or point at a SoundUserDataGeneric, because
// typeHash is read before anything else is known about it.
void* SoundUserDataObject(const void* userData, uint32_t hash)
{
    const SoundUserDataGeneric* tag = static_cast<const SoundUserDataGeneric*>(userData);
    if (tag == nullptr || tag->typeHash != hash)
        return nullptr;
    return tag->object;
}

// Drops one reference and frees the block with the last. The object the block points to is not
// deleted here; its owner clears the pointer and gives up its own reference when it goes.
void SoundWeakBlock::Release()
{
    // acq_rel: the last holder must see every write of the others before freeing.
    if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SoundWeakBlock* self = this;
        ORRERY_DELETE(self, kMemAudio);
    }
}

// Creates the block on first request, so clips that never load a sound have none. The clip keeps
// the block's first reference; a caller that stores the pointer must add its own, as LoadFMODSound
// does.
SoundWeakBlock* SoundClip::GetSoundWeakBlock()
{
    if (m_Weak == nullptr)
    {
        m_Weak = ORRERY_NEW(SoundWeakBlock, kMemAudio)();
        m_Weak->object = this;
    }
    return m_Weak;
}

// Clears the object pointer before releasing, so sounds that still hold the block find no parent
// clip instead of a dangling one. A later GetSoundWeakBlock makes a new block, and sounds holding
// the old one stay without a parent.
void SoundClip::KillSoundWeakBlock()
{
    if (m_Weak == nullptr)
        return;
    m_Weak->object = nullptr;
    m_Weak->Release();
    m_Weak = nullptr;
}

// ---------------------------------------------------------------------------
// SoundHandle

SoundHandle::SoundHandle(Instance* instance)
{
    // The instance must still have its weak block here: Dispose sets m_Weak to null, so no new
    // handle can be made from an instance after that.
    if (instance != nullptr)
    {
        m_Shared = instance->m_Weak;
        m_Shared->AddRef();
    }
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Shared(other.m_Shared)
{
    if (m_Shared != nullptr)
        m_Shared->AddRef();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    // The new reference is taken before the old one is dropped, so two handles on the same sound
    // can be assigned without the count falling to the instance's own reference in between and
    // disposing the sound.
    if (other.m_Shared != nullptr)
        other.m_Shared->AddRef();
    Release();
    m_Shared = other.m_Shared;
    return *this;
}

SoundHandle::~SoundHandle()
{
    Release();
}

// Gives null for an empty handle and also for one whose sound was disposed or deleted, because
// both of those paths clear the block's object pointer.
SoundHandle::Instance* SoundHandle::Get() const
{
    return m_Shared != nullptr ? static_cast<Instance*>(m_Shared->object) : nullptr;
}

// Off the main thread this logs and yields null, so the result can be null even when the handle
// refers to a live sound.
SoundHandle::Instance* SoundHandle::operator->() const
{
    AUDIO_MAINTHREAD_CHECK_RETURN(nullptr);
    return Get();
}

// Drops this handle's reference and then lets the sound decide whether it is still wanted. The
// instance pointer is read before the block is released, since that release may free the block.
// The check comes after the count has gone down, so a count of 1 then means that only the
// instance's own reference is left.
void SoundHandle::Release()
{
    if (m_Shared == nullptr)
        return;
    SoundWeakBlock* shared = m_Shared;
    m_Shared = nullptr;
    Instance* instance = static_cast<Instance*>(shared->object);
    shared->Release();
    if (instance != nullptr)
        instance->ReleaseIfNotReferenced();
}

// Passes this handle by reference, because the instance may repoint it to a freshly created sound
// when the sound allows one channel per instance. After the call the handle may therefore refer to
// a different instance.
SoundChannel SoundHandle::CreateChannel(bool paused)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(SoundChannel());
    Instance* instance = Get();
    if (instance == nullptr || instance->m_LoadState == kLoadStateFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

// Asks the parent clip, if it is still alive, to let go of its handle when that handle equals this
// one. ~SoundChannelInstance uses it when a stream's channel ends.
void SoundHandle::UnbindFromSampleClip()
{
    Instance* instance = Get();
    if (instance == nullptr)
        return;
    if (SoundClip* clip = instance->GetParentClip())
        clip->ReleaseIfEqual(*this);
}

int SoundHandle::GetLoadState() const
{
    Instance* instance = Get();
    return instance != nullptr ? instance->m_LoadState : kLoadStateNone;
}

// Returns 0 for an empty handle and for a sound that is still loading or has failed, so a caller
// cannot tell these from a zero-length sound without GetLoadState.
float SoundHandle::GetLengthMS() const
{
    Instance* instance = Get();
    if (instance == nullptr || instance->m_LoadState != kLoadStateLoaded || instance->m_Sound == nullptr)
        return 0.0f;
    unsigned int length = 0;
    FMOD_REPORT(kSoundManagerFile, instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS));
    return static_cast<float>(length);
}

float SoundHandle::GetFrequency() const
{
    Instance* instance = Get();
    if (instance == nullptr || instance->m_LoadState != kLoadStateLoaded || instance->m_Sound == nullptr)
        return 0.0f;
    float frequency = 0.0f;
    FMOD_REPORT(kSoundManagerFile, instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL));
    return frequency;
}

// ---------------------------------------------------------------------------
// SoundHandle::Instance

SoundHandle::Instance::Instance(SoundManager* manager) : m_Manager(manager)
{
    // The tag carries the type hash beside the object pointer. FMOD gets the address of this
    // member, so the instance must stay at one address for as long as the FMOD sound lives.
    m_UserData = {SoundInstanceTagHash(), this, SoundInstanceTagText()};
    // The instance holds one reference on its own block, which is why a count of 1 in
    // ReleaseIfNotReferenced means that no handles are left.
    m_Weak = ORRERY_NEW(SoundWeakBlock, kMemAudio)();
    m_Weak->object = this;
}

// Channels are stopped while the weak block still points here, because their destructors reach
// this instance through their handles to unlink themselves. Only then is the block cleared, the
// FMOD sound released and the instance taken off the manager's lists.
SoundHandle::Instance::~Instance()
{
    // Each stop unlinks the channel it stops, so the loop ends even when the
    // kit's end callback does not delete the channel at once.
    while (!m_Channels.empty())
    {
        SoundChannelInstance* channel = m_Channels.front();
        // Taken off the list before Stop, because Stop normally deletes the channel. The channel's
        // own Unlink then finds nothing left to erase here, which does no harm.
        m_Channels.erase(m_Channels.begin());
        EraseFrom(m_PendingChannels, channel);
        channel->Stop();
    }
    if (m_Weak != nullptr)
    {
        m_Weak->object = nullptr;
        m_Weak->Release();
        m_Weak = nullptr;
    }
    // When a container is held, m_Sound is a subsound belonging to it and goes with it, so exactly
    // one of the two is released. A sound without subsounds sits in m_Sound with m_FSB null and
    // takes the second branch.
    if (m_FSB != nullptr)
        FMOD_REPORT(kSoundManagerFile, m_FSB->release());
    else if (m_Sound != nullptr)
        FMOD_REPORT(kSoundManagerFile, m_Sound->release());
    if (m_ParentClip != nullptr)
        m_ParentClip->Release();
    // The manager pointer is null for an instance whose load failed in LoadFMODSound, and
    // unlinking is skipped for it.
    if (m_Manager != nullptr)
        m_Manager->Unlink(this);
}

SoundClip* SoundHandle::Instance::GetParentClip() const
{
    return m_ParentClip != nullptr ? static_cast<SoundClip*>(m_ParentClip->object) : nullptr;
}

// Moves the load on by at most one state per call. LoadingBase waits for the container to open and
// then picks the subsound; LoadingSubSound waits for that subsound. A container with a subsound
// therefore needs at least two calls to reach Loaded. When getOpenState itself fails the state is
// left alone and the next Update asks again.
void SoundHandle::Instance::UpdateLoadState()
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    int openState = 0;
    if (m_LoadState == kLoadStateLoadingBase)
    {
        if (m_FSB == nullptr || m_FSB->getOpenState(&openState, NULL, NULL, NULL) != FMOD_OK)
            return;
        if (openState == FMOD_OPENSTATE_READY)
        {
            m_Sound = GetFMODSubSound(m_FSB, m_SubsoundIndex);
            if (m_Sound != nullptr)
                m_LoadState = kLoadStateLoadingSubSound;
            else
            {
                // No subsound was found, so the opened sound is itself the playable one. Clearing
                // m_FSB moves ownership to m_Sound, so the destructor releases it once, and the
                // subsound wait is skipped.
                m_Sound = m_FSB;
                m_FSB = nullptr;
                m_LoadState = kLoadStateLoaded;
            }
        }
        else if (openState == FMOD_OPENSTATE_ERROR)
            m_LoadState = kLoadStateFailed;
    }
    else if (m_LoadState == kLoadStateLoadingSubSound)
    {
        if (m_Sound == nullptr || m_Sound->getOpenState(&openState, NULL, NULL, NULL) != FMOD_OK)
            return;
        if (openState == FMOD_OPENSTATE_READY)
        {
            // The subsound is a separate FMOD sound that did not exist when createSound received
            // the user data, so it needs the tag set on it.
            FMOD_REPORT(kSoundManagerFile, m_Sound->setUserData(&m_UserData));
            m_LoadState = kLoadStateLoaded;
        }
        else if (openState == FMOD_OPENSTATE_ERROR)
            m_LoadState = kLoadStateFailed;
    }
}

// Ends the sound for its users at once: channels stop and handles read null. Deletion is left to
// the manager's Update, since the load may still be running. Stopping the last channel can already
// queue the instance through its handle; DisposeSound ignores the second request.
void SoundHandle::Instance::Dispose()
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    while (!m_Channels.empty())
    {
        SoundChannelInstance* channel = m_Channels.front();
        m_Channels.erase(m_Channels.begin());
        EraseFrom(m_PendingChannels, channel);
        channel->Stop();
    }
    if (m_Weak != nullptr)
    {
        // Cleared here and not in the destructor, so outstanding handles stop seeing the sound
        // while it waits in the disposed list.
        m_Weak->object = nullptr;
        m_Weak->Release();
        m_Weak = nullptr;
    }
    m_Manager->DisposeSound(this);
}

// Queues the sound when the instance's own reference is the last one and loading has ended either
// way. A sound still loading is left in the loading list, so losing its last handle does not cut
// the load short.
void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    // acquire: pairs with the releases of other holders.
    if (m_Weak != nullptr && m_Weak->count.load(std::memory_order_acquire) == 1 &&
        (m_LoadState == kLoadStateLoaded || m_LoadState == kLoadStateFailed))
        m_Manager->DisposeSound(this);
}

// Makes a channel in one of three ways: on a fresh instance when this one is taken and channels
// may not share, at once when the sound is loaded, or as pending when it is not. An empty
// SoundChannel means nothing will play. A pending channel is a normal result and can take settings
// right away.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(SoundChannel());
    if (m_LoadState == kLoadStateFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        ErrorString("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    SoundClip* clip = GetParentClip();
    // The first channel uses this instance, as m_Channels is empty. A second one arriving while
    // the first exists gets its own instance, with forceNew set so that the loaded list is not
    // searched.
    if ((m_Flags & kSoundFlagUniquePerChannel) != 0 && !m_Channels.empty())
    {
        SoundHandle fresh = m_Manager->GetHandle(m_Resource, m_SubsoundIndex, m_Mode, m_Flags, clip, true);
        Instance* instance = fresh.Get();
        if (instance == nullptr)
            return SoundChannel();
        if (instance->m_LoadState == kLoadStateFailed)
        {
            m_Manager->DisposeSound(instance);
            return SoundChannel();
        }
        // The caller's handle moves to the new instance, and the channel created below copies that
        // handle, so the channel keeps the sound it really plays alive.
        handle = fresh;
        // This recursion goes one level deep: the fresh instance has no channels yet, so it passes
        // the unique-channel test and plays directly.
        if (instance->m_LoadState == kLoadStateLoaded)
            return instance->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        // Listed as pending so that Update starts it, and as a channel so that disposing of the
        // sound stops it.
        instance->m_PendingChannels.push_back(channel.Get());
        instance->m_Channels.push_back(channel.Get());
        return channel;
    }
    if (m_LoadState == kLoadStateLoaded)
    {
        SoundChannel channel = SoundChannel::Create(handle, paused);
        FMOD::Channel* kitChannel = nullptr;
        // Started paused, whatever the caller asked for. SetFMODChannel sends the buffered
        // settings, volume and pitch first and the wanted pause state last, so nothing is heard
        // with default settings.
        FMOD_RESULT result = m_Manager->GetSystem()->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &kitChannel);
        if (result == FMOD_OK && kitChannel != nullptr)
        {
            channel->SetFMODChannel(kitChannel);
            m_Channels.push_back(channel.Get());
            return channel;
        }
        // FMOD cannot start the stream yet. The channel is kept as pending, and
        // SoundManager::Update tries again for loaded sounds that have pending channels.
        if (result == FMOD_ERR_NOTREADY)
        {
            WarningStringObject(
                Format("Streaming system overload -- deferring playback. FMOD Error: %s", FMOD_ErrorString(result))
                    .c_str(),
                ClipInstanceID(clip));
            m_PendingChannels.push_back(channel.Get());
            m_Channels.push_back(channel.Get());
            return channel;
        }
        if (result == FMOD_ERR_CHANNEL_ALLOC)
            WarningStringObject("Ran out of virtual channels. Sound will not be played.", ClipInstanceID(clip));
        else
            ErrorStringObject(Format("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)).c_str(),
                              ClipInstanceID(clip));
        // Without an FMOD channel attached, Stop deletes the channel instance directly, which also
        // takes it off the manager's list that its constructor put it on.
        channel->Stop();
        return SoundChannel();
    }
    // The sound is still loading, so the channel only collects settings until PlayPending attaches
    // an FMOD channel.
    SoundChannel channel = SoundChannel::Create(handle, paused);
    m_PendingChannels.push_back(channel.Get());
    m_Channels.push_back(channel.Get());
    return channel;
}

// ---------------------------------------------------------------------------
// Creation

FMOD::Sound* GetFMODSubSound(FMOD::Sound* sound, int index)
{
    if (sound == nullptr)
        return nullptr;
    int numSubSounds = 0;
    FMOD_REPORT(kSoundManagerFile, sound->getNumSubSounds(&numSubSounds));
    FMOD::Sound* subSound = nullptr;
    if (numSubSounds > 0 && sound->getSubSound(index, &subSound) == FMOD_OK)
        return subSound;
    return nullptr;
}

// Opens an FMOD sound and wraps it in a new instance that is on none of the manager's lists yet;
// the caller must integrate it. On failure the instance is deleted and null is returned through
// the pointer. A caller's exinfo is changed: its userdata is replaced, and its suggested type too
// when the format retry runs.
FMOD_RESULT LoadFMODSound(SoundHandle::Instance** instance, SoundManager* manager, const char* name, FMOD_MODE mode,
                          SoundClip* clip, unsigned int length, unsigned int fileOffset, FMOD_CREATESOUNDEXINFO* exinfo)
{
    if (instance == nullptr || manager == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FMOD_CREATESOUNDEXINFO own;
    if (exinfo == nullptr)
    {
        // FMOD reads unset fields as defaults, so the structure is zeroed first, and cbsize tells
        // it which layout it is given.
        std::memset(&own, 0, sizeof(own));
        own.cbsize = sizeof(own);
        own.length = length;
        own.fileoffset = fileOffset;
        if ((mode & FMOD_NONBLOCKING) == 0)
            own.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
        exinfo = &own;
    }
    SoundHandle::Instance* created = ORRERY_NEW(SoundHandle::Instance, kMemAudio)(manager);
    // A provisional state; IntegrateFMODSound replaces it with the one its caller passes or works
    // out.
    created->m_LoadState =
        (mode & FMOD_NONBLOCKING) != 0 ? SoundHandle::kLoadStateLoadingBase : SoundHandle::kLoadStateLoadingSubSound;
    created->m_Mode = mode;
    if (clip != nullptr)
    {
        // The parent is held through its weak block, so a sound does not keep its clip alive and
        // sees null once the clip has killed the block.
        created->m_ParentClip = clip->GetSoundWeakBlock();
        created->m_ParentClip->AddRef();
    }
    exinfo->userdata = &created->m_UserData;
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = manager->GetSystem()->createSound(name, mode, exinfo, &sound);
    if (result == FMOD_ERR_FORMAT)
    {
        // The suggested type did not fit the data, so the second attempt lets FMOD probe the
        // format itself. It is made once, and its result is final.
        exinfo->suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = manager->GetSystem()->createSound(name, mode, exinfo, &sound);
    }
    if (result != FMOD_OK)
    {
        // With file callbacks of its own the name is the callbacks' handle, not text.
        const bool named = name != nullptr && exinfo->useropen == nullptr;
        ErrorStringMsg("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", named ? name : "",
                       FMOD_ErrorString(result));
        created->m_Manager = nullptr; // never linked
        ORRERY_DELETE(created, kMemAudio);
        *instance = nullptr;
        return result;
    }
    // The opened sound goes into m_FSB even when it may turn out to have no subsounds. Whether it
    // is a container is settled later, in UpdateLoadState or IntegrateFMODSound.
    created->m_FSB = sound;
    created->m_Sound = nullptr;
    *instance = created;
    return FMOD_OK;
}

// ---------------------------------------------------------------------------
// SoundManager

SoundManager::SoundManager(FMOD::System* system) : m_System(system) {}

// Must run on the main thread, since Update does its work only there. Loads are allowed to finish
// first, then loaded sounds are disposed and the disposed list is drained, all while the FMOD
// system still exists.
SoundManager::~SoundManager()
{
    while (!m_LoadingSounds.empty())
    {
        Update();
        // FMOD's own update has to run in the loop as well, because the manager's Update only
        // polls states and does not drive FMOD.
        m_System->update();
        if (!m_LoadingSounds.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Iterates over a copy, because Dispose takes the instance out of m_LoadedSounds.
    for (SoundHandle::Instance* instance : std::vector<SoundHandle::Instance*>(m_LoadedSounds))
        instance->Dispose();
    FlushDisposedSounds();
    // Channels still registered here may outlive the manager; with the pointer cleared, their
    // destructors do not reach into its lists.
    for (SoundChannelInstance* channel : std::vector<SoundChannelInstance*>(m_Channels))
        channel->m_Manager = nullptr;
    m_Channels.clear();
}

void SoundManager::Unlink(SoundHandle::Instance* instance)
{
    EraseFrom(m_LoadingSounds, instance);
    EraseFrom(m_LoadedSounds, instance);
    EraseFrom(m_DisposedSounds, instance);
}

// Reuses a loaded sound with the same resource, subsound index and mode, unless forceNew is set or
// the sound is flagged for one channel per instance. Sounds still loading are not searched, so
// asking twice before the first load ends gives two instances. An empty handle means the open
// failed.
SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subsoundIndex, FMOD_MODE mode, uint32_t flags,
                                    SoundClip* clip, bool forceNew)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(SoundHandle());
    if (!forceNew)
    {
        for (SoundHandle::Instance* instance : m_LoadedSounds)
            if (instance->m_Resource == resource && instance->m_SubsoundIndex == subsoundIndex &&
                instance->m_Mode == mode && (instance->m_Flags & kSoundFlagUniquePerChannel) == 0)
                return SoundHandle(instance);
    }
    SoundHandle::Instance* instance = nullptr;
    FMOD_RESULT result = LoadFMODSound(&instance, this, resource.m_Source.c_str(), mode, clip,
                                       static_cast<unsigned int>(resource.m_Size),
                                       static_cast<unsigned int>(resource.m_Offset), nullptr);
    if (result != FMOD_OK)
        return SoundHandle();
    return IntegrateFMODSound(instance, resource, flags, subsoundIndex, SoundHandle::kLoadStateLoadingBase);
}

// Fills in the instance, puts it in the loading or loaded list and returns a handle to it. For a
// blocking open FMOD has already finished, so the subsound is picked here and the state goes
// straight to Loaded; a nonblocking one stays in LoadingBase for Update to poll.
SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
                                             uint32_t flags, int subsoundIndex, int loadState)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(SoundHandle());
    if (instance == nullptr)
        return SoundHandle();
    instance->m_Manager = this;
    if (loadState == SoundHandle::kLoadStateLoadingBase && (instance->m_Mode & FMOD_NONBLOCKING) == 0)
    {
        instance->m_Sound = GetFMODSubSound(instance->m_FSB, subsoundIndex);
        if (instance->m_Sound == nullptr)
        {
            // Same rule as in UpdateLoadState: without a subsound the opened sound is played
            // itself, and m_FSB is cleared so that it has a single owner.
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        loadState = SoundHandle::kLoadStateLoaded;
    }
    instance->m_Flags = flags;
    instance->m_SubsoundIndex = subsoundIndex;
    instance->m_LoadState = loadState;
    instance->m_Resource = resource;
    // In a nonblocking load m_Sound is still null here, and UpdateLoadState sets the tag when the
    // subsound is ready.
    if (instance->m_Sound != nullptr)
        FMOD_REPORT(kSoundManagerFile, instance->m_Sound->setUserData(&instance->m_UserData));
    if (loadState == SoundHandle::kLoadStateLoaded)
        MoveToBack(m_LoadedSounds, instance);
    else
        MoveToBack(m_LoadingSounds, instance);
    FMOD::Sound* loopSound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    if (loopSound != nullptr)
        if (SoundClip* clip = instance->GetParentClip())
            SetLoopPointsForClip(clip, loopSound);
    return SoundHandle(instance);
}

// Wraps an FMOD sound that an instance already holds. If a loaded instance plays that same sound,
// a handle to it is returned. Otherwise the sound is put back in the container slot, so that
// integration starts from the same layout as after LoadFMODSound.
SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SoundClip*)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(SoundHandle());
    if (instance == nullptr || (instance->m_FSB == nullptr && instance->m_Sound == nullptr))
        return SoundHandle();
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    for (SoundHandle::Instance* loaded : m_LoadedSounds)
        if (loaded->m_Sound == sound)
            return SoundHandle(loaded);
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoadStateLoadingBase);
}

// For sounds that are played as they are, without looking for subsounds: the opened sound moves
// from the container slot to m_Sound and counts as loaded at once. If FMOD is not ready to play it
// yet, CreateChannel defers the channel. On failure the caller's handle is emptied, which drops
// the sound it held before.
FMOD_RESULT SoundManager::CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                              SoundHandle& handle, uint32_t flags, SoundClip* clip)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    SoundHandle::Instance* instance = nullptr;
    FMOD_RESULT result = LoadFMODSound(&instance, this, name, mode, clip, 0, 0, exinfo);
    if (result != FMOD_OK)
    {
        handle = SoundHandle();
        return result;
    }
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    handle = IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandle::kLoadStateLoaded);
    return FMOD_OK;
}

// Tries to start the channels that wait on this sound. It walks a copy because a started channel
// leaves the pending list inside the loop. A channel that gets FMOD_ERR_NOTREADY stays listed for
// the next Update.
void SoundManager::PlayPending(SoundHandle::Instance* instance)
{
    SoundClip* clip = instance->GetParentClip();
    for (SoundChannelInstance* channel : std::vector<SoundChannelInstance*>(instance->m_PendingChannels))
    {
        FMOD::Channel* kitChannel = nullptr;
        // Started paused for the same reason as in CreateChannel: the settings collected while
        // waiting must arrive before the first audible sample.
        FMOD_RESULT result = m_System->playSound(FMOD_CHANNEL_FREE, instance->m_Sound, true, &kitChannel);
        if (result == FMOD_OK && kitChannel != nullptr)
        {
            EraseFrom(instance->m_PendingChannels, channel);
            channel->SetFMODChannel(kitChannel);
            channel->ApplyBufferedParameters();
            channel->UpdateVolume();
            channel->UpdatePauseState();
        }
        else if (result == FMOD_ERR_CHANNEL_ALLOC)
            WarningStringObject("Ran out of virtual channels. Sound will not be played.", ClipInstanceID(clip));
        else if (result == FMOD_ERR_NOTREADY)
            WarningStringObject(
                Format("Streaming system overload -- deferring playback. FMOD Error: %s", FMOD_ErrorString(result))
                    .c_str(),
                ClipInstanceID(clip));
        else
            ErrorStringObject(Format("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)).c_str(),
                              ClipInstanceID(clip));
    }
}

// One step of the whole system, to be called regularly on the main thread: channels first, then
// loads, deferred channels and finally deletions. Loops walk copies and check that the entry is
// still listed, because handling one sound can take others off the lists.
void SoundManager::Update()
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    UpdateChannels();
    for (SoundHandle::Instance* instance : std::vector<SoundHandle::Instance*>(m_LoadingSounds))
    {
        if (!Contains(m_LoadingSounds, instance))
            continue;
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandle::kLoadStateLoaded)
        {
            // Channels created during the load start here, in the same pass that sees the load
            // finish.
            PlayPending(instance);
            MoveToBack(m_LoadedSounds, instance);
            EraseFrom(m_LoadingSounds, instance);
        }
        else if (instance->m_LoadState == SoundHandle::kLoadStateFailed)
            DisposeSound(instance);
    }
    // Channels a loaded sound deferred because the kit was not ready are retried.
    for (SoundHandle::Instance* instance : std::vector<SoundHandle::Instance*>(m_LoadedSounds))
        if (Contains(m_LoadedSounds, instance) && !instance->m_PendingChannels.empty() && !instance->m_Disposed)
            PlayPending(instance);
    for (SoundHandle::Instance* instance : std::vector<SoundHandle::Instance*>(m_DisposedSounds))
    {
        if (!Contains(m_DisposedSounds, instance))
            continue;
        // Only a sound whose load has ended is deleted, as releasing one that FMOD is still
        // opening would block. For example, a disposed sound in LoadingSubSound is polled until it
        // turns Loaded in one pass, and is deleted in the next.
        if (instance->m_LoadState == SoundHandle::kLoadStateLoaded ||
            instance->m_LoadState == SoundHandle::kLoadStateFailed)
            ORRERY_DELETE(instance, kMemAudio);
        else
            instance->UpdateLoadState();
    }
}

void SoundManager::UpdateChannels()
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    for (SoundChannelInstance* channel : std::vector<SoundChannelInstance*>(m_Channels))
        if (Contains(m_Channels, channel))
            channel->Update();
}

// Moves the sound to the disposed list without deleting it, so it may be called from inside the
// sound's own methods. The m_Disposed flag keeps it from being queued twice, which would matter
// because that list is the one Update deletes from.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    if (instance->m_Disposed)
        return;
    EraseFrom(m_LoadingSounds, instance);
    EraseFrom(m_LoadedSounds, instance);
    m_DisposedSounds.push_back(instance);
    instance->m_Disposed = true;
}

// Blocks the main thread until the disposed list is empty, including sounds queued earlier by
// others. It ends because deleting an instance unlinks it from that list, and loads still running
// are polled by Update in each round.
void SoundManager::FlushDisposedSounds()
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    while (!m_DisposedSounds.empty())
    {
        Update();
        m_System->update();
        if (!m_DisposedSounds.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Disposes of the clip's sounds and waits until they are gone, so on return none of them still
// uses the resource.
void SoundManager::UnloadClip(SoundClip* clip, const StreamedResource& resource)
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    auto matches = [&](SoundHandle::Instance* instance)
    {
        SoundClip* parent = instance->GetParentClip();
        // A sound whose clip is gone can no longer be matched by parent, so it is matched by
        // resource. One with a different live parent is left alone even if the resource is the
        // same.
        return parent == clip || (parent == nullptr && instance->m_Resource == resource);
    };
    for (SoundHandle::Instance* instance : std::vector<SoundHandle::Instance*>(m_LoadingSounds))
        if (matches(instance))
            instance->Dispose();
    // The copy is made after the first loop, so it does not contain sounds that loop has already
    // disposed of.
    for (SoundHandle::Instance* instance : std::vector<SoundHandle::Instance*>(m_LoadedSounds))
        if (matches(instance))
            instance->Dispose();
    FlushDisposedSounds();
}

void SoundManager::SetLoopPointsForClip(SoundClip* clip, FMOD::Sound* sound)
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    if (clip == nullptr || sound == nullptr || clip->GetClipCompressionFormat() != 7)
        return;
    // Both loop ends are shifted by the same 2112 samples. A clip of 2 seconds at 44100 Hz has
    // 88200 samples, so it loops from 2112 to 90312. Other compression formats returned above and
    // keep FMOD's default loop points.
    float end = clip->GetClipLengthSeconds() * static_cast<float>(clip->GetClipFrequency()) + 2112.0f;
    FMOD_REPORT(kSoundManagerFile,
                sound->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, static_cast<unsigned int>(end), FMOD_TIMEUNIT_PCM));
}

FMOD_RESULT SoundManager::OnCreateSoundPushAllocation(void*)
{
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT SoundManager::OnCreateSoundPopAllocation()
{
    return FMOD_OK;
}

// ---------------------------------------------------------------------------
// SoundChannel

SoundChannel::SoundChannel(const SoundChannel& other) : m_Shared(other.m_Shared)
{
    if (m_Shared != nullptr)
        m_Shared->AddRef();
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    // Adding before releasing makes self-assignment work: the count goes up and down again and the
    // block is not freed in between.
    if (other.m_Shared != nullptr)
        other.m_Shared->AddRef();
    if (m_Shared != nullptr)
        m_Shared->Release();
    m_Shared = other.m_Shared;
    return *this;
}

SoundChannel::~SoundChannel()
{
    if (m_Shared != nullptr)
        m_Shared->Release();
}

// Returns a weak reference only. The channel instance is not owned by the SoundChannel: it lives
// until Stop or FMOD's end callback deletes it, even if each SoundChannel copy is dropped earlier.
SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    SoundChannelInstance* instance = ORRERY_NEW(SoundChannelInstance, kMemAudio)(sound, paused);
    SoundChannel channel;
    channel.m_Shared = instance->m_Weak;
    channel.m_Shared->AddRef();
    return channel;
}

SoundChannelInstance* SoundChannel::Get() const
{
    return m_Shared != nullptr ? static_cast<SoundChannelInstance*>(m_Shared->object) : nullptr;
}

SoundChannelInstance* SoundChannel::operator->() const
{
    if (!__audio_mainthread_check_internal("SoundChannelInstance *SoundChannel::operator->() const"))
        return nullptr;
    return Get();
}

// ---------------------------------------------------------------------------
// SoundChannelInstance

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused) : m_Handle(sound), m_Paused(paused)
{
    // Zeroing clears all the pending flags, so nothing is sent to FMOD unless a setter was called.
    std::memset(&m_Buffer, 0, sizeof(m_Buffer));
    m_UserData = {SoundChannelTagHash(), this, SoundChannelTagText()};
    m_Weak = ORRERY_NEW(SoundWeakBlock, kMemAudio)();
    m_Weak->object = this;
    SoundHandle::Instance* instance = sound.Get();
    m_Manager = instance != nullptr ? instance->m_Manager : nullptr;
    // Registers with the manager only. The sound's own channel list is filled by CreateChannel,
    // once it is known that the channel plays or waits.
    if (m_Manager != nullptr)
        m_Manager->m_Channels.push_back(this);
}

// Takes the channel off the sound's and the manager's lists. It may run when the sound has been
// disposed, in which case the handle gives null and that part is skipped.
void SoundChannelInstance::Unlink()
{
    if (SoundHandle::Instance* instance = m_Handle.Get())
    {
        EraseFrom(instance->m_Channels, this);
        EraseFrom(instance->m_PendingChannels, this);
    }
    if (m_Manager != nullptr)
        EraseFrom(m_Manager->m_Channels, this);
}

SoundChannelInstance::~SoundChannelInstance()
{
    if (m_AmbisonicDSP != nullptr)
        m_AmbisonicDSP->release();
    Unlink();
    // When a stream opened from a resource ends, its clip is asked to give up the handle. The
    // channel's own m_Handle still holds the sound during this call; it is destroyed after this
    // body, and that may be what queues the sound for disposal.
    if (SoundHandle::Instance* instance = m_Handle.Get())
        if ((instance->m_Mode & FMOD_CREATESTREAM) != 0 && instance->m_Resource.m_Size != 0)
            m_Handle.UnbindFromSampleClip();
    m_Weak->object = nullptr;
    m_Weak->Release();
}

SoundChannelInstance* SoundChannelInstance::FromKitChannel(FMOD::Channel* channel)
{
    void* userData = nullptr;
    if (channel == nullptr || channel->getUserData(&userData) != FMOD_OK)
        return nullptr;
    return static_cast<SoundChannelInstance*>(SoundUserDataObject(userData, SoundChannelTagHash()));
}

// Shared tail of the setters, which store the value in m_Buffer first. Without an FMOD channel it
// marks the value pending and reports success; otherwise it clears the mark, makes the call and
// returns its result. It returns on each path, so nothing may follow it, and the call expression
// is evaluated only when m_FMODChannel is set.
#define CHANNEL_SET(flag, call, text)                                                                                  \
    if (m_FMODChannel == nullptr)                                                                                      \
    {                                                                                                                  \
        m_Buffer.flag = true;                                                                                          \
        m_Buffer.anyPending = true;                                                                                    \
        return FMOD_OK;                                                                                                \
    }                                                                                                                  \
    m_Buffer.flag = false;                                                                                             \
    FMOD_RESULT result = (call);                                                                                       \
    if (result != FMOD_OK)                                                                                             \
        ReportFMODCall(kSoundChannelFile, __LINE__, text, result);                                                     \
    return result;

// Either pointer may be null, which leaves that half as it was. Pending marks are added with |=,
// so setting the velocity alone does not cancel a position that is still waiting.
FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    if (pos != nullptr)
        m_Buffer.position = *pos;
    if (vel != nullptr)
        m_Buffer.velocity = *vel;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.positionPending |= pos != nullptr;
        m_Buffer.velocityPending |= vel != nullptr;
        m_Buffer.anyPending = true;
        return FMOD_OK;
    }
    m_Buffer.positionPending = m_Buffer.velocityPending = false;
    FMOD_RESULT result = m_FMODChannel->set3DAttributes(pos, vel);
    if (result != FMOD_OK)
        ReportFMODCall(kSoundChannelFile, __LINE__, "m_FMODChannel->set3DAttributes(pos, vel)", result);
    return result;
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDist, float maxDist)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    m_Buffer.minDistance = minDist;
    m_Buffer.maxDistance = maxDist;
    // For a live channel the pair is put in order before sending: the minimum is at least 0 and
    // the maximum at least the minimum. So (5, 3) is sent as (5, 5), and (-1, 10) as (0, 10).
    float minSent = minDist > 0.0f ? minDist : 0.0f;
    float maxSent = minSent < maxDist ? maxDist : minSent;
    CHANNEL_SET(distancePending, m_FMODChannel->set3DMinMaxDistance(minSent, maxSent),
                "m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)");
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float panlevel)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    m_Buffer.panLevel = panlevel;
    CHANNEL_SET(panLevelPending, m_FMODChannel->set3DPanLevel(std::clamp(panlevel, 0.0f, 1.0f)),
                "m_FMODChannel->set3DPanLevel(panlevel)");
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float spread)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    m_Buffer.spread = spread;
    CHANNEL_SET(spreadPending, m_FMODChannel->set3DSpread(std::clamp(spread, 0.0f, 360.0f)),
                "m_FMODChannel->set3DSpread(spread)");
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    m_Buffer.group = group;
    CHANNEL_SET(groupPending, m_FMODChannel->setChannelGroup(group), "m_FMODChannel->setChannelGroup(group)");
}

FMOD_RESULT SoundChannelInstance::setDelay(int delaytype, unsigned int delayhi, unsigned int delaylo)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    // The type indexes the buffer arrays, so it is checked before anything is stored. Each delay
    // type has its own pending mark.
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    m_Buffer.delayHi[delaytype] = delayhi;
    m_Buffer.delayLo[delaytype] = delaylo;
    CHANNEL_SET(delayPending[delaytype], m_FMODChannel->setDelay(delaytype, delayhi, delaylo),
                "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)");
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    m_Buffer.mute = mute;
    CHANNEL_SET(mutePending, m_FMODChannel->setMute(mute), "m_FMODChannel->setMute(mute)");
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    m_Buffer.pan = pan;
    CHANNEL_SET(panPending, m_FMODChannel->setPan(pan), "m_FMODChannel->setPan(pan)");
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    m_Buffer.priority = priority;
    CHANNEL_SET(priorityPending, m_FMODChannel->setPriority(priority), "m_FMODChannel->setPriority(priority)");
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    if (reverbproperties != nullptr)
        m_Buffer.reverb = *reverbproperties;
    CHANNEL_SET(reverbPending, m_FMODChannel->setReverbProperties(reverbproperties),
                "m_FMODChannel->setReverbProperties(reverbproperties)");
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    m_Buffer.loop = loop;
    CHANNEL_SET(loopPending, m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF),
                "m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)");
}

#undef CHANNEL_SET

// Returns FMOD_OK on each path, so a caller learns of a failed seek only from the log.
FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int position)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_OK);
    m_Buffer.positionPCM = position;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.positionPCMPending = true;
        m_Buffer.anyPending = true;
        return FMOD_OK;
    }
    m_Buffer.positionPCMPending = false;
    FMOD_RESULT result = m_FMODChannel->setPosition(position, FMOD_TIMEUNIT_PCM);
    // A stream may not be ready to seek yet. The position stays pending, and
    // SoundChannelInstance::Update tries again until FMOD accepts it.
    if (result == FMOD_ERR_NOTREADY)
    {
        m_Buffer.positionPCMPending = true;
        m_Buffer.anyPending = true;
    }
    else if (result != FMOD_OK)
        ReportFMODCall(kSoundChannelFile, __LINE__, "result", result);
    return FMOD_OK;
}

// Answers from the buffer without asking FMOD, which gives the last values passed to setDelay,
// sent or not. Either output pointer may be null.
FMOD_RESULT SoundChannelInstance::getDelay(int delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    if (delayhi != nullptr)
        *delayhi = m_Buffer.delayHi[delaytype];
    if (delaylo != nullptr)
        *delaylo = m_Buffer.delayLo[delaytype];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    if (reverbproperties == nullptr)
        return FMOD_OK;
    *reverbproperties = m_Buffer.reverb;
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    FMOD_RESULT result = m_FMODChannel->getReverbProperties(reverbproperties);
    if (result != FMOD_OK)
        ReportFMODCall(kSoundChannelFile, __LINE__, "m_FMODChannel->getReverbProperties(reverbproperties)", result);
    return result;
}

// A channel still waiting for its sound reports false, the same as one that is silent; IsPending
// tells a waiting channel apart. The output pointer must not be null.
FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    if (m_FMODChannel == nullptr)
    {
        *playing = false;
        return FMOD_OK;
    }
    FMOD_RESULT result = m_FMODChannel->isPlaying(playing);
    if (result != FMOD_OK)
        ReportFMODCall(kSoundChannelFile, __LINE__, "m_FMODChannel->isPlaying(playing)", result);
    return result;
}

FMOD_RESULT SoundChannelInstance::isVirtual(bool* isVirtual)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    if (m_FMODChannel == nullptr)
    {
        *isVirtual = true;
        return FMOD_OK;
    }
    FMOD_RESULT result = m_FMODChannel->isVirtual(isVirtual);
    if (result != FMOD_OK)
        ReportFMODCall(kSoundChannelFile, __LINE__, "m_FMODChannel->isVirtual(isVirtual)", result);
    return result;
}

FMOD_RESULT SoundChannelInstance::GetPositionPCM(unsigned int* position_pcm)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_ERR_INTERNAL);
    if (m_FMODChannel == nullptr)
    {
        *position_pcm = m_Buffer.positionPCM;
        return FMOD_OK;
    }
    FMOD_RESULT result = m_FMODChannel->getPosition(position_pcm, FMOD_TIMEUNIT_PCM);
    if (result != FMOD_OK)
        ReportFMODCall(kSoundChannelFile, __LINE__, "m_FMODChannel->getPosition(position_pcm, FMOD_TIMEUNIT_PCM)",
                       result);
    return result;
}

namespace sound_channel_detail
{
SoundChannelInstance::AmbisonicDecoderFactory s_AmbisonicDecoderFactory = nullptr;
} // namespace sound_channel_detail

// The factory is shared by all channels and is used when a channel first asks for its decoder.
// Changing it does not affect decoders already created.
void SoundChannelInstance::SetAmbisonicDecoderFactory(AmbisonicDecoderFactory factory)
{
    sound_channel_detail::s_AmbisonicDecoderFactory = factory;
}

// The decoder is created once per channel; later calls return the same one and ignore their
// arguments. If no FMOD channel exists yet, SetFMODChannel attaches the decoder when one arrives.
// The channel instance owns it and releases it.
FMOD::DSP* SoundChannelInstance::AddAmbisonicDSP(uint64_t flags, OrreryAudioAmbisonicData* data)
{
    if (m_AmbisonicDSP == nullptr && sound_channel_detail::s_AmbisonicDecoderFactory != nullptr)
        m_AmbisonicDSP = sound_channel_detail::s_AmbisonicDecoderFactory(flags, data);
    if (m_AmbisonicDSP == nullptr)
        return nullptr;
    if (m_FMODChannel != nullptr)
        m_FMODChannel->addDSP(m_AmbisonicDSP, nullptr);
    return m_AmbisonicDSP;
}

// Binds an FMOD channel and brings it up to date with what was set before. Passing null only
// detaches: nothing is stopped and no settings are lost.
void SoundChannelInstance::SetFMODChannel(FMOD::Channel* fmodchannel)
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    m_FMODChannel = fmodchannel;
    if (fmodchannel == nullptr)
        return;
    if (m_AmbisonicDSP != nullptr)
        fmodchannel->addDSP(m_AmbisonicDSP, nullptr);
    // The tag is set before the callback, because the callback finds this instance through it.
    FMOD_REPORT(kSoundChannelFile, fmodchannel->setUserData(&m_UserData));
    FMOD_REPORT(kSoundChannelFile, fmodchannel->setCallback(FMODChannelCallback));
    // Must be read before the buffered settings are applied, as UpdatePitch multiplies this base
    // frequency by the pitch factors.
    FMOD_REPORT(kSoundChannelFile, fmodchannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

// Sends the values whose pending mark is set and leaves the others at FMOD's defaults. anyPending
// is a shortcut that spares the separate tests when nothing waits.
void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel* channel)
{
    if (!anyPending)
        return;
    anyPending = false;
    const char* file = kSoundChannelFile;
    if (mutePending)
    {
        FMOD_REPORT(file, channel->setMute(mute));
        mutePending = false;
    }
    if (loopPending)
    {
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
        loopPending = false;
    }
    if (positionPCMPending)
    {
        unsigned int position_pcm = positionPCM;
        FMOD_REPORT(file, channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM));
        positionPCMPending = false;
    }
    if (groupPending)
    {
        FMOD_REPORT(file, channel->setChannelGroup(group));
        groupPending = false;
    }
    if (priorityPending)
    {
        FMOD_REPORT(file, channel->setPriority(priority));
        priorityPending = false;
    }
    if (reverbPending)
    {
        FMOD_REVERB_CHANNELPROPERTIES reverbproperties = reverb;
        FMOD_REPORT(file, channel->setReverbProperties(&reverbproperties));
        reverbPending = false;
    }
    unsigned int* delayhi = delayHi;
    unsigned int* delaylo = delayLo;
    // The delay types are sent separately because one setDelay call carries a single type.
    if (delayPending[FMOD_DELAYTYPE_DSPCLOCK_START])
    {
        FMOD_REPORT(file, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START],
                                            delaylo[FMOD_DELAYTYPE_DSPCLOCK_START]));
        delayPending[FMOD_DELAYTYPE_DSPCLOCK_START] = false;
    }
    if (delayPending[FMOD_DELAYTYPE_DSPCLOCK_END])
    {
        FMOD_REPORT(file, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END],
                                            delaylo[FMOD_DELAYTYPE_DSPCLOCK_END]));
        delayPending[FMOD_DELAYTYPE_DSPCLOCK_END] = false;
    }
    if (delayPending[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])
    {
        FMOD_REPORT(file, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE],
                                            delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE]));
        delayPending[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = false;
    }
    if (panPending)
    {
        FMOD_REPORT(file, channel->setPan(pan));
        panPending = false;
    }
    if (positionPending)
    {
        FMOD_VECTOR pos = position;
        FMOD_VECTOR vel = velocity;
        FMOD_REPORT(file, channel->set3DAttributes(&pos, &vel));
        positionPending = false;
        velocityPending = false;
    }
    if (distancePending)
    {
        float minDist = minDistance;
        float maxDist = maxDistance;
        FMOD_REPORT(file, channel->set3DMinMaxDistance(minDist, maxDist));
        distancePending = false;
    }
    if (panLevelPending)
    {
        float panlevel = panLevel;
        FMOD_REPORT(file, channel->set3DPanLevel(panlevel));
        panLevelPending = false;
    }
    if (spreadPending)
    {
        FMOD_REPORT(file, channel->set3DSpread(spread));
        spreadPending = false;
    }
}

// Volume, pitch and pause have no pending marks; their current values are sent on each call. The
// pause state goes last, so a channel that was started paused becomes audible only after the rest
// is in place.
void SoundChannelInstance::ApplyBufferedParameters()
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    if (m_FMODChannel == nullptr)
        return;
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

void SoundChannelInstance::UpdateVolume()
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    if (m_FMODChannel == nullptr)
        return;
    float mixVolume = m_Volume;
    FMOD_REPORT(kSoundChannelFile, m_FMODChannel->setVolume(mixVolume));
}

void SoundChannelInstance::UpdatePitch()
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    if (m_FMODChannel == nullptr)
        return;
    // The factors are relative to the frequency read when the channel was attached: a base of
    // 44100 with pitch 1.5 and Doppler 1.0 gives 66150.
    FMOD_REPORT(kSoundChannelFile, m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState()
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    if (m_FMODChannel == nullptr)
        return;
    bool paused = m_Paused;
    FMOD_REPORT(kSoundChannelFile, m_FMODChannel->setPaused(paused));
}

// Reads the cone orientation and writes the same value back, so the setting does not change; what
// counts is the set call, made once when the id differs from the last one. The id is stored even
// when no FMOD channel is attached.
void SoundChannelInstance::UpdateRolloffEvaluationID(int id)
{
    if (id != m_RolloffEvaluationID && m_FMODChannel != nullptr)
    {
        FMOD_VECTOR vec;
        FMOD_REPORT(kSoundChannelFile, m_FMODChannel->get3DConeOrientation(&vec));
        FMOD_REPORT(kSoundChannelFile, m_FMODChannel->set3DConeOrientation(&vec));
    }
    m_RolloffEvaluationID = id;
}

bool SoundChannelInstance::IsPending() const
{
    SoundHandle::Instance* instance = m_Handle.Get();
    return instance != nullptr && Contains(instance->m_PendingChannels, this);
}

// Ends the channel and normally deletes this object, so a caller must not use the instance
// afterwards; a SoundChannel then reads null.
void SoundChannelInstance::Stop()
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    if (m_AmbisonicDSP != nullptr)
    {
        m_AmbisonicDSP->release();
        // Cleared because the destructor releases the decoder too when the pointer is set.
        m_AmbisonicDSP = nullptr;
    }
    if (m_FMODChannel != nullptr)
    {
        // The kit delivers the end callback, which deletes this, before stop returns.
        FMOD::Channel* channel = m_FMODChannel;
        if (channel->stop() == FMOD_OK)
            return;
        // A kit channel that already ended and was reused is not ours to stop.
        m_FMODChannel = nullptr;
    }
    // Reached when no FMOD channel was attached or stopping it failed. No end callback will do the
    // deletion then, so it is done here.
    SoundChannelInstance* self = this;
    ORRERY_DELETE(self, kMemAudio);
}

// Retries a seek that FMOD refused earlier. The mark is cleared only on success, so a refused seek
// is tried again in the next Update.
void SoundChannelInstance::Update()
{
    AUDIO_MAINTHREAD_CHECK_RETURN();
    if (m_FMODChannel != nullptr && m_Buffer.positionPCMPending)
        if (m_FMODChannel->setPosition(m_Buffer.positionPCM, FMOD_TIMEUNIT_PCM) == FMOD_OK)
            m_Buffer.positionPCMPending = false;
}

// Handles the end of playback, whether the sound ran out or Stop was called, by deleting the
// channel instance. Other callback types and channels without our tag are ignored.
FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD::Channel* fmodchannel, int type, void*, void*)
{
    AUDIO_MAINTHREAD_CHECK_RETURN(FMOD_OK);
    void* userData = nullptr;
    FMOD_REPORT(kSoundChannelFile, fmodchannel->getUserData((void**)&userData));
    SoundChannelInstance* instance =
        static_cast<SoundChannelInstance*>(SoundUserDataObject(userData, SoundChannelTagHash()));
    if (instance == nullptr || type != FMOD_CHANNEL_CALLBACKTYPE_END)
        return FMOD_OK;
    // The tag is removed before the instance dies, so a later lookup through this FMOD channel
    // finds null and not a deleted object.
    FMOD_REPORT(kSoundChannelFile, fmodchannel->setUserData(NULL));
    // Detached first, so the FMOD channel that has just ended is not reachable through the
    // instance while its destructor runs.
    instance->m_FMODChannel = nullptr;
    ORRERY_DELETE(instance, kMemAudio);
    return FMOD_OK;
}
