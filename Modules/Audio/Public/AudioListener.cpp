/*
 * Feeds the listener's position, velocity and orientation to the audio kit and puts the filters of
 * its game object into the manager's effects channel group. AddToManager registers the listener,
 * attaches the filters and sends a first update. From then on either Update or FixedUpdate does
 * the work through DoUpdate, depending on m_UpdateMode. ApplyFilters runs again when a component
 * is added to the game object, and Cleanup tears down the filter units.
 */
#include "Modules/Audio/Public/AudioListener.h"

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"

namespace audio_listener_detail
{
FMOD_VECTOR ToKit(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

Vector3f UnitOrZero(const Vector3f& v)
{
    // Tiny vectors become zero, since dividing by a length near 0 would give huge or invalid
    // components. (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
    float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace audio_listener_detail
using namespace audio_listener_detail;

AudioBehaviour::~AudioBehaviour() {}

// Returns 1, for FixedUpdate, if the object or any ancestor has a Rigidbody, and 2, for Update,
// otherwise. A listener on a child of a physics-driven car thus moves in step with the car's body.
int GetAutomaticUpdateMode(GameObject& gameObject)
{
    const Orrery::Type* rigidbody = GetRuntimeTypeStorage(kRuntimeTypeDecl_Rigidbody);
    for (Transform* at = gameObject.QueryComponent<Transform>(); at != nullptr; at = at->GetParent())
        if (at->GetGameObjectPtr() != nullptr && at->GetGameObject().QueryComponentByType(rigidbody) != nullptr)
            return 1;
    return 2;
}

AudioListener::AudioListener(MemLabelId label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_LastPosition(0.0f, 0.0f, 0.0f), m_Velocity(0.0f, 0.0f, 0.0f)
{
    m_WorldToLocal.SetIdentity();
}

AudioListener::~AudioListener() {}

template <class TransferFunction> void AudioListener::Transfer(TransferFunction& transfer)
{
    // Only the base class data is serialized; position, velocity and matrix are worked out again
    // at run time.
    Super::Transfer(transfer);
}

void AudioListener::AddToManager()
{
    // Must precede DoUpdate below. If the old position were still the origin, a listener enabled
    // at (100, 0, 0) with an inverse delta of 60 would report a speed of 6000.
    if (Transform* transform = QueryComponent<Transform>())
        m_LastPosition = transform->GetPosition(); // the first velocity is zero
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioListener(this);
    ApplyFilters();
    DoUpdate();
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    GameObject* gameObject = GetGameObjectPtr();
    // Without the effects group there is nothing to attach to, so no units are made either.
    if (manager == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr || gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Orrery::Component& component = gameObject->GetComponentAtIndex(i);
        FMOD::DSP* dsp = nullptr;
        // GetDSP makes the unit if needed. A disabled filter gets one too, but bypassed, so it
        // holds its place in the chain.
        if (component.Is<AudioFilter>())
            dsp = static_cast<AudioFilter&>(component).GetDSP();
        else if (component.Is<MonoBehaviour>())
            dsp = MonoBehaviourGetOrCreateDSP(static_cast<MonoBehaviour&>(component));
        if (dsp == nullptr)
            continue;
        // Preset to null because the result of getUserData is not checked. The cast relies on
        // script filters storing their AudioCustomFilter here, while built-in units are given no
        // user data by AudioFilter.
        void* userData = nullptr;
        dsp->getUserData(&userData);
        if (AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData))
        {
            if (filter->m_PlayingSource != nullptr)
            {
                WarningStringObject("GameObject has both an AudioSource and an AudioListener attached. The custom "
                                    "script DSP filter is played by the AudioSource, so it remains connected to it.",
                                    GetInstanceID());
                continue;
            }
            // Reached only when no source is playing the filter, so a filter is not claimed by
            // both.
            filter->m_Listener = this;
        }
        // Taken out before it is added, so a repeated call does not insert the unit twice.
        // Re-adding each one in turn also keeps the chain in component order after a new component
        // arrives.
        FMOD_REPORT("Modules/Audio/Public/AudioListener", dsp->remove());
        FMOD_REPORT("Modules/Audio/Public/AudioListener",
                    GetAudioManager()->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0));
    }
}

void AudioListener::Cleanup()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Orrery::Component& component = gameObject->GetComponentAtIndex(i);
        if (component.Is<AudioFilter>())
        {
            static_cast<AudioFilter&>(component).Cleanup();
            continue;
        }
        if (!component.Is<MonoBehaviour>())
            continue;
        // Uses the plain getter, not the GetOrCreate call of ApplyFilters, since teardown has no
        // need of a new unit.
        FMOD::DSP* dsp = MonoBehaviourGetDSP(static_cast<MonoBehaviour&>(component));
        void* userData = nullptr;
        if (dsp != nullptr && dsp->getUserData(&userData) == FMOD_OK && userData != nullptr)
            static_cast<AudioCustomFilter*>(userData)->Cleanup();
    }
}

