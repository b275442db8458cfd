#pragma once
// A stand-in for the engine behind the kit's scripts, on the data scripts'
// fixture: a game clock stepped one frame at a time, behaviours on numbered
// objects with their enabled flags (OnEnable runs when one becomes enabled),
// transforms with world positions, and coroutines started at once and resumed
// once a frame (a null yield: the next frame; WaitForSeconds: once game time
// has reached its end).
//
//   class MyTest : public KitFixture {};
//   TEST_F(MyTest, X) { auto* m = Add<StateMachine>(1); Frame(0.1f); Position(TransformOf(1)); }
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "Scripts/Game/Data/Tests/GameDataTestSupport.h"

#include <string>
#include <vector>

class KitFixture : public GameDataFixture
{
protected:
    void SetUp() override;

    // A behaviour of the class on the object, its constructor run; enabling it
    // runs OnEnable as the engine would.
    template <class T> T* Add(int objectId, bool enabled = false)
    {
        return static_cast<T*>(AddBehaviour(corvid::ClassOf<T>::Get(), objectId, enabled));
    }
    OrreryEngine::MonoBehaviour* AddBehaviour(const corvid::Class* klass, int objectId, bool enabled);
    static OrreryEngine::Transform* TransformOf(int objectId);
    static OrreryEngine::Vector3 Position(OrreryEngine::Transform* transform);
    static void SetPosition(OrreryEngine::Transform* transform, OrreryEngine::Vector3 position);
    static bool Enabled(corvid::Object* behaviour);

    // Advances the clocks by the frame's time, then resumes the coroutines due.
    static void Frame(float deltaTime);
    static float& GameTime();
    static float& LevelTime();
    static bool& Playing();
    static size_t RunningCoroutines();
    // "<class>.OnEnable" or "coroutine": the messages of exceptions the engine would log.
    static std::vector<std::string>& Raised();
    // The times at which each behaviour was enabled.
    static std::vector<std::pair<corvid::Object*, float>>& Enables();
};
