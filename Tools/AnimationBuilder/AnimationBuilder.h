#pragma once
// Animation content from text: clips, animator controllers and avatars, made
// into the engine's own assets (curves and muscle clip, controller constant,
// avatar constant), which the engine's transfer functions then write.
//
//   animation_builder::ClipSource source;
//   std::string error;
//   if (!animation_builder::ParseClipSource(text, source, error)) ...   // "line 4: ..."
//   animation_builder::BuildAnimationClip(source, *clip, error);        // a fresh AnimationClip
//   animation_builder::BuildAnimatorController(controllerSource, clips, *controller, error);
//   animation_builder::BuildAvatar(avatarSource, *avatar, error);
//
// Text forms: one statement a line, words separated by blanks, "#" starts a
// comment, a word holding blanks is written in double quotes, "." is the empty
// path (the animated root).
//
// Clip source:
//   clip <name>
//   sampleRate <frames per second>            60 by default
//   loop <0|1>                                the clip loops (loop time)
//   cycleOffset <normalised offset>
//   curve <path> <attribute> [<class>]       the keys below belong to it
//   key <time> <value> [<in slope> <out slope>]   slopes 0 by default
//   event <time> <function> [<float> [<int> [<text>]]]
// Attributes of a Transform: "m_LocalPosition.x|y|z", "m_LocalRotation.x|y|z|w",
// "m_LocalScale.x|y|z", "localEulerAnglesRaw.x|y|z" (the class may be left out);
// the keyed components of one such property share their key times, a component
// of one key holds its value; a missing position or Euler component is 0, a
// missing scale component 1; a rotation needs all four.
// Muscle-clip slots ("MotionT.x", "RootQ.w", "Spine Front-Back", ...) belong to
// class Animator on path ".". Any other attribute names a property of <class>.
// Curves of one key go to the constant part of the muscle clip, the others are
// streamed as cubic segments (the curve's own polynomial between its keys).
//
// Controller source:
//   controller <name>
//   parameter <name> float|int|bool|trigger [<default>]
//   layer <name> [weight <w>] [additive] [synced <layer>] [timing] [noik]
//   state <name> clip <clip> | blend <parameter> <clip> <threshold> ... [speed <s>]
//         [speedParameter <parameter>] [cycleOffset <c>] [loop] [mirror] [tag <text>]
//   motion <state> clip <clip> | blend ...   a synced layer's motion for a state of the layer it follows
//   default <state>                          the layer's first state otherwise
//   transition <from>|any <to> [duration <d>] [offset <o>] [exit <t>] [fixed] [self]
//         [interrupt none|source|destination|sourceThenDestination|destinationThenSource]
//         [unordered] [if <p>] [ifnot <p>] [greater <p> <v>] [less <p> <v>] [equals <p> <v>] [notequal <p> <v>]
// States and transitions belong to the layer above them; a synced layer has no
// states of its own. Clips are named as the clip list given to the builder names them.
//
// Avatar source:
//   avatar <name>
//   node <path> [t <x> <y> <z>] [q <x> <y> <z> <w>] [s <x> <y> <z>]   parents before children; "." the root
//   root <path>                                     the root-motion bone of a generic rig
//   human <bone> <path> [kind 0|1|2] [min <x> <y> <z>] [max <x> <y> <z>] [pre <q>] [post <q>] [sign <x> <y> <z>]
//         [length <l>] [mass <m>]                   a humanoid map (bone names of HumanTrait)
//   hand left|right                                 the human has that hand
//   twist arm|forearm|upperleg|leg <v>   stretch arm|leg <v>   scale <v>   feetSpacing <v>
// A node's id is the CRC-32 of its path below the root; its transform is the
// default pose.
//
// Main thread (makes engine objects); the sources are plain values.
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class AnimationClip;
class AnimatorController;
class Avatar;
class Object;
class SerializedFileWriter;
template <class T> class PPtr;

