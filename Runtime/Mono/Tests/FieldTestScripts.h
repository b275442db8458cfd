#pragma once
// Scripts with serialized fields of every kind, for the script-field tests, the
// content tools' end-to-end scene and the benchmarks, in the assembly
// "FieldScripts.dll" (namespace "FieldScripts"):
//
//   RegisterFieldTestScriptAssembly();      // before the runtime starts
//   FieldScripts::Kinds* kinds = ...;       // the managed instance of a "Kinds" behaviour
//
// Main thread.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Events/Events.h"
#include "Scripts/Engine/Math/Curves.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/IntegerValueTypes.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "Scripts/Engine/Services/Services.h"
#include "corvid/Toolkit/Collections.h"

#include <cstdint>

namespace FieldScripts
{
enum class Mood : int32_t
{
    Calm = 0,
    Eager = 7
};
enum class Tiny : uint8_t
{
    Zero = 0,
    Max = 255
};
enum class Huge : int64_t
{
    Big = 1
};

// A serializable class nested in scripts.
class Inner : public corvid::Object
{
public:
    int32_t count = 3;
    float weight = 0.5f;
    corvid::String* label = nullptr;
};

// A serializable struct.
struct Pair
{
    int32_t a = 0;
    float b = 0.0f;
};

class Kinds : public OrreryEngine::MonoBehaviour
{
public:
    int8_t i8 = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float f32 = 0.0f;
    double f64 = 0.0;
    bool flag = false;
    char16_t letter = 0;
    corvid::String* text = nullptr;
    Mood mood = Mood::Calm;
    Tiny tiny = Tiny::Zero;
    Huge huge = Huge::Big;
    corvid::ArrayOf<int32_t>* numbers = nullptr;
    corvid::List<float>* weights = nullptr;
    corvid::ArrayOf<corvid::String*>* names = nullptr;
    Inner* inner = nullptr;
    Pair pair;
    corvid::ArrayOf<Inner*>* inners = nullptr;
    corvid::List<Pair>* pairs = nullptr;
    OrreryEngine::GameObject* target = nullptr;
    corvid::ArrayOf<OrreryEngine::Object*>* targets = nullptr;
    OrreryEngine::Vector2 v2;
    OrreryEngine::Vector3 v3;
    OrreryEngine::Vector4 v4;
    OrreryEngine::Quaternion rotation;
    OrreryEngine::Color color;
    OrreryEngine::Color32 tint;
    OrreryEngine::Rect area;
    OrreryEngine::Bounds box;
    OrreryEngine::Matrix4x4 matrix;
    OrreryEngine::LayerMask mask;
    OrreryEngine::Events::OrreryEvent* onHit = nullptr;
    OrreryEngine::Vector2Int cell2;
    OrreryEngine::Vector3Int cell3;
    OrreryEngine::BoundsInt cells;
    OrreryEngine::RectInt grid;
    OrreryEngine::PropertyName tag;
    corvid::ArrayOf<OrreryEngine::Vector3Int>* steps = nullptr;
    OrreryEngine::RectOffset* padding = nullptr;
    corvid::ArrayOf<OrreryEngine::RectOffset*>* paddings = nullptr;
    OrreryEngine::AnimationCurve* curve = nullptr;
    OrreryEngine::Gradient* gradient = nullptr;
    // Not serialized: private without SerializeField, static, marked not-serialized.
    int32_t hidden = 11;
    int32_t kept = 0; // private with SerializeField
    int32_t skipped = 5;
    static int32_t s_Shared;

    int32_t hits = 0;
    void Hit() { ++hits; }
    float lastAmount = 0.0f;
    void HitBy(float amount) { lastAmount = amount; }
};

// Records its serialization callbacks.
class Callbacks : public OrreryEngine::MonoBehaviour
{
public:
    int32_t value = 0;
    int32_t before = 0;
    int32_t after = 0;
    void OnBeforeSerialize() { ++before; }
    void OnAfterDeserialize() { ++after; }
};

// An older layout of "Kinds" and a newer one, for tolerant reading: "Evolved"
// renamed "i32" to "renamed" (former name kept), widened "i16" to a 64-bit
// integer, removed "text" and gained "added".
class Evolved : public OrreryEngine::MonoBehaviour
{
public:
    int32_t renamed = 0;
    int64_t i16 = 0;
    float f32 = 0.0f;
    int32_t added = 42;
};

// A record of plain fields, for the reading benchmark.
class Record : public OrreryEngine::MonoBehaviour
{
public:
    int32_t id = 0;
    float speed = 0.0f;
    OrreryEngine::Vector3 position;
    bool active = false;
    int32_t score = 0;
    corvid::String* title = nullptr;
    corvid::ArrayOf<float>* samples = nullptr;
};

// Changes an event's listeners from inside an invocation.
class Changer : public OrreryEngine::MonoBehaviour
{
public:
    OrreryEngine::Events::OrreryEvent* changed = nullptr;
    Kinds* victim = nullptr;
    int32_t calls = 0;
    void RemoveVictim();
    void AddVictim();
    void TakeInt(int32_t value) { calls += value; }
    void TakeObject(corvid::Object* value) { calls += value ? 1 : 100; }
    void TakeTwo(corvid::Object* a, corvid::Object* b) { calls += (a ? 10 : 0) + (b ? 1000 : 0); }
    void TakeColor(OrreryEngine::Color value) { calls += int32_t(value.g * 10.0f); }
};

// Curves held by their managed wrappers.
class Curved : public OrreryEngine::MonoBehaviour
{
public:
    OrreryEngine::AnimationCurve* curve = nullptr;
    corvid::ArrayOf<OrreryEngine::AnimationCurve*>* curves = nullptr;
};

// The GUI module's managed style as a test publishes it: its first field
// points to its native style, made by its constructor.
class TestStyle : public corvid::Object
{
public:
    corvid::IntPtr m_Ptr;
    int32_t afterReads = 0;
    void Construct();
    void InternalOnAfterDeserialize() { ++afterReads; }
    static void Finalize(corvid::Object* object);
};

// Styles, serialized only while the GUI module's interface is published.
class Styled : public OrreryEngine::MonoBehaviour
{
public:
    int32_t before = 0;
    TestStyle* style = nullptr;
    corvid::ArrayOf<TestStyle*>* styles = nullptr;
    int32_t after = 0;
};

// A composition cycle through a serializable class: A holds a B, B holds an A.
class CycleB;
class CycleA : public corvid::Object
{
public:
    CycleB* next = nullptr;
};
class CycleB : public corvid::Object
{
public:
    CycleA* next = nullptr;
};
class Cyclic : public OrreryEngine::MonoBehaviour
{
public:
    CycleA* start = nullptr;
};
} // namespace FieldScripts

// False when the runtime refused the assembly.
bool RegisterFieldTestScriptAssembly();