namespace audio_listener_detail
{
// A component added beside the listener may be a script filter it should run.
void OnDidAddComponent(Object* receiver, int, MessageData&)
{
    // The cast holds because InitializeClass registers this callback for AudioListener only. All
    // components are gone through again, not just the added one.
    static_cast<AudioListener*>(receiver)->ApplyFilters();
}
} // namespace audio_listener_detail

void AudioListener::InitializeClass()
{
    MessageHandler::Get().RegisterMessageCallback(TypeOf<AudioListener>(), kDidAddComponent,
                                                  &audio_listener_detail::OnDidAddComponent, nullptr);
}

void AudioListener::RemoveFromManager()
{
    // The manager may already be gone at shutdown, hence the test. Filter units are not touched in
    // this method; Cleanup handles those.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(this);
}

void AudioListener::Update()
{
    // Mode 0 means undecided. Whichever of Update and FixedUpdate runs first settles it, and the
    // choice then stays, so a Rigidbody added afterwards does not change it here.
    if (m_UpdateMode == 0 && GetGameObjectPtr() != nullptr)
        m_UpdateMode = GetAutomaticUpdateMode(GetGameObject());
    if (m_UpdateMode == 2)
        DoUpdate();
}

void AudioListener::FixedUpdate()
{
    if (m_UpdateMode == 0 && GetGameObjectPtr() != nullptr)
        m_UpdateMode = GetAutomaticUpdateMode(GetGameObject());
    // Modes 1 and 2 exclude each other, so DoUpdate runs from one loop only. Running from both
    // would split the movement between two calls and distort the velocity.
    if (m_UpdateMode == 1)
        DoUpdate();
}

void AudioListener::DoUpdate()
{
    Transform* transform = QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    Vector3f position = transform->GetPosition();
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the factor is 0, and so is the velocity.
    float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    // Moving 0.5 units in a step with an inverse delta of 60 gives a speed of 30.
    m_Velocity = (position - m_LastPosition) * inverseDelta;
    Vector3f forward = UnitOrZero(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    Vector3f up = UnitOrZero(transform->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f)));
    AudioManager* manager = GetAudioManagerPtr();
    if (manager != nullptr && manager->GetFMODSystem() != nullptr)
    {
        FMOD_VECTOR pos = ToKit(position), vel = ToKit(m_Velocity), fwd = ToKit(forward), upward = ToKit(up);
        manager->GetFMODSystem()->set3DListenerAttributes(0, &pos, &vel, &fwd, &upward);
    }
    // Stored even when there is no kit system, so the next velocity covers one step and not the
    // whole time without sound.
    m_LastPosition = position;
    // A low-pass filter beside the listener has no distance: its level curve's first key sets the cutoff.
    AudioLowPassFilter* lowpass = GetGameObjectPtr() != nullptr ? FindLowPassFilter(GetGameObject()) : nullptr;
    // HasDSP is asked first so that an update never creates a unit, and the key count guards
    // GetKey(0) against an empty curve. A first key of 0.25 gives 5507.5 Hz.
    if (lowpass != nullptr && lowpass->HasDSP() && lowpass->GetCustomLowpassLevelCurve().GetKeyCount() > 0)
        lowpass->SetCutoffFrequencyInternal(
            LowpassCutoffForLevel(lowpass->GetCustomLowpassLevelCurve().GetKey(0).value));
}

IMPLEMENT_REGISTER_CLASS(AudioBehaviour)
IMPLEMENT_REGISTER_CLASS(AudioListener)
IMPLEMENT_OBJECT_SERIALIZE(AudioListener)