namespace animation_builder
{
struct CurveSource
{
    std::string path;
    std::string attribute;
    std::string className; // empty: Transform for transform attributes
    AnimationCurve curve;
    int line = 0;
};

struct EventSource
{
    float time = 0.0f;
    std::string function;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    std::string stringParameter;
};

struct ClipSource
{
    std::string name;
    float sampleRate = 60.0f;
    bool loop = false;
    float cycleOffset = 0.0f;
    std::vector<CurveSource> curves;
    std::vector<EventSource> events;
};

struct MotionSource
{
    std::string clip;           // a single clip, or
    std::string blendParameter; // a one-dimensional blend of clips by thresholds
    std::vector<std::string> children;
    std::vector<float> thresholds;
};

struct ConditionSource
{
    uint32_t mode = 1; // the constant's condition modes
    std::string parameter;
    float threshold = 0.0f;
};

struct TransitionSource
{
    std::string from; // "any" for a transition from any state
    std::string to;
    float duration = 0.25f;
    float offset = 0.0f;
    bool hasExitTime = false;
    float exitTime = 0.9f;
    bool fixedDuration = false;
    bool canTransitionToSelf = false;
    int32_t interruption = 0;
    bool orderedInterruption = true;
    std::vector<ConditionSource> conditions;
    int line = 0;
};

struct StateSource
{
    std::string name;
    MotionSource motion;
    float speed = 1.0f;
    std::string speedParameter;
    float cycleOffset = 0.0f;
    bool loop = false;
    bool mirror = false;
    std::string tag;
    int line = 0;
};

struct LayerSource
{
    std::string name;
    float weight = 1.0f;
    bool additive = false;
    std::string syncedTo; // empty: the layer has its own state machine
    bool syncedTiming = false;
    bool ikPass = true;
    std::string defaultState;
    std::vector<StateSource> states;
    std::vector<std::pair<std::string, MotionSource>> syncedMotions; // state name, motion
    std::vector<TransitionSource> transitions;
};

struct ParameterSource
{
    std::string name;
    int32_t type = 1; // marionet value types: 1 float, 3 int, 4 bool, 9 trigger
    float value = 0.0f;
};

struct ControllerSource
{
    std::string name;
    std::vector<ParameterSource> parameters;
    std::vector<LayerSource> layers;
};

struct NodeSource
{
    std::string path;
    Vector3f t{0.0f, 0.0f, 0.0f};
    Quaternionf q{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f s{1.0f, 1.0f, 1.0f};
};

struct HumanBoneSource
{
    int32_t bone = -1; // human bone index
    std::string path;
    int32_t kind = 0;
    Vector3f min{-1.0f, -1.0f, -1.0f};
    Vector3f max{1.0f, 1.0f, 1.0f};
    Quaternionf pre{0.0f, 0.0f, 0.0f, 1.0f};
    Quaternionf post{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f sign{1.0f, 1.0f, 1.0f};
    float length = 0.1f;
    float mass = -1.0f; // the default mass of the bone
};

struct AvatarSource
{
    std::string name;
    std::vector<NodeSource> nodes;
    std::string rootMotionBone;
    std::vector<HumanBoneSource> human;
    bool leftHand = false;
    bool rightHand = false;
    float armTwist = 0.5f, foreArmTwist = 0.5f, upperLegTwist = 0.5f, legTwist = 0.5f;
    float armStretch = 0.05f, legStretch = 0.05f;
    float scale = 1.0f;
    float feetSpacing = 0.0f;
};

// False with "line N: <what>" in error for a statement the form does not know.
bool ParseClipSource(const std::string& text, ClipSource& out, std::string& error);
bool ParseControllerSource(const std::string& text, ControllerSource& out, std::string& error);
bool ParseAvatarSource(const std::string& text, AvatarSource& out, std::string& error);

// Fills a fresh clip: its name, settings, curves, events, bindings and muscle
// clip (with "m_MuscleClipSize" from the blob sizer). False (error set) when the
// curves cannot be made into one.
bool BuildAnimationClip(const ClipSource& source, AnimationClip& clip, std::string& error);
// Fills a fresh controller: its constant, "m_TOS" (every name by its id) and the
// clip list: the clips its states name (by object name, out of `clips`), in the
// order they are first named.
bool BuildAnimatorController(const ControllerSource& source, const std::vector<AnimationClip*>& clips,
                             AnimatorController& controller, std::string& error);
// Fills a fresh avatar: its constant (checked as a loaded one is), "m_AvatarSize"
// and the path table "m_TOS".
bool BuildAvatar(const AvatarSource& source, Avatar& avatar, std::string& error);

// The id of a name or a path: its CRC-32.
uint32_t NameID(const std::string& name);

// Sources made into the assets of one file: clips first, then controllers over
// the set's clips, then avatars. The objects live until the set is destroyed.
//
//   AnimationAssetSet set;
//   set.Add("RodSwing.clip", text, error);          // the kind by the extension
//   set.Build(error);
//   set.AddTo(writer, 100);                         // local ids 100, 101, ...
class AnimationAssetSet
{
public:
    AnimationAssetSet() = default;
    ~AnimationAssetSet();
    AnimationAssetSet(const AnimationAssetSet&) = delete;
    AnimationAssetSet& operator=(const AnimationAssetSet&) = delete;

    // ".clip", ".controller" or ".avatar"; false (error set) for another name or a fault in the text.
    bool Add(const std::string& fileName, const std::string& text, std::string& error);
    bool Build(std::string& error);
    bool AddTo(SerializedFileWriter& writer, int64_t firstLocalID) const;
    const std::vector<Object*>& GetObjects() const { return m_Objects; }

private:
    std::vector<ClipSource> m_Clips;
    std::vector<ControllerSource> m_Controllers;
    std::vector<AvatarSource> m_Avatars;
    std::vector<Object*> m_Objects;
};
} // namespace animation_builder
