#pragma once
// The component that hears the scene: each update it hands the kit the 3D
// position, velocity and orientation of its game object and keeps the
// world-to-local matrix that sources use. The audio manager keeps the
// listeners in a list; the most recently added one is the scene's listener.
// AudioBehaviour is the abstract base of the audio components.
//
//   AudioListener* listener = ...;    // on the camera's game object
//   listener->SetEnabled(true);       // AddToManager: first velocity is zero
//   manager->Update();                // Update -> DoUpdate in frame mode
//
// Main thread only.
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class AudioBehaviour : public Behaviour
{
    DECLARE_RUNTIME_CLASS(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~AudioBehaviour() override;
    bool DoGUI(int, int, int) override { return false; }
    // The type list registers the class as concrete: an AudioBehaviour of its
    // own joins nothing.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

class AudioListener : public AudioBehaviour
{
    DECLARE_RUNTIME_CLASS(AudioListener, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioListener(MemLabelId label, ObjectCreationMode mode);
    ~AudioListener() override;

    void AddToManager() override;
    void RemoveFromManager() override;
    void Update() override;
    void FixedUpdate() override;
    void DoUpdate();
    // Connects the script filters of the game object's behaviours into the
    // manager's "FX_IgnoreVol" group, so that they process everything heard.
    void ApplyFilters();
    // Releases the kit units of the game object's script filters (the sound system closes).
    void Cleanup();
    static void InitializeClass();
    static void CleanupClass() {}

    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }

    AudioExtensionProperties m_ExtensionProperties;

private:
    Vector3f m_LastPosition;
    Vector3f m_Velocity;
    Matrix4x4f m_WorldToLocal;
    int m_UpdateMode = 0;
};

// 1 when the game object or an ancestor has a Rigidbody (moves with physics,
// updated in the fixed step), else 2 (updated once per frame).
int GetAutomaticUpdateMode(GameObject& gameObject);
