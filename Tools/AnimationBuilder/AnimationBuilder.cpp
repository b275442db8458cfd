/*
 * Turns line-based text into animation clips, animator controllers and avatars. The Parse
 * functions read the text into plain source records and check its grammar; the Build functions
 * turn the records into runtime constants, allocated from the target asset's own allocator, and
 * resolve the names in them. AnimationAssetSet ties the two together: Add parses one source chosen
 * by file extension, Build makes the objects, clips before controllers because a controller finds
 * its clips by name, and AddTo writes them out. Names reach the constants as hashes from NameID.
 * Failures return false and leave a message.
 */
#include "Tools/AnimationBuilder/AnimationBuilder.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Serialize/BlobSize.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/marionet/animation/AvatarConstant.h"
#include "Runtime/marionet/animation/AvatarTransfer.h"
#include "Runtime/marionet/animation/ClipMuscle.h"
#include "Runtime/marionet/animation/ClipMuscleTransfer.h"
#include "Runtime/marionet/animation/ControllerTransfer.h"
#include "Runtime/marionet/animation/MuscleClipTables.h"
#include "Runtime/marionet/human/HumanNames.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>

namespace animation_builder
{
using namespace marionet;

// CRC of the name's bytes, without a terminator. The same text has to give the same number
// wherever a path, parameter, state or attribute is named, so the hashing of names is kept in this
// one function.
uint32_t NameID(const std::string& name)
{
    return CRCDone(CRCFeed(CRCBegin(), name.data(), name.size()));
}

namespace
{
// ---- the text forms -------------------------------------------------------

struct Line
{
    // Counted from 1 over the raw lines, blank and comment ones included, so that messages match
    // what an editor shows.
    int number = 0;
    std::vector<std::string> words;
};

// Splits each line into words at spaces, tabs and carriage returns. A word in double quotes may
// contain blanks, and its quotes are dropped: state "Run Fast" clip Run # note gives the four
// words state, Run Fast, clip and Run. Lines without words are left out, so callers may read
// words[0] of any line they get.
std::vector<Line> SplitLines(const std::string& text)
{
    std::vector<Line> lines;
    std::istringstream stream(text);
    std::string raw;
    int number = 0;
    while (std::getline(stream, raw))
    {
        ++number;
        Line line;
        line.number = number;
        size_t i = 0;
        while (i < raw.size())
        {
            const char c = raw[i];
            // A # ends the line only where a word would begin; inside a word, as in a#b, or inside
            // quotes it is an ordinary character.
            if (c == '#')
                break;
            if (c == ' ' || c == '\t' || c == '\r')
            {
                ++i;
                continue;
            }
            std::string word;
            if (c == '"')
            {
                // Without a closing quote the word runs to the end of the line. There is no escape
                // for a quote inside the word. An empty pair of quotes still yields a word, an
                // empty one.
                const size_t end = raw.find('"', i + 1);
                word = raw.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
                i = end == std::string::npos ? raw.size() : end + 1;
            }
            else
            {
                while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t' && raw[i] != '\r')
                    word += raw[i++];
            }
            line.words.push_back(word);
        }
        if (!line.words.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

bool Fail(std::string& error, int line, const std::string& what)
{
    error = "line " + std::to_string(line) + ": " + what;
    return false;
}

// strtof must use up the whole word, so '1.5x' fails; infinities, NaN and numbers too large for a
// float fail through isfinite. The value may have been written even when false is returned.
bool ParseFloat(const std::string& word, float& value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    value = std::strtof(word.c_str(), &end);
    return end == word.c_str() + word.size() && std::isfinite(value);
}

// Whole numbers in base 10. '12.0' and '7x' are refused because strtol stops before the end of the
// word. The value is changed only on success.
bool ParseInt(const std::string& word, int32_t& value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    const long parsed = std::strtol(word.c_str(), &end, 10);
    if (end != word.c_str() + word.size() || parsed < std::numeric_limits<int32_t>::min() ||
        parsed > std::numeric_limits<int32_t>::max())
        return false;
    value = int32_t(parsed);
    return true;
}

// The words of a line read one after another; a missing or malformed word fails the line.
class Words
{
public:
    // Keeps references to the line and to the error string, so both must outlive the reader.
    Words(const Line& line, std::string& error) : m_Line(line), m_Error(error) {}
    bool Done() const { return m_Next >= m_Line.words.size(); }
    // The second argument names the expected thing for the message. When the line has run out,
    // neither the position nor the output changes.
    bool Word(std::string& out, const char* what)
    {
        if (Done())
            return Fail(m_Error, m_Line.number, std::string("missing ") + what);
        out = m_Line.words[m_Next++];
        return true;
    }
    // Two faults, two messages: a missing word is reported by Word, a malformed one here with its
    // text quoted. The bad word has been consumed by then, which does not matter as the callers
    // give up on the line.
    bool Float(float& out, const char* what)
    {
        std::string word;
        if (!Word(word, what))
            return false;
        if (!ParseFloat(word, out))
            return Fail(m_Error, m_Line.number, std::string(what) + " is not a number: '" + word + "'");
        return true;
    }
    bool Int(int32_t& out, const char* what)
    {
        std::string word;
        if (!Word(word, what))
            return false;
        if (!ParseInt(word, out))
            return Fail(m_Error, m_Line.number, std::string(what) + " is not an integer: '" + word + "'");
        return true;
    }
    // The chain stops at the first bad component, so the message is about that one; the components
    // before it have already been written.
    bool Vector(Vector3f& out, const char* what)
    {
        return Float(out.x, what) && Float(out.y, what) && Float(out.z, what);
    }
    bool Quaternion(Quaternionf& out, const char* what)
    {
        // The text gives the components in the order x, y, z, w.
        return Float(out.x, what) && Float(out.y, what) && Float(out.z, what) && Float(out.w, what);
    }
    // Looks at the next word without taking it, for lists that end where an option keyword begins.
    bool Peek(const char* word) const { return !Done() && m_Line.words[m_Next] == word; }
    // Reads the next word without a bounds test, so call it only while Done() is false.
    bool Unknown() { return Fail(m_Error, m_Line.number, "unknown word '" + m_Line.words[m_Next] + "'"); }
    // Joins the remaining words with single spaces, so wider gaps outside quotes shrink to one,
    // and leaves the line Done.
    std::string Rest()
    {
        std::string rest;
        while (!Done())
            rest += (rest.empty() ? "" : " ") + m_Line.words[m_Next++];
        return rest;
    }

private:
    const Line& m_Line;
    std::string& m_Error;
    size_t m_Next = 0;
};

// A lone dot in the text stands for the root, whose path is the empty string in the source
// records. Other paths go through as written.
std::string PathOf(const std::string& word)
{
    return word == "." ? std::string() : word;
}

bool ExpectName(const std::vector<Line>& lines, const char* keyword, std::string& name, std::string& error)
{
    if (lines.empty() || lines[0].words[0] != keyword || lines[0].words.size() != 2)
        return Fail(error, lines.empty() ? 1 : lines[0].number,
                    std::string("the source starts with '") + keyword + " <name>'");
    name = lines[0].words[1];
    return true;
}
} // namespace

// Reads the statements after the 'clip <name>' header. A key goes to the curve opened last, so the
// order of those lines matters, while sampleRate, loop and cycleOffset may stand anywhere and the
// last one counts. The output is reset first; after a failure it holds what was read up to the
// faulty line.
bool ParseClipSource(const std::string& text, ClipSource& out, std::string& error)
{
    out = ClipSource();
    const std::vector<Line> lines = SplitLines(text);
    if (!ExpectName(lines, "clip", out.name, error))
        return false;
    for (size_t l = 1; l < lines.size(); ++l)
    {
        Words words(lines[l], error);
        std::string keyword;
        // Cannot fail, because SplitLines keeps no line without words.
        words.Word(keyword, "statement");
        const int number = lines[l].number;
        if (keyword == "sampleRate")
        {
            if (!words.Float(out.sampleRate, "sample rate"))
                return false;
            // BuildAnimationClip divides by the rate to give a length to a clip whose curves span
            // no time.
            if (out.sampleRate <= 0.0f)
                return Fail(error, number, "the sample rate must be above 0");
        }
        else if (keyword == "loop")
        {
            int32_t loop = 0;
            if (!words.Int(loop, "loop flag"))
                return false;
            out.loop = loop != 0;
        }
        else if (keyword == "cycleOffset")
        {
            if (!words.Float(out.cycleOffset, "cycle offset"))
                return false;
        }
        else if (keyword == "curve")
        {
            CurveSource curve;
            curve.line = number;
            std::string path;
            if (!words.Word(path, "path") || !words.Word(curve.attribute, "attribute"))
                return false;
            curve.path = PathOf(path);
            // The class may be left out for the Transform properties; GroupCurves demands it for
            // other attributes.
            if (!words.Done())
                words.Word(curve.className, "class");
            out.curves.push_back(std::move(curve));
        }
        else if (keyword == "key")
        {
            if (out.curves.empty())
                return Fail(error, number, "a key before any curve");
            // Slopes come as a pair or not at all: 'key 0 1' keeps the slopes the key was
            // constructed with, while 'key 0 1 2' fails for want of an out slope.
            KeyframeTpl<float> key(0.0f, 0.0f);
            if (!words.Float(key.time, "time") || !words.Float(key.value, "value"))
                return false;
            if (!words.Done() && (!words.Float(key.inSlope, "in slope") || !words.Float(key.outSlope, "out slope")))
                return false;
            // A negative index from AddKey means that the key was not taken, which is reported
            // here as a time the curve already has.
            if (out.curves.back().curve.AddKey(key) < 0)
                return Fail(error, number, "a second key at the same time");
        }
        else if (keyword == "event")
        {
            // The optional parts are read by position: float, int, then text. 'event 0.5 Step 0 0
            // left foot' gives the string 'left foot'. A text straight after the function name
            // would be read as the float, so both numbers have to be written before it.
            EventSource event;
            if (!words.Float(event.time, "time") || !words.Word(event.function, "function"))
                return false;
            if (!words.Done() && !words.Float(event.floatParameter, "float parameter"))
                return false;
            if (!words.Done() && !words.Int(event.intParameter, "int parameter"))
                return false;
            event.stringParameter = words.Rest();
            out.events.push_back(event);
        }
        else
            return Fail(error, number, "unknown statement '" + keyword + "'");
        // Each branch stops after the words it knows. A word left over is an error and is not
        // skipped, so a misplaced value gets noticed.
        if (!words.Done())
            return words.Unknown();
    }
    return true;
}

namespace
{
bool ParseMotion(Words& words, MotionSource& motion)
{
    std::string kind;
    if (!words.Word(kind, "clip or blend"))
        return false;
    if (kind == "clip")
        return words.Word(motion.clip, "clip name");
    if (kind != "blend")
        return false;
    if (!words.Word(motion.blendParameter, "blend parameter"))
        return false;
    // A blend's list has no end mark, so a state option ends it: in 'blend Speed Walk 0 Run 1
    // loop' the pairs are Walk 0 and Run 1, and loop is left for the caller. A new state option
    // must be added here too, or it would be read as a clip name. By the same rule no clip in a
    // blend can bear one of these names.
    while (!words.Done() && !words.Peek("speed") && !words.Peek("speedParameter") && !words.Peek("cycleOffset") &&
           !words.Peek("loop") && !words.Peek("mirror") && !words.Peek("tag"))
    {
        std::string child;
        float threshold = 0.0f;
        if (!words.Word(child, "clip name") || !words.Float(threshold, "threshold"))
            return false;
        motion.children.push_back(child);
        motion.thresholds.push_back(threshold);
    }
    // A blend without children is refused, as it would look like a single clip without a name.
    return !motion.children.empty();
}

// Answers two questions: known tells whether the keyword is a condition at all, the result whether
// its words were good. For a keyword that is no condition it gives known as false and returns true
// with nothing read, so the caller goes on to its own options.
bool ParseCondition(const std::string& keyword, Words& words, TransitionSource& transition, bool& known)
{
    static const std::pair<const char*, uint32_t> kModes[] = {
        {"if", statemachine::kConditionModeIf},           {"ifnot", statemachine::kConditionModeIfNot},
        {"greater", statemachine::kConditionModeGreater}, {"less", statemachine::kConditionModeLess},
        {"equals", statemachine::kConditionModeEquals},   {"notequal", statemachine::kConditionModeNotEqual}};
    for (const auto& mode : kModes)
        if (keyword == mode.first)
        {
            known = true;
            ConditionSource condition;
            condition.mode = mode.second;
            if (!words.Word(condition.parameter, "parameter"))
                return false;
            // Rests on the order of the mode constants: if and ifnot must lie below Greater and
            // take just a parameter, while the comparisons from Greater up need a threshold as
            // well.
            if (mode.second >= statemachine::kConditionModeGreater && !words.Float(condition.threshold, "threshold"))
                return false;
            transition.conditions.push_back(condition);
            return true;
        }
    known = false;
    return true;
}
} // namespace

// Parameter and layer lines are handled at the top of the loop and end in continue; what follows
// belongs to the layer opened last. Names of states, clips and parameters are not resolved here,
// so a transition may name a state that comes later. ControllerMaker looks them up.
bool ParseControllerSource(const std::string& text, ControllerSource& out, std::string& error)
{
    out = ControllerSource();
    const std::vector<Line> lines = SplitLines(text);
    if (!ExpectName(lines, "controller", out.name, error))
        return false;
    for (size_t l = 1; l < lines.size(); ++l)
    {
        Words words(lines[l], error);
        std::string keyword;
        words.Word(keyword, "statement");
        const int number = lines[l].number;
        if (keyword == "parameter")
        {
            ParameterSource parameter;
            std::string type;
            if (!words.Word(parameter.name, "name") || !words.Word(type, "type"))
                return false;
            if (type == "float")
                parameter.type = kFloatType;
            else if (type == "int")
                parameter.type = kInt32Type;
            else if (type == "bool")
                parameter.type = kBoolType;
            else if (type == "trigger")
                parameter.type = kTriggerType;
            else
                return Fail(error, number, "unknown parameter type '" + type + "'");
            // The default is read as a float whatever the type. ControllerMaker::Make later cuts
            // it to its whole part for an int and takes anything but 0 as true for a bool or a
            // trigger.
            if (!words.Done() && !words.Float(parameter.value, "default"))
                return false;
            out.parameters.push_back(parameter);
            continue;
        }
        if (keyword == "layer")
        {
            LayerSource layer;
            if (!words.Word(layer.name, "name"))
                return false;
            // Options may come in any order, some with a value and some alone, as in 'layer Upper
            // synced Base weight 0.5 additive'.
            while (!words.Done())
            {
                std::string option;
                words.Word(option, "option");
                if (option == "weight")
                {
                    if (!words.Float(layer.weight, "weight"))
                        return false;
                }
                else if (option == "additive")
                    layer.additive = true;
                else if (option == "synced")
                {
                    if (!words.Word(layer.syncedTo, "layer"))
                        return false;
                }
                else if (option == "timing")
                    layer.syncedTiming = true;
                else if (option == "noik")
                    layer.ikPass = false;
                else
                    return Fail(error, number, "unknown layer option '" + option + "'");
            }
            out.layers.push_back(layer);
            continue;
        }
        if (out.layers.empty())
            return Fail(error, number, "'" + keyword + "' before any layer");
        // The reference points into out.layers, so it is taken anew for each line: the next layer
        // line may make the vector move its contents.
        LayerSource& layer = out.layers.back();
        if (keyword == "state")
        {
            // syncedTo is set on the layer line itself, so the kind of a layer is settled before
            // its states or motions arrive.
            if (!layer.syncedTo.empty())
                return Fail(error, number, "a synced layer has no states of its own; give it motions");
            StateSource state;
            state.line = number;
            if (!words.Word(state.name, "name"))
                return false;
            if (!ParseMotion(words, state.motion))
                return Fail(error, number, "a state needs 'clip <clip>' or 'blend <parameter> <clip> <threshold> ...'");
            // ParseMotion has stopped at the first word it does not own, so the state options come
            // after the motion, in any order.
            while (!words.Done())
            {
                std::string option;
                words.Word(option, "option");
                if (option == "speed")
                {
                    if (!words.Float(state.speed, "speed"))
                        return false;
                }
                else if (option == "speedParameter")
                {
                    if (!words.Word(state.speedParameter, "parameter"))
                        return false;
                }
                else if (option == "cycleOffset")
                {
                    if (!words.Float(state.cycleOffset, "cycle offset"))
                        return false;
                }
                else if (option == "loop")
                    state.loop = true;
                else if (option == "mirror")
                    state.mirror = true;
                else if (option == "tag")
                {
                    if (!words.Word(state.tag, "tag"))
                        return false;
                }
                else
                    return Fail(error, number, "unknown state option '" + option + "'");
            }
            layer.states.push_back(state);
        }
        else if (keyword == "motion")
        {
            // The counterpart of the test for states: a layer has either states of its own or
            // motions over another layer's states. MakeMachine can therefore count on the owner of
            // a machine having no synced motions.
            if (layer.syncedTo.empty())
                return Fail(error, number, "only a synced layer gives motions");
            std::pair<std::string, MotionSource> motion;
            if (!words.Word(motion.first, "state"))
                return false;
            if (!ParseMotion(words, motion.second))
                return Fail(error, number,
                            "a motion needs 'clip <clip>' or 'blend <parameter> <clip> <threshold> ...'");
            layer.syncedMotions.push_back(motion);
        }
        else if (keyword == "default")
        {
            // Kept as a name until MakeMachine looks it up, so this line may stand before the
            // state it names.
            if (!words.Word(layer.defaultState, "state"))
                return false;
        }
        else if (keyword == "transition")
        {
            TransitionSource transition;
            transition.line = number;
            // The source may be the word any, which MakeMachine turns into a transition of the
            // whole machine. Conditions and options may be mixed after the two names, as in
            // 'transition Idle Run greater Speed 0.1 duration 0.2 exit 0.9'. Conditions add up; a
            // repeated option overwrites the earlier one.
            if (!words.Word(transition.from, "source state") || !words.Word(transition.to, "destination state"))
                return false;
            while (!words.Done())
            {
                std::string option;
                words.Word(option, "option");
                bool known = false;
                if (!ParseCondition(option, words, transition, known))
                    return false;
                if (known)
                    continue;
                if (option == "duration")
                {
                    if (!words.Float(transition.duration, "duration"))
                        return false;
                }
                else if (option == "offset")
                {
                    if (!words.Float(transition.offset, "offset"))
                        return false;
                }
                else if (option == "exit")
                {
                    transition.hasExitTime = true;
                    if (!words.Float(transition.exitTime, "exit time"))
                        return false;
                }
                else if (option == "fixed")
                    transition.fixedDuration = true;
                else if (option == "self")
                    transition.canTransitionToSelf = true;
                else if (option == "unordered")
                    transition.orderedInterruption = false;
                else if (option == "interrupt")
                {
                    // The position in this list is the stored value, so 'destination' becomes 2.
                    // The order must not change unless the meaning of m_InterruptionSource changes
                    // with it.
                    static const char* const kSources[] = {"none", "source", "destination", "sourceThenDestination",
                                                           "destinationThenSource"};
                    std::string source;
                    if (!words.Word(source, "interruption source"))
                        return false;
                    const auto found = std::find(std::begin(kSources), std::end(kSources), source);
                    if (found == std::end(kSources))
                        return Fail(error, number, "unknown interruption source '" + source + "'");
                    transition.interruption = int32_t(found - std::begin(kSources));
                }
                else
                    return Fail(error, number, "unknown transition option '" + option + "'");
            }
            layer.transitions.push_back(transition);
        }
        else
            return Fail(error, number, "unknown statement '" + keyword + "'");
        if (!words.Done())
            return words.Unknown();
    }
    return true;
}

// Keeps nodes and human bones in the order of the text. BuildAvatar relies on that order, with the
// root first and parents before their children, and does the checking; here only the form of each
// line is tested.
bool ParseAvatarSource(const std::string& text, AvatarSource& out, std::string& error)
{
    out = AvatarSource();
    const std::vector<Line> lines = SplitLines(text);
    if (!ExpectName(lines, "avatar", out.name, error))
        return false;
    for (size_t l = 1; l < lines.size(); ++l)
    {
        Words words(lines[l], error);
        std::string keyword;
        words.Word(keyword, "statement");
        const int number = lines[l].number;
        if (keyword == "node")
        {
            NodeSource node;
            std::string path;
            if (!words.Word(path, "path"))
                return false;
            node.path = PathOf(path);
            while (!words.Done())
            {
                std::string part;
                words.Word(part, "t, q or s");
                // Each arm of the chain is true on failure. The last one negates Fail, which
                // returns false, so an unknown part also leads to the return below. The parts may
                // come in any order, and one left out keeps the record's initial value.
                if (part == "t"   ? !words.Vector(node.t, "translation")
                    : part == "q" ? !words.Quaternion(node.q, "rotation")
                    : part == "s" ? !words.Vector(node.s, "scale")
                                  : !Fail(error, number, "unknown node part '" + part + "'"))
                    return false;
            }
            out.nodes.push_back(node);
        }
        else if (keyword == "root")
        {
            std::string path;
            if (!words.Word(path, "path"))
                return false;
            out.rootMotionBone = PathOf(path);
        }
        else if (keyword == "human")
        {
            HumanBoneSource bone;
            std::string name, path;
            if (!words.Word(name, "bone") || !words.Word(path, "path"))
                return false;
            // Turns the bone's name into its index. A name that matches none leaves the index
            // negative, which the test after the loop reports.
            for (int32_t b = 0; b < human::kLastBone; ++b)
                if (name == human::BoneName(uint32_t(b)))
                    bone.bone = b;
            if (bone.bone < 0)
                return Fail(error, number, "unknown human bone '" + name + "'");
            bone.path = PathOf(path);
            while (!words.Done())
            {
                std::string option;
                words.Word(option, "option");
                // One flag gathers the outcome of whichever option was read, so a single test
                // after the chain does the return. A failing option has already written its
                // message.
                bool ok = true;
                if (option == "kind")
                    ok = words.Int(bone.kind, "kind") &&
                         (bone.kind >= 0 && bone.kind <= 2 ? true : Fail(error, number, "the kind is 0, 1 or 2"));
                else if (option == "min")
                    ok = words.Vector(bone.min, "minimum");
                else if (option == "max")
                    ok = words.Vector(bone.max, "maximum");
                else if (option == "pre")
                    ok = words.Quaternion(bone.pre, "pre-rotation");
                else if (option == "post")
                    ok = words.Quaternion(bone.post, "post-rotation");
                else if (option == "sign")
                    ok = words.Vector(bone.sign, "sign");
                else if (option == "length")
                    ok = words.Float(bone.length, "length");
                else if (option == "mass")
                    ok = words.Float(bone.mass, "mass");
                else
                    ok = Fail(error, number, "unknown human bone option '" + option + "'");
                if (!ok)
                    return false;
            }
            out.human.push_back(bone);
        }
        else if (keyword == "hand")
        {
            std::string side;
            if (!words.Word(side, "left or right"))
                return false;
            if (side == "left")
                out.leftHand = true;
            else if (side == "right")
                out.rightHand = true;
            else
                return Fail(error, number, "a hand is left or right");
        }
        else if (keyword == "twist" || keyword == "stretch")
        {
            std::string part;
            float value = 0.0f;
            if (!words.Word(part, "limb") || !words.Float(value, "value"))
                return false;
            // Picks the field to write, or null when the limb does not go with the keyword. Twist
            // knows arm, forearm, upperleg and leg, stretch just arm and leg, so 'stretch forearm
            // 0.1' is reported as an unknown limb.
            float* target = keyword == "twist" ? (part == "arm"        ? &out.armTwist
                                                  : part == "forearm"  ? &out.foreArmTwist
                                                  : part == "upperleg" ? &out.upperLegTwist
                                                  : part == "leg"      ? &out.legTwist
                                                                       : nullptr)
                                               : (part == "arm"   ? &out.armStretch
                                                  : part == "leg" ? &out.legStretch
                                                                  : nullptr);
            if (target == nullptr)
                return Fail(error, number, "unknown limb '" + part + "'");
            *target = value;
        }
        else if (keyword == "scale")
        {
            if (!words.Float(out.scale, "scale"))
                return false;
        }
        else if (keyword == "feetSpacing")
        {
            if (!words.Float(out.feetSpacing, "feet spacing"))
                return false;
        }
        else
            return Fail(error, number, "unknown statement '" + keyword + "'");
        if (!words.Done())
            return words.Unknown();
    }
    return true;
}

// ---- clips ----------------------------------------------------------------

namespace
{
// One animatable property of a Transform: the prefix that names it in the text, the channel number
// written to the binding and later used to pick the curve list, how many components it has and
// what to put in for one left out.
struct TransformProperty
{
    const char* prefix;
    uint32_t channel; // binding attribute
    int components;
    float fill; // a missing component
};
// The fill of 1 leaves the size along an unkeyed scale axis as it is. The fill of a rotation is
// never used, because GroupCurves refuses a rotation with missing components. Groups point at
// these entries and are matched by that address.
const TransformProperty kTransformProperties[] = {{"m_LocalPosition.", 1, 3, 0.0f},
                                                  {"m_LocalRotation.", 2, 4, 0.0f},
                                                  {"m_LocalScale.", 3, 3, 1.0f},
                                                  {"localEulerAnglesRaw.", 4, 3, 0.0f}};

// Which property of a Transform and which component, or null.
const TransformProperty* TransformAttribute(const std::string& attribute, int& component)
{
    // The attribute must be a prefix plus exactly one letter. 'm_LocalPosition.y' gives the first
    // entry and component 1. 'm_LocalPosition.w' fits the prefix, but w is index 3 and the
    // property has three components, so the result is null. The component is written only on
    // success.
    for (const TransformProperty& property : kTransformProperties)
    {
        const size_t length = std::strlen(property.prefix);
        if (attribute.size() == length + 1 && attribute.compare(0, length, property.prefix) == 0)
        {
            const char* const axes = "xyzw";
            const char* found = std::strchr(axes, attribute[length]);
            if (found == nullptr || found - axes >= property.components)
                return nullptr;
            component = int(found - axes);
            return &property;
        }
    }
    return nullptr;
}

// One generic binding and the curves it covers, in clip order.
struct BindingCurves
{
    OrreryEngine::Animation::GenericBinding binding;
    // Set for a Transform property, where curves has one slot per component; null for other
    // attributes, where curves has a single entry.
    const TransformProperty* transform = nullptr;
    std::string path;
    std::string attribute;
    const Orrery::Type* type = nullptr;
    std::vector<AnimationCurve> curves;
    // Marks the components the source keyed itself. GroupCurves clears the mark again for a
    // one-key component once it has spread it over the others' key times.
    std::vector<bool> given;
    // True when each curve has a single key; such a group goes to the constant part of the clip
    // and not to the stream.
    bool constant = false;
    int line = 0;
};

// A missing type gives -1, so the callers need no test of their own.
int32_t PersistentID(const Orrery::Type* type)
{
    return type != nullptr ? type->GetPersistentTypeID() : -1;
}

// Sorts the curves into bindings in three steps. First the Transform components of one property
// and path are joined in a group, and each other curve gets a group to itself. Then the components
// of each Transform group are brought to common key times. Last, constant groups are marked and
// moved behind the rest. The order left here fixes the curve indices of the built clip.
bool GroupCurves(const ClipSource& source, std::vector<BindingCurves>& groups, std::string& error)
{
    const Orrery::Type* transformType = GetRuntimeTypeStorage(kRuntimeTypeDecl_Transform);
    const Orrery::Type* animatorType = GetRuntimeTypeStorage(kRuntimeTypeDecl_Animator);
    for (const CurveSource& curve : source.curves)
    {
        if (curve.curve.GetKeyCount() == 0)
            return Fail(error, curve.line, "the curve has no keys");
        int component = 0;
        const TransformProperty* property = TransformAttribute(curve.attribute, component);
        const Orrery::Type* type = nullptr;
        if (!curve.className.empty())
        {
            type = Orrery::Type::FindTypeByName(curve.className.c_str());
            if (type == nullptr)
                return Fail(error, curve.line, "unknown class '" + curve.className + "'");
        }
        // A Transform property may leave its class out. With another class, the same text counts
        // as an ordinary attribute of that class.
        if (property != nullptr && (type == nullptr || type == transformType))
        {
            // The components of a property may be scattered over the source; they meet by property
            // and path. Groups stand in the order in which their first curve appears.
            auto same = std::find_if(groups.begin(), groups.end(),
                                     [&](const BindingCurves& group)
                                     { return group.transform == property && group.path == curve.path; });
            if (same == groups.end())
            {
                BindingCurves group;
                group.transform = property;
                group.path = curve.path;
                group.type = transformType;
                group.line = curve.line;
                group.binding.path = NameID(curve.path);
                group.binding.attribute = property->channel;
                group.binding.typeID = PersistentID(transformType);
                group.curves.resize(size_t(property->components));
                group.given.assign(size_t(property->components), false);
                groups.push_back(std::move(group));
                // Taken after the push, which may have moved the groups to new storage.
                same = groups.end() - 1;
            }
            if (same->given[size_t(component)])
                return Fail(error, curve.line, "a second curve for " + curve.attribute);
            same->given[size_t(component)] = true;
            same->curves[size_t(component)] = curve.curve;
            continue;
        }
        if (type == nullptr)
            return Fail(error, curve.line, "the curve of '" + curve.attribute + "' needs its class");
        BindingCurves group;
        group.path = curve.path;
        group.attribute = curve.attribute;
        group.type = type;
        group.line = curve.line;
        group.curves.push_back(curve.curve);
        group.given.push_back(true);
        group.binding.path = NameID(curve.path);
        group.binding.typeID = PersistentID(type);
        // Only the Animator class is searched for muscles. A known muscle is bound by its index
        // together with customType 8, the mark BuildAnimationClip tests for. Anything else, other
        // Animator attributes included, is bound by the hash of its name.
        const int32_t muscle = type == animatorType ? animation::FindMuscleIndex(NameID(curve.attribute)) : -1;
        if (muscle >= 0)
        {
            group.binding.attribute = uint32_t(muscle);
            group.binding.customType = 8;
        }
        else
            group.binding.attribute = NameID(curve.attribute);
        groups.push_back(std::move(group));
    }
    // Transform components share their key times; the missing ones are constants.
    for (BindingCurves& group : groups)
    {
        if (group.transform == nullptr)
            continue;
        // The keyed components set the key times; a component of one key holds its value.
        const AnimationCurve* first = nullptr;
        // Looks for a component with several keys. With x keyed once and y three times, first
        // moves on from x to y and then stays there. If each has one key, it ends on the last of
        // them.
        for (size_t c = 0; c < group.curves.size(); ++c)
            if (group.given[c] && (first == nullptr || first->GetKeyCount() == 1))
                first = &group.curves[c];
        // Repeats a one-key component at the key times of first. With x keyed at 0 and 1 and y
        // keyed once with the value 2, y becomes 2 at 0 and 2 at 1; the time of its own key plays
        // no part. Clearing the mark keeps it out of the comparison below, and having keys keeps
        // it out of the filling after that.
        for (size_t c = 0; c < group.curves.size(); ++c)
            if (group.given[c] && group.curves[c].GetKeyCount() == 1 && first->GetKeyCount() > 1)
            {
                group.given[c] = false;
                const float value = group.curves[c].GetKey(0).value;
                group.curves[c] = AnimationCurve();
                for (const KeyframeTpl<float>& key : first->GetKeys())
                    group.curves[c].AddKey(KeyframeTpl<float>(key.time, value));
            }
        // The keyed components must now agree in the number and the exact times of their keys,
        // because AddCurveKeys takes the times of component 0 for the whole group.
        for (size_t c = 0; c < group.curves.size(); ++c)
            if (group.given[c])
            {
                if (first == nullptr)
                    first = &group.curves[c];
                else if (first->GetKeyCount() != group.curves[c].GetKeyCount() ||
                         !std::equal(
                             first->GetKeys().begin(), first->GetKeys().end(), group.curves[c].GetKeys().begin(),
                             [](const KeyframeTpl<float>& a, const KeyframeTpl<float>& b) { return a.time == b.time; }))
                    return Fail(error, group.line,
                                std::string("the components of ") + group.transform->prefix + "* on '" + group.path +
                                    "' need the same key times");
            }
        // A component without keys gets the fill value at each key time: a position with only x
        // keyed at 0 and 1 gets y and z of 0 at both. A rotation is refused instead, since its
        // missing component cannot be made up.
        for (size_t c = 0; c < group.curves.size(); ++c)
            if (!group.given[c] && group.curves[c].GetKeyCount() == 0)
            {
                if (group.transform->channel == 2)
                    return Fail(error, group.line, "a rotation needs its four components");
                for (const KeyframeTpl<float>& key : first->GetKeys())
                    group.curves[c].AddKey(KeyframeTpl<float>(key.time, group.transform->fill));
            }
    }
    // Counting keys decides, not comparing values: two keys of equal value are still streamed.
    for (BindingCurves& group : groups)
        group.constant = std::all_of(group.curves.begin(), group.curves.end(),
                                     [](const AnimationCurve& curve) { return curve.GetKeyCount() == 1; });
    // Streamed bindings first, then the constant ones: curve indices follow.
    std::stable_partition(groups.begin(), groups.end(), [](const BindingCurves& group) { return !group.constant; });
    return true;
}

// The piece of one curve that begins at a frame: the curve's index and the four coefficients of a
// cubic, the constant term last.
struct FrameKey
{
    uint32_t curve;
    float c[4];
};

// Frames in time order, a frame per key time, closed by the frame at +infinity.
std::vector<uint32_t> StreamCurves(std::vector<AnimationCurve*>& curves, float startTime)
{
    // The map does the sorting. Curves with a key at the same time share a frame, and within a
    // frame the keys stand in curve order because the outer loop runs by index.
    std::map<float, std::vector<FrameKey>> frames;
    for (uint32_t index = 0; index < curves.size(); ++index)
    {
        AnimationCurve& curve = *curves[index];
        const int keyCount = curve.GetKeyCount();
        // A curve that begins later than the clip has its first value held from the start, so the
        // first frame gives a value for each streamed curve.
        if (curve.GetKey(0).time > startTime)
            frames[startTime].push_back({index, {0.0f, 0.0f, 0.0f, curve.GetKey(0).value}});
        // One cubic per pair of neighbouring keys, filed under the time of the earlier one. The
        // last key has no successor, so its value is held by a piece with nothing but a constant
        // term.
        for (int k = 0; k + 1 < keyCount; ++k)
        {
            AnimationCurve::Cache cache;
            curve.CalculateCacheData(cache, k, k + 1, 0.0f);
            frames[curve.GetKey(k).time].push_back(
                {index, {cache.coeff[0], cache.coeff[1], cache.coeff[2], cache.coeff[3]}});
        }
        frames[curve.GetKey(keyCount - 1).time].push_back(
            {index, {0.0f, 0.0f, 0.0f, curve.GetKey(keyCount - 1).value}});
    }
    // The closing frame carries one key of zeros for curve 0. It is written even when there are no
    // curves, so the stream is never empty.
    frames[std::numeric_limits<float>::infinity()].push_back({0, {0.0f, 0.0f, 0.0f, 0.0f}});
    std::vector<uint32_t> words;
    // Copies the bits of the float, because the stream is an array of 32-bit words that mixes
    // floats with integers.
    auto push = [&words](float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        words.push_back(word);
    };
    // A frame is its time, its key count and then five words per key: the curve index and four
    // coefficients. One curve with keys at 0 and 1, in a clip starting at 0, gives frames at 0, 1
    // and infinity of 2 + 5 words each, 21 in all.
    for (const auto& frame : frames)
    {
        push(frame.first);
        words.push_back(uint32_t(frame.second.size()));
        for (const FrameKey& key : frame.second)
        {
            words.push_back(key.curve);
            for (float c : key.c)
                push(c);
        }
    }
    return words;
}

// The copy lives in the given allocator and so outlasts the vector. An empty vector gives null,
// which goes with the count of 0 the callers store beside it.
template <class T> T* CopyArray(memory::Allocator& allocator, const std::vector<T>& values)
{
    if (values.empty())
        return nullptr;
    T* array = memory::AllocateArray<T>(allocator, values.size());
    std::copy(values.begin(), values.end(), array);
    return array;
}

// Joins scalar curves into one curve of vectors or quaternions. The key is written through a float
// pointer, so Key must be laid out as consecutive floats, one per component: three for a vector,
// four for a quaternion. The components must have the same key times, which GroupCurves has seen
// to; the times are read from component 0.
template <class Key> void AddCurveKeys(AnimationCurveTpl<Key>& curve, const std::vector<AnimationCurve>& components)
{
    for (int k = 0; k < components[0].GetKeyCount(); ++k)
    {
        KeyframeTpl<Key> key;
        key.time = components[0].GetKey(k).time;
        float* value = reinterpret_cast<float*>(&key.value);
        float* in = reinterpret_cast<float*>(&key.inSlope);
        float* out = reinterpret_cast<float*>(&key.outSlope);
        for (size_t c = 0; c < components.size(); ++c)
        {
            value[c] = components[c].GetKey(k).value;
            in[c] = components[c].GetKey(k).inSlope;
            out[c] = components[c].GetKey(k).outSlope;
        }
        curve.AddKey(key);
    }
}
} // namespace

// Writes the same groups in two forms: as editable curves with their bindings, and as a muscle
// clip with a streamed and a constant part. Both follow the order set by GroupCurves, so the
// position of a curve in binding order is also its index in the muscle clip. After a failure the
// clip may be partly filled.
bool BuildAnimationClip(const ClipSource& source, AnimationClip& clip, std::string& error)
{
    std::vector<BindingCurves> groups;
    if (!GroupCurves(source, groups, error))
        return false;
    clip.SetName(source.name.c_str());
    clip.SetSampleRate(source.sampleRate);

    // Starting from reversed infinities lets the first range replace both ends. The clip then runs
    // from the earliest to the latest key of its curves.
    float start = std::numeric_limits<float>::infinity(), stop = -std::numeric_limits<float>::infinity();
    for (const BindingCurves& group : groups)
        for (const AnimationCurve& curve : group.curves)
        {
            start = std::min(start, curve.GetRange().first);
            stop = std::max(stop, curve.GetRange().second);
        }
    // Without curves the infinities would remain, so the clip gets the span from 0 to 1.
    if (groups.empty())
        start = 0.0f, stop = 1.0f;
    // Keys that share a single time span nothing, so the clip is made one sample long: at a rate
    // of 60, a lone key at 0 gives 0 to 1/60. The average speed further down divides by this
    // length.
    if (stop <= start)
        stop = start + 1.0f / source.sampleRate;

    // The editable curves, one record per property.
    for (const BindingCurves& group : groups)
    {
        // The channel numbers are those of kTransformProperties: 2 goes to the rotation curves, 1
        // to the positions, 3 to the scales and the remaining one, 4, to the Euler angles.
        if (group.transform != nullptr && group.transform->channel == 2)
        {
            AnimationClip::QuaternionCurve curve;
            curve.path = group.path.c_str();
            AddCurveKeys(curve.curve, group.curves);
            clip.GetRotationCurves().push_back(curve);
        }
        else if (group.transform != nullptr)
        {
            AnimationClip::Vector3Curve curve;
            curve.path = group.path.c_str();
            AddCurveKeys(curve.curve, group.curves);
            auto& list = group.transform->channel == 1   ? clip.GetPositionCurves()
                         : group.transform->channel == 3 ? clip.GetScaleCurves()
                                                         : clip.GetEulerCurves();
            list.push_back(curve);
        }
        else
        {
            AnimationClip::FloatCurve curve;
            curve.curve = group.curves[0];
            curve.attribute = group.attribute.c_str();
            curve.path = group.path.c_str();
            curve.classID = group.type;
            clip.GetFloatCurves().push_back(curve);
        }
        // One binding per group, however many components it has: a position binding covers three
        // curve indices. Bindings are added in group order, the order in which the values are laid
        // out below.
        clip.GetBindingConstant().genericBindings.push_back(group.binding);
    }
    for (const EventSource& source_event : source.events)
    {
        AnimationEvent event;
        event.time = source_event.time;
        event.functionName = source_event.function.c_str();
        event.floatParameter = source_event.floatParameter;
        event.intParameter = source_event.intParameter;
        event.stringParameter = source_event.stringParameter.c_str();
        clip.GetEvents().push_back(event);
    }

    // The muscle clip: streamed curves, then constant ones, in binding order.
    std::vector<AnimationCurve> all;
    // Counts curves, not groups.
    uint32_t streamedCount = 0;
    std::vector<float> constants;
    // Runs parallel to all: the muscle index of each curve, or -1 for a curve that drives no
    // muscle.
    std::vector<int32_t> muscleSlots;
    for (BindingCurves& group : groups)
    {
        const bool muscle = group.binding.customType == 8;
        for (AnimationCurve& curve : group.curves)
        {
            muscleSlots.push_back(muscle ? int32_t(group.binding.attribute) : -1);
            // Constant groups come last, so the streamed curves take the first streamedCount
            // entries of all, and constants[i] belongs to entry streamedCount + i. A moving
            // position and a constant scale give streamed curves 0 to 2 and constant curves 3 to
            // 5.
            if (group.constant)
                constants.push_back(curve.GetKey(0).value);
            else
                ++streamedCount;
            all.push_back(curve);
        }
    }
    // The pointers are taken after all has stopped growing; earlier ones would dangle once the
    // vector moved its contents.
    std::vector<AnimationCurve*> streamed;
    for (uint32_t i = 0; i < streamedCount; ++i)
        streamed.push_back(&all[i]);
    const std::vector<uint32_t> words = StreamCurves(streamed, start);

    // From here on memory comes from the clip's own allocator, because the muscle constant keeps
    // pointing to these arrays after the local vectors are gone.
    memory::Allocator& allocator = clip.GetClipAllocator();
    animation::ClipMuscleConstant* muscle = memory::New<animation::ClipMuscleConstant>(allocator);
    animation::Clip* curves = memory::New<animation::Clip>(allocator);
    curves->m_StreamedClip.curveCount = streamedCount;
    curves->m_StreamedClip.dataSize = uint32_t(words.size());
    curves->m_StreamedClip.data.Reset(CopyArray(allocator, words));
    curves->m_ConstantClip.dataSize = uint32_t(constants.size());
    curves->m_ConstantClip.data.Reset(CopyArray(allocator, constants));
    muscle->m_Clip.Reset(curves);
    // Maps each muscle to the index of its curve. Muscles without a curve keep the value the new
    // constant came with.
    for (size_t i = 0; i < muscleSlots.size(); ++i)
        if (muscleSlots[i] >= 0)
            muscle->m_IndexArray[muscleSlots[i]] = int32_t(i);
    // The value of each curve at both ends of the clip, in curve order. A curve may have keys over
    // just a part of the clip, hence the clamped evaluation.
    std::vector<animation::ValueDelta> deltas(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        deltas[i] = {all[i].EvaluateClamp(start), all[i].EvaluateClamp(stop)};
    muscle->m_ValueArrayDeltaCount = uint32_t(deltas.size());
    muscle->m_ValueArrayDelta.Reset(CopyArray(allocator, deltas));
    muscle->m_StartTime = start;
    muscle->m_StopTime = stop;
    muscle->m_LoopTime = source.loop;
    muscle->m_CycleOffset = source.cycleOffset;
    // The calls below are given the muscle constant, so its curves, index array, deltas and times
    // are filled in first. The same slot goes to both, so that start and stop describe the same
    // motion.
    const int32_t motionSlot = animation::HasMotionCurves(*muscle) ? 0 : 7;
    muscle->m_StartX = animation::GetClipStartX(*muscle, motionSlot);
    muscle->m_StopX = animation::GetClipStopX(*muscle, motionSlot);
    const math::float3 travel = muscle->m_StopX.t - muscle->m_StartX.t;
    // stop lies above start by now, so there is no division by zero. A motion from x = 0 to x = 3
    // over a clip of length 2 gives 1.5 along x.
    muscle->m_AverageSpeed = travel * (1.0f / (stop - start));
    if (!animation::IsClipMuscleConstantValid(*muscle))
        return Fail(error, 1, "the curves do not make a valid muscle clip");
    clip.SetMuscleClip(muscle, uint32_t(BlobSize::CalculateSize(*muscle, true)));
    return true;
}

// ---- controllers ----------------------------------------------------------

namespace
{
// Builds the runtime constant of one controller. Along the way it gathers the clips the motions
// use, in m_Used, and the text behind hashed names, in the caller's map. A private maker that
// cannot go on calls Refuse and returns null, and its callers pass the null upwards, so the first
// fault is the one reported.
class ControllerMaker
{
public:
    // Holds references to its arguments, so they must outlive the maker. The name map and the
    // error string are written to.
    ControllerMaker(const ControllerSource& source, const std::vector<AnimationClip*>& clips,
                    memory::Allocator& allocator, std::map<uint32_t, core::string>& names, std::string& error)
        : m_Source(source), m_Clips(clips), m_Allocator(allocator), m_Names(names), m_Error(error)
    {
    }

    // The order matches the clip ids in the leaves, so whoever builds the controller's clip list
    // must keep it.
    const std::vector<AnimationClip*>& Used() const { return m_Used; }

    // Settles which layers share a state machine, builds the machines, then the layers that refer
    // to them by index, and last packs the parameters by type. Returns null, with the message set,
    // when a name does not resolve.
    animation::ControllerConstant* Make()
    {
        using namespace statemachine;
        // The parameter names enter the map up front, so later places that refer to a parameter
        // can do with NameID alone.
        for (const ParameterSource& parameter : m_Source.parameters)
            Name(parameter.name);
        // Layers with their own state machine, then the synced ones on top.
        std::vector<int32_t> machineOfLayer(m_Source.layers.size(), -1);
        // The place of a layer among those sharing its machine: 0 for the one that owns the
        // states, 1 and up for the synced ones. MakeMachine builds one blend tree per place in
        // each state.
        std::vector<uint32_t> motionSetOfLayer(m_Source.layers.size(), 0);
        std::vector<std::vector<size_t>> layersOfMachine;
        // Owners get their machines in a pass of their own, so a synced layer may stand before the
        // layer it follows.
        for (size_t l = 0; l < m_Source.layers.size(); ++l)
            if (m_Source.layers[l].syncedTo.empty())
            {
                machineOfLayer[l] = int32_t(layersOfMachine.size());
                layersOfMachine.push_back({l});
            }
        for (size_t l = 0; l < m_Source.layers.size(); ++l)
        {
            const LayerSource& layer = m_Source.layers[l];
            if (layer.syncedTo.empty())
                continue;
            // The layer followed must have states itself; following a synced one is refused. With
            // Base, Upper synced to Base, and Arms, the machines are Base with Upper, and Arms.
            // The layers' machine indices are then 0, 0, 1 and their motion sets 0, 1, 0.
            const auto found = std::find_if(m_Source.layers.begin(), m_Source.layers.end(),
                                            [&](const LayerSource& other)
                                            { return other.name == layer.syncedTo && other.syncedTo.empty(); });
            if (found == m_Source.layers.end())
                return Refuse("layer '" + layer.name + "' follows no layer with states named '" + layer.syncedTo + "'");
            const int32_t machine = machineOfLayer[size_t(found - m_Source.layers.begin())];
            machineOfLayer[l] = machine;
            motionSetOfLayer[l] = uint32_t(layersOfMachine[size_t(machine)].size());
            layersOfMachine[size_t(machine)].push_back(l);
        }

        std::vector<OffsetPtr<StateMachineConstant>> machines;
        // The machines are built in the order of layersOfMachine, because the indices in
        // machineOfLayer refer to it.
        for (const std::vector<size_t>& layers : layersOfMachine)
        {
            StateMachineConstant* machine = MakeMachine(layers);
            if (machine == nullptr)
                return nullptr;
            machines.emplace_back();
            machines.back().Reset(machine);
        }
        std::vector<OffsetPtr<animation::LayerConstant>> layers;
        for (size_t l = 0; l < m_Source.layers.size(); ++l)
        {
            const LayerSource& source = m_Source.layers[l];
            animation::LayerConstant* layer = memory::New<animation::LayerConstant>(m_Allocator);
            layer->m_StateMachineIndex = uint32_t(machineOfLayer[l]);
            layer->m_StateMachineMotionSetIndex = motionSetOfLayer[l];
            // The source text has no word for a mask, so each layer covers the full body.
            layer->m_BodyMask = human::FullBodyMask();
            layer->m_Binding = Name(source.name);
            layer->m_LayerBlendingMode =
                source.additive ? animation::kLayerBlendingModeAdditive : animation::kLayerBlendingModeOverride;
            layer->m_DefaultWeight = source.weight;
            layer->m_IKPass = source.ikPass;
            layer->m_SyncedLayerAffectsTiming = source.syncedTiming;
            layers.emplace_back();
            layers.back().Reset(layer);
        }

        animation::ControllerConstant* controller = memory::New<animation::ControllerConstant>(m_Allocator);
        controller->m_LayerCount = uint32_t(layers.size());
        controller->m_LayerArray.Reset(CopyArray(m_Allocator, layers));
        controller->m_StateMachineCount = uint32_t(machines.size());
        controller->m_StateMachineArray.Reset(CopyArray(m_Allocator, machines));

        std::vector<ValueConstant> values;
        std::vector<float> floats;
        std::vector<int32_t> ints;
        std::vector<bool> bools;
        for (const ParameterSource& parameter : m_Source.parameters)
        {
            // The index counts within the array of the parameter's type, and bools and triggers
            // share one. For Speed float, Count int, Go trigger and Turn float the indices are 0,
            // 0, 0 and 1. The list of values itself keeps the order of the source.
            uint32_t index = 0;
            if (parameter.type == kFloatType)
                index = uint32_t(floats.size()), floats.push_back(parameter.value);
            else if (parameter.type == kInt32Type)
                index = uint32_t(ints.size()), ints.push_back(int32_t(parameter.value));
            else
                index = uint32_t(bools.size()), bools.push_back(parameter.value != 0.0f);
            values.push_back(ValueConstant{NameID(parameter.name), uint32_t(parameter.type), index});
        }
        ValueArrayConstant* layout = memory::New<ValueArrayConstant>(m_Allocator);
        layout->m_Count = uint32_t(values.size());
        layout->m_ValueArray.Reset(CopyArray(m_Allocator, values));
        controller->m_Values.Reset(layout);
        ValueArray* defaults = memory::New<ValueArray>(m_Allocator);
        defaults->m_FloatCount = uint32_t(floats.size());
        defaults->m_FloatValues.Reset(CopyArray(m_Allocator, floats));
        defaults->m_IntCount = uint32_t(ints.size());
        defaults->m_IntValues.Reset(CopyArray(m_Allocator, ints));
        defaults->m_BoolCount = uint32_t(bools.size());
        // std::vector<bool> packs its elements and has no array of bool to point to, so the flags
        // are copied to a plain one.
        if (!bools.empty())
        {
            bool* flags = memory::AllocateArray<bool>(m_Allocator, bools.size());
            std::copy(bools.begin(), bools.end(), flags);
            defaults->m_BoolValues.Reset(flags);
        }
        controller->m_DefaultValues.Reset(defaults);
        return controller;
    }

private:
    // Hashes a name and remembers its text. emplace keeps an existing entry, so naming the same
    // thing again changes nothing.
    uint32_t Name(const std::string& name)
    {
        const uint32_t id = NameID(name);
        m_Names.emplace(id, core::string(name.c_str()));
        return id;
    }
    // The null pointer type converts to the return type of whichever maker calls this, so a
    // refusal is one statement. Unlike Fail it adds no line number; callers that know the line put
    // it in the text.
    std::nullptr_t Refuse(const std::string& what)
    {
        m_Error = what;
        return nullptr;
    }
    // Null when no parameter has the name; with two of the same name, the first one counts.
    const ParameterSource* Parameter(const std::string& name) const
    {
        for (const ParameterSource& parameter : m_Source.parameters)
            if (parameter.name == name)
                return &parameter;
        return nullptr;
    }
    // Compares with the names BuildAnimationClip gave the clips. The first match counts, and -1
    // means there is none.
    int32_t ClipIndex(const std::string& name) const
    {
        for (size_t c = 0; c < m_Clips.size(); ++c)
            if (name == m_Clips[c]->GetName())
                return int32_t(c);
        return -1;
    }
    // Makes the leaf that plays one clip. Its id is the position in m_Used, not in m_Clips: clips
    // no motion uses are left out, and a clip used by several states is listed once. If Run stands
    // fourth in the set but is the second clip used, its id is 1.
    animation::BlendTreeNodeConstant* Leaf(const std::string& clipName)
    {
        const int32_t clip = ClipIndex(clipName);
        if (clip < 0)
            return Refuse("no clip named '" + clipName + "'");
        AnimationClip* used = m_Clips[size_t(clip)];
        // insert returns the place of the new element, so found is valid below whether the clip
        // was new or not.
        auto found = std::find(m_Used.begin(), m_Used.end(), used);
        if (found == m_Used.end())
            found = m_Used.insert(m_Used.end(), used);
        animation::BlendTreeNodeConstant* node = memory::New<animation::BlendTreeNodeConstant>(m_Allocator);
        node->m_ClipID = uint32_t(found - m_Used.begin());
        node->m_Duration = used->GetAverageDuration();
        return node;
    }
    // Node 0 is the root. A single clip is a tree of just that leaf. A blend is the blend node
    // followed by its leaves, so child c sits at index c + 1: 'blend Speed Walk 0 Run 1' gives the
    // nodes blend, Walk and Run, the child indices 1 and 2, and the thresholds 0 and 1.
    animation::BlendTreeConstant* Tree(const MotionSource& motion)
    {
        std::vector<OffsetPtr<animation::BlendTreeNodeConstant>> nodes;
        if (motion.children.empty())
        {
            animation::BlendTreeNodeConstant* leaf = Leaf(motion.clip);
            if (leaf == nullptr)
                return nullptr;
            nodes.emplace_back();
            nodes.back().Reset(leaf);
        }
        else
        {
            const ParameterSource* parameter = Parameter(motion.blendParameter);
            // The parameter's value is compared with float thresholds, so a name that exists with
            // another type is refused like a missing one.
            if (parameter == nullptr || parameter->type != kFloatType)
                return Refuse("a blend needs a float parameter, not '" + motion.blendParameter + "'");
            animation::BlendTreeNodeConstant* blend = memory::New<animation::BlendTreeNodeConstant>(m_Allocator);
            blend->m_BlendEventID = NameID(motion.blendParameter);
            std::vector<uint32_t> children;
            for (size_t c = 0; c < motion.children.size(); ++c)
                children.push_back(uint32_t(c + 1));
            blend->m_ChildCount = uint32_t(children.size());
            blend->m_ChildIndices.Reset(CopyArray(m_Allocator, children));
            animation::Blend1dDataConstant* data = memory::New<animation::Blend1dDataConstant>(m_Allocator);
            data->m_ChildThresholdCount = uint32_t(motion.thresholds.size());
            data->m_ChildThresholdArray.Reset(CopyArray(m_Allocator, motion.thresholds));
            blend->m_Blend1dData.Reset(data);
            nodes.emplace_back();
            nodes.back().Reset(blend);
            for (const std::string& child : motion.children)
            {
                animation::BlendTreeNodeConstant* leaf = Leaf(child);
                if (leaf == nullptr)
                    return nullptr;
                nodes.emplace_back();
                nodes.back().Reset(leaf);
            }
        }
        animation::BlendTreeConstant* tree = memory::New<animation::BlendTreeConstant>(m_Allocator);
        tree->m_NodeCount = uint32_t(nodes.size());
        tree->m_NodeArray.Reset(CopyArray(m_Allocator, nodes));
        return tree;
    }
    // The threshold is copied for if and ifnot as well, where the text gives none and the record
    // still has its initial value.
    statemachine::ConditionConstant* Condition(const ConditionSource& source, int line)
    {
        const ParameterSource* parameter = Parameter(source.parameter);
        if (parameter == nullptr)
            return Refuse("line " + std::to_string(line) + ": no parameter named '" + source.parameter + "'");
        statemachine::ConditionConstant* condition = memory::New<statemachine::ConditionConstant>(m_Allocator);
        condition->m_ConditionMode = source.mode;
        condition->m_EventID = NameID(source.parameter);
        condition->m_EventThreshold = source.threshold;
        return condition;
    }
    // The layer passed in owns the machine and lends its name to both ends of the path, as in
    // 'Base.Idle -> Base.Run'; the hash of that text serves as both ids. The destination is an
    // index into the machine's states, which the caller has already checked.
    statemachine::TransitionConstant* Transition(const LayerSource& layer, const TransitionSource& source,
                                                 uint32_t destination)
    {
        std::vector<OffsetPtr<statemachine::ConditionConstant>> conditions;
        for (const ConditionSource& condition : source.conditions)
        {
            statemachine::ConditionConstant* made = Condition(condition, source.line);
            if (made == nullptr)
                return nullptr;
            conditions.emplace_back();
            conditions.back().Reset(made);
        }
        statemachine::TransitionConstant* transition = memory::New<statemachine::TransitionConstant>(m_Allocator);
        transition->m_ConditionConstantCount = uint32_t(conditions.size());
        transition->m_ConditionConstantArray.Reset(CopyArray(m_Allocator, conditions));
        transition->m_DestinationState = destination;
        const std::string path = layer.name + "." + source.from + " -> " + layer.name + "." + source.to;
        transition->m_FullPathID = Name(path);
        transition->m_ID = transition->m_FullPathID;
        transition->m_TransitionDuration = source.duration;
        transition->m_TransitionOffset = source.offset;
        transition->m_ExitTime = source.exitTime;
        transition->m_HasExitTime = source.hasExitTime;
        transition->m_HasFixedDuration = source.fixedDuration;
        transition->m_InterruptionSource = source.interruption;
        transition->m_OrderedInterruption = source.orderedInterruption;
        transition->m_CanTransitionToSelf = source.canTransitionToSelf;
        return transition;
    }
    // Builds the machine shared by a layer with states and the layers synced to it. layers[0] is
    // the owner and supplies states, transitions and default; the others supply motions only. A
    // state's index is its position in the owner's list, which is what destinations and the
    // default refer to.
    statemachine::StateMachineConstant* MakeMachine(const std::vector<size_t>& layers)
    {
        using namespace statemachine;
        const LayerSource& layer = m_Source.layers[layers[0]];
        if (layer.states.empty())
            return Refuse("layer '" + layer.name + "' has no states");
        auto stateIndex = [&](const std::string& name) -> int32_t
        {
            for (size_t s = 0; s < layer.states.size(); ++s)
                if (layer.states[s].name == name)
                    return int32_t(s);
            return -1;
        };
        std::vector<OffsetPtr<StateConstant>> states;
        std::vector<OffsetPtr<TransitionConstant>> anyState;
        for (size_t s = 0; s < layer.states.size(); ++s)
        {
            const StateSource& source = layer.states[s];
            std::vector<OffsetPtr<animation::BlendTreeConstant>> trees;
            // One tree per layer, in motion set order. A synced layer's motion for this state
            // takes the place of the owner's; without one, the layer uses the owner's motion too.
            // If the layer gives two for the same state, the later one holds.
            for (size_t m = 0; m < layers.size(); ++m)
            {
                const MotionSource* motion = &source.motion;
                for (const auto& synced : m_Source.layers[layers[m]].syncedMotions)
                    if (synced.first == source.name)
                        motion = &synced.second;
                animation::BlendTreeConstant* tree = Tree(*motion);
                if (tree == nullptr)
                    return nullptr;
                trees.emplace_back();
                trees.back().Reset(tree);
            }
            std::vector<OffsetPtr<TransitionConstant>> transitions;
            for (const TransitionSource& transition : layer.transitions)
            {
                if (transition.from != source.name)
                    continue;
                const int32_t destination = stateIndex(transition.to);
                if (destination < 0)
                    return Refuse("line " + std::to_string(transition.line) + ": no state named '" + transition.to +
                                  "' in layer '" + layer.name + "'");
                TransitionConstant* made = Transition(layer, transition, uint32_t(destination));
                if (made == nullptr)
                    return nullptr;
                transitions.emplace_back();
                transitions.back().Reset(made);
            }
            StateConstant* state = memory::New<StateConstant>(m_Allocator);
            state->m_TransitionConstantCount = uint32_t(transitions.size());
            state->m_TransitionConstantArray.Reset(CopyArray(m_Allocator, transitions));
            std::vector<int32_t> indices;
            // Motion set m uses tree m, so the list just counts up: 0, 1, 2 for an owner with two
            // synced layers.
            for (size_t m = 0; m < trees.size(); ++m)
                indices.push_back(int32_t(m));
            state->m_BlendTreeConstantIndexCount = uint32_t(indices.size());
            state->m_BlendTreeConstantIndexArray.Reset(CopyArray(m_Allocator, indices));
            state->m_BlendTreeConstantCount = uint32_t(trees.size());
            state->m_BlendTreeConstantArray.Reset(CopyArray(m_Allocator, trees));
            state->m_NameID = Name(source.name);
            // The path includes the layer, so states of the same name in two layers get different
            // path ids, while their name ids are equal.
            state->m_PathID = Name(layer.name + "." + source.name);
            state->m_FullPathID = state->m_PathID;
            state->m_TagID = source.tag.empty() ? 0 : Name(source.tag);
            // The parameter must exist, and its name is already in the map from the start of Make,
            // so the plain hash is enough.
            if (!source.speedParameter.empty())
            {
                if (Parameter(source.speedParameter) == nullptr)
                    return Refuse("line " + std::to_string(source.line) + ": no parameter named '" +
                                  source.speedParameter + "'");
                state->m_SpeedParamID = NameID(source.speedParameter);
            }
            state->m_Speed = source.speed;
            state->m_CycleOffset = source.cycleOffset;
            state->m_Loop = source.loop;
            state->m_Mirror = source.mirror;
            states.emplace_back();
            states.back().Reset(state);
        }
        // A second pass over the transitions for what the loop above leaves out. A source that
        // names no state would otherwise disappear without a message, and those from any belong to
        // the machine and not to one state.
        for (const TransitionSource& transition : layer.transitions)
        {
            if (transition.from != "any")
            {
                if (stateIndex(transition.from) < 0)
                    return Refuse("line " + std::to_string(transition.line) + ": no state named '" + transition.from +
                                  "' in layer '" + layer.name + "'");
                continue;
            }
            const int32_t destination = stateIndex(transition.to);
            if (destination < 0)
                return Refuse("line " + std::to_string(transition.line) + ": no state named '" + transition.to +
                              "' in layer '" + layer.name + "'");
            TransitionConstant* made = Transition(layer, transition, uint32_t(destination));
            if (made == nullptr)
                return nullptr;
            anyState.emplace_back();
            anyState.back().Reset(made);
        }
        StateMachineConstant* machine = memory::New<StateMachineConstant>(m_Allocator);
        machine->m_StateConstantCount = uint32_t(states.size());
        machine->m_StateConstantArray.Reset(CopyArray(m_Allocator, states));
        machine->m_AnyStateTransitionConstantCount = uint32_t(anyState.size());
        machine->m_AnyStateTransitionConstantArray.Reset(CopyArray(m_Allocator, anyState));
        // Without a default line the first state is taken. There is one, since a layer without
        // states was refused at the top.
        const int32_t defaultState = layer.defaultState.empty() ? 0 : stateIndex(layer.defaultState);
        if (defaultState < 0)
            return Refuse("no default state named '" + layer.defaultState + "' in layer '" + layer.name + "'");
        machine->m_DefaultState = uint32_t(defaultState);
        // Equals the number of trees in each state, as both come from the same list of layers.
        machine->m_MotionSetCount = uint32_t(layers.size());
        return machine;
    }

    const ControllerSource& m_Source;
    const std::vector<AnimationClip*>& m_Clips;
    std::vector<AnimationClip*> m_Used;
    memory::Allocator& m_Allocator;
    std::map<uint32_t, core::string>& m_Names;
    std::string& m_Error;
};
} // namespace

// Runs a ControllerMaker over the source and hands its result to the controller. The clips must
// have been built already, as their names and durations are read. When Make returns null, the
// maker has set the message. The name map is moved into the controller, so it must not be read
// after SetAsset.
bool BuildAnimatorController(const ControllerSource& source, const std::vector<AnimationClip*>& clips,
                             AnimatorController& controller, std::string& error)
{
    controller.SetName(source.name.c_str());
    std::map<uint32_t, core::string> names;
    ControllerMaker maker(source, clips, controller.GetAllocator(), names, error);
    animation::ControllerConstant* constant = maker.Make();
    if (constant == nullptr)
        return false;
    // The clip ids in the leaves index this list, so it copies Used() in order.
    dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
    for (AnimationClip* clip : maker.Used())
        list.push_back(PPtr<AnimationClip>(clip));
    if (!controller.SetAsset(constant, uint32_t(BlobSize::CalculateSize(*constant, true)), std::move(names), list))
        return Fail(error, 1, "the controller constant is not valid");
    return true;
}

// ---- avatars --------------------------------------------------------------

namespace
{
// Cuts the path at its last slash and looks for the rest among the earlier nodes: 'Hips/Spine'
// looks for 'Hips', and 'Hips' for the root's empty path. The result is -1 for the root itself and
// for a node whose parent comes later or not at all.
int32_t ParentIndex(const std::vector<NodeSource>& nodes, size_t node)
{
    const std::string& path = nodes[node].path;
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
    for (size_t p = 0; p < node; ++p)
        if (nodes[p].path == parent)
            return int32_t(p);
    return -1;
}

// The rotation is normalised, so the text need not give a unit quaternion: 0 0 0 2 becomes 0 0 0
// 1.
math::trsX ToX(const NodeSource& node)
{
    math::trsX x;
    x.t = math::float3(node.t.x, node.t.y, node.t.z);
    x.q = math::normalize(math::float4(node.q.x, node.q.y, node.q.z, node.q.w));
    x.s = math::float3(node.s.x, node.s.y, node.s.z);
    return x;
}
} // namespace

// Builds a rig of the source's nodes with two equal poses, then, where the source asks for them, a
// human skeleton and a root-motion chain. Those two are cut-down copies of the rig with indices of
// their own, so each index here belongs to one of three skeletons and has to be translated between
// them.
bool BuildAvatar(const AvatarSource& source, Avatar& avatar, std::string& error)
{
    avatar.SetName(source.name.c_str());
    if (source.nodes.empty() || !source.nodes[0].path.empty())
        return Fail(error, 1, "the first node is the root, '.'");
    const int32_t count = int32_t(source.nodes.size());
    std::map<uint32_t, core::string> paths;
    // Finds a node by its exact path, or gives -1. The index serves the source nodes, the rig and
    // its pose alike, as they share one order.
    auto nodeOf = [&](const std::string& path) -> int32_t
    {
        for (int32_t n = 0; n < count; ++n)
            if (source.nodes[size_t(n)].path == path)
                return n;
        return -1;
    };
    memory::Allocator& allocator = avatar.GetAllocator();
    skeleton::Skeleton* rig = skeleton::CreateSkeleton(count, 0, allocator);
    skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose<math::trsX>(rig, allocator);
    for (int32_t n = 0; n < count; ++n)
    {
        const NodeSource& node = source.nodes[size_t(n)];
        // Refusing a child before its parent lets one forward pass fill in the parent ids. For
        // each node but the root, the id is then lower than the node's own index.
        if (n > 0 && ParentIndex(source.nodes, size_t(n)) < 0)
            return Fail(error, 1, "node '" + node.path + "' comes before its parent");
        rig->m_ID[n] = NameID(node.path);
        rig->m_Node[n].m_ParentId = n == 0 ? -1 : ParentIndex(source.nodes, size_t(n));
        pose->m_X[n] = ToX(node);
        paths.emplace(rig->m_ID[n], core::string(node.path.c_str()));
    }
    skeleton::SkeletonPose* defaultPose = skeleton::CreateSkeletonPose<math::trsX>(rig, allocator);
    skeleton::SkeletonPoseCopy(pose, defaultPose);

    human::Human* human = nullptr;
    if (!source.human.empty())
    {
        // The human skeleton: the root, the mapped bones and every node between them, in rig order.
        std::vector<bool> kept(size_t(count), false);
        kept[0] = true;
        for (const HumanBoneSource& bone : source.human)
        {
            int32_t n = nodeOf(bone.path);
            if (n < 0)
                return Fail(error, 1,
                            "human bone '" + std::string(human::BoneName(uint32_t(bone.bone))) + "' names no node '" +
                                bone.path + "'");
            // Climbs from the bone to the root and marks each node on the way, mapped or not. The
            // parent of a kept node is therefore kept as well, and the copy below finds an index
            // for it.
            for (; n >= 0; n = rig->m_Node[n].m_ParentId)
                kept[size_t(n)] = true;
        }
        std::vector<int32_t> humanIndex(size_t(count), -1);
        int32_t humanCount = 0;
        // Numbers the kept nodes without gaps, in rig order. Take the nodes ., Hips, Prop and
        // Hips/Spine, with Hips and Hips/Spine mapped: nodes 0, 1 and 3 are kept, and humanIndex
        // is 0, 1, -1, 2.
        for (int32_t n = 0; n < count; ++n)
            if (kept[size_t(n)])
                humanIndex[size_t(n)] = humanCount++;
        skeleton::Skeleton* humanSkeleton =
            skeleton::CreateSkeleton(humanCount, int32_t(source.human.size()), allocator);
        skeleton::SkeletonPose* reference = skeleton::CreateSkeletonPose<math::trsX>(humanSkeleton, allocator);
        for (int32_t n = 0; n < count; ++n)
        {
            const int32_t h = humanIndex[size_t(n)];
            if (h < 0)
                continue;
            humanSkeleton->m_ID[h] = rig->m_ID[n];
            // Ids and poses are copied as they are; the parent alone has to be translated to the
            // human skeleton's numbering.
            const int32_t parent = rig->m_Node[n].m_ParentId;
            humanSkeleton->m_Node[h].m_ParentId = parent < 0 ? -1 : humanIndex[size_t(parent)];
            reference->m_X[h] = pose->m_X[n];
        }
        human = memory::New<human::Human>(allocator);
        for (size_t b = 0; b < source.human.size(); ++b)
        {
            const HumanBoneSource& bone = source.human[b];
            const int32_t h = humanIndex[size_t(nodeOf(bone.path))];
            // An unmapped bone has the index -1 in the new Human, so any other value means that an
            // earlier entry named the same bone.
            if (human->m_HumanBoneIndex[bone.bone] != -1)
                return Fail(error, 1,
                            "human bone '" + std::string(human::BoneName(uint32_t(bone.bone))) + "' is mapped twice");
            human->m_HumanBoneIndex[bone.bone] = h;
            // A negative mass in the record leaves the value the new Human came with.
            if (bone.mass >= 0.0f)
                human->m_HumanBoneMass[bone.bone] = bone.mass;
            // One set of axes per mapped bone, in source order. The skeleton was created with room
            // for source.human.size() of them, and the node finds its own set by this id.
            humanSkeleton->m_Node[h].m_AxesId = int32_t(b);
            math::Axes& axes = humanSkeleton->m_AxesArray[b];
            axes.m_Type = uint32_t(bone.kind);
            axes.m_PreQ = math::normalize(math::float4(bone.pre.x, bone.pre.y, bone.pre.z, bone.pre.w));
            axes.m_PostQ = math::normalize(math::float4(bone.post.x, bone.post.y, bone.post.z, bone.post.w));
            axes.m_Sgn = math::float3(bone.sign.x, bone.sign.y, bone.sign.z);
            axes.m_Limit.m_Min = math::float3(bone.min.x, bone.min.y, bone.min.z);
            axes.m_Limit.m_Max = math::float3(bone.max.x, bone.max.y, bone.max.z);
            axes.m_Length = bone.length;
        }
        human->m_Skeleton.Reset(humanSkeleton);
        human->m_SkeletonPose.Reset(reference);
        // Hand and flag go together: a hand is made just where its flag is set, and its pointer is
        // left alone otherwise.
        if (source.leftHand)
            human->m_LeftHand.Reset(memory::New<hand::Hand>(allocator));
        if (source.rightHand)
            human->m_RightHand.Reset(memory::New<hand::Hand>(allocator));
        human->m_HasLeftHand = source.leftHand;
        human->m_HasRightHand = source.rightHand;
        human->m_ArmTwist = source.armTwist;
        human->m_ForeArmTwist = source.foreArmTwist;
        human->m_UpperLegTwist = source.upperLegTwist;
        human->m_LegTwist = source.legTwist;
        human->m_ArmStretch = source.armStretch;
        human->m_LegStretch = source.legStretch;
        human->m_Scale = source.scale;
        human->m_FeetSpacing = source.feetSpacing;
    }

    // Without a root-motion bone these go on to the constant as null, -1 and a default transform.
    skeleton::Skeleton* rootMotion = nullptr;
    int32_t rootBone = -1;
    math::trsX rootX;
    if (!source.rootMotionBone.empty())
    {
        rootBone = nodeOf(source.rootMotionBone);
        if (rootBone < 0)
            return Fail(error, 1, "the root-motion bone names no node '" + source.rootMotionBone + "'");
        // The chain from the root down to the bone.
        std::vector<int32_t> chain;
        // Inserting at the front turns the climb into a list from the top down. For Hips/Spine in
        // a rig of root, Hips and Spine the chain is 0, 1, 2. A chain has no branches, so the
        // parents below are simply -1, 0, 1.
        for (int32_t n = rootBone; n >= 0; n = rig->m_Node[n].m_ParentId)
            chain.insert(chain.begin(), n);
        rootMotion = skeleton::CreateSkeleton(int32_t(chain.size()), 0, allocator);
        for (size_t i = 0; i < chain.size(); ++i)
        {
            rootMotion->m_ID[i] = rig->m_ID[chain[i]];
            rootMotion->m_Node[i].m_ParentId = int32_t(i) - 1;
        }
        // The bone's own pose, read with its rig index and not with its place in the chain.
        rootX = pose->m_X[rootBone];
    }
    // The human part is null when no bones were mapped. The size of the finished constant is
    // worked out next, so nothing may be added to it after this call.
    animation::AvatarConstant* constant =
        animation::CreateAvatarConstant(rig, pose, defaultPose, human, rootMotion, rootBone, rootX, allocator);
    if (!avatar.SetAsset(constant, uint32_t(BlobSize::CalculateSize(*constant, true)), std::move(paths)))
        return Fail(error, 1, "the avatar constant is not valid");
    return true;
}
// ---- asset sets -----------------------------------------------------------

AnimationAssetSet::~AnimationAssetSet()
{
    // Controllers and avatars first: they refer to the clips.
    for (auto object = m_Objects.rbegin(); object != m_Objects.rend(); ++object)
        DestroySingleObject(*object);
}

bool AnimationAssetSet::Add(const std::string& fileName, const std::string& text, std::string& error)
{
    auto endsWith = [&fileName](const char* extension)
    {
        const size_t length = std::strlen(extension);
        // The name must be longer than the extension, so a file called just '.clip' is refused.
        return fileName.size() > length && fileName.compare(fileName.size() - length, length, extension) == 0;
    };
    bool parsed = false;
    if (endsWith(".clip"))
        parsed = ParseClipSource(text, m_Clips.emplace_back(), error);
    else if (endsWith(".controller"))
        parsed = ParseControllerSource(text, m_Controllers.emplace_back(), error);
    else if (endsWith(".avatar"))
        parsed = ParseAvatarSource(text, m_Avatars.emplace_back(), error);
    else
        error = "not a .clip, .controller or .avatar source";
    if (!parsed)
        error = fileName + ": " + error;
    return parsed;
}

// Goes through clips, controllers and avatars in that order, whatever the order of the Add calls,
// because a controller looks up its clips by name and reads their durations. Stops at the first
// failure and puts the kind and name of the asset in front of the message.
bool AnimationAssetSet::Build(std::string& error)
{
    std::vector<AnimationClip*> clips;
    for (const ClipSource& source : m_Clips)
    {
        AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
        // Stored before it is filled, so the destructor also destroys an object whose build
        // failed.
        m_Objects.push_back(clip);
        if (!BuildAnimationClip(source, *clip, error))
            return (error = "clip " + source.name + ": " + error), false;
        // The clip is woken before it joins the list, so the controllers get finished clips.
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        clips.push_back(clip);
    }
    for (const ControllerSource& source : m_Controllers)
    {
        AnimatorController* controller = Object::Produce<AnimatorController>(0, kMemAnimation);
        m_Objects.push_back(controller);
        if (!BuildAnimatorController(source, clips, *controller, error))
            return (error = "controller " + source.name + ": " + error), false;
    }
    for (const AvatarSource& source : m_Avatars)
    {
        Avatar* avatar = Object::Produce<Avatar>(0, kMemAnimation);
        m_Objects.push_back(avatar);
        if (!BuildAvatar(source, *avatar, error))
            return (error = "avatar " + source.name + ": " + error), false;
    }
    return true;
}

// Gives the objects consecutive ids in the order they were built: from a first id of 100, two
// clips and a controller get 100, 101 and 102. Before Build there are no objects, and the result
// is true with nothing written.
bool AnimationAssetSet::AddTo(SerializedFileWriter& writer, int64_t firstLocalID) const
{
    bool added = true;
    // AddObject stands before the &&, so it is called for each object even after one has failed. A
    // false result means that at least one was not added.
    for (size_t i = 0; i < m_Objects.size(); ++i)
        added = writer.AddObject(firstLocalID + int64_t(i), *m_Objects[i]) && added;
    return added;
}
} // namespace animation_builder
