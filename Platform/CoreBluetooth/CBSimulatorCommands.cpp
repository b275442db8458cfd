// The control input's "rod" lines (listed in README): each is checked when it
// is read and run later on the main run loop, so one interpreter does both.
#include "Libraries/Plugins/iOS/RodFrame/GSensorFrame.h"
#include "Platform/CoreBluetooth/CBSimulator.h"
#include "Platform/UIKit/UIControlInput.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace cbsim
{
// Raw frames may be longer than any real one, to feed the link hostile input.
constexpr size_t kMaxRawFrameBytes = 512;
// Each step becomes its own block on the run loop as soon as the command runs, so this also bounds
// how many blocks one line can queue.
constexpr int kMaxReelSteps = 10000;
constexpr long kMaxTruncatedFrames = 1000000;

// Takes the word only if strtod uses all of it: an empty word, "5x", "nan" and "inf" are refused,
// as is anything outside the inclusive range. `*value` is written only on success, so a caller's
// default survives a failure.
bool Number(const std::string& word, double lowest, double highest, double* value)
{
    errno = 0;
    char* end = nullptr;
    double v = strtod(word.c_str(), &end);
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v) || v < lowest || v > highest)
        return false;
    *value = v;
    return true;
}

// Same contract as Number. Base 0 lets the prefix pick the radix: "16" and "0x10" both give 16,
// while "010" is octal and gives 8.
bool Integer(const std::string& word, long lowest, long highest, long* value)
{
    errno = 0;
    char* end = nullptr;
    long v = strtol(word.c_str(), &end, 0);
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || v < lowest || v > highest)
        return false;
    *value = v;
    return true;
}

// Returns the zero-based key index, or -1 for an unknown word. The numbers users type start at 1,
// so "3" and "mode1" both give 2; the order of kNames therefore has to match the key indices of
// gsensor.
int KeyByName(const std::string& word)
{
    static const char* const kNames[gsensor::kKeyCount] = {"speed", "back", "mode1", "mode2", "fifth"};
    for (int k = 0; k < gsensor::kKeyCount; ++k)
        if (word == kNames[k] || word == std::to_string(k + 1))
            return k;
    return -1;
}

bool Hex(const std::string& text, NSData* bytes)
{
    // Two digits make a byte, so an odd count is refused and 512 bytes means at most 1024 digits.
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > kMaxRawFrameBytes)
        return false;
    bytes->clear();
    for (size_t i = 0; i < text.size(); i += 2)
    {
        // One pair is parsed at a time: "1aff" gives 0x1A, then 0xFF.
        char pair[3] = {text[i], text[i + 1], '\0'};
        char* end = nullptr;
        long v = strtol(pair, &end, 16);
        // strtol also accepts leading blanks and signs, so " 5" or "+5" would pass as a byte
        // without the isxdigit test. A bad second digit leaves `end` short of the terminator.
        // Bytes already pushed stay in the vector on failure.
        if (*end != '\0' || !isxdigit(static_cast<unsigned char>(pair[0])))
            return false;
        bytes->push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Checks the words; runs them too when `run`. False with the reason otherwise.
bool Interpret(const std::vector<std::string>& a, bool run, std::string* why)
{
    // Stores the reason and returns false, so a branch can report and leave in one statement.
    auto fail = [why](const std::string& reason)
    {
        *why = reason;
        return false;
    };
    if (a.empty())
        return fail("expects a command: power, advertise, bystander, rate, pose, axes, press, release, reel, swing, "
                    "frame or fail");
    const std::string& verb = a[0];
    // Words after the verb, so a[n] is the last one. Every branch tests n before it reads a[1] or
    // beyond, and short-circuiting keeps those reads in range.
    const size_t n = a.size() - 1;
    if (verb == "power")
    {
        static const std::pair<const char*, CBManagerState> kStates[] = {{"on", CBManagerStatePoweredOn},
                                                                         {"off", CBManagerStatePoweredOff},
                                                                         {"resetting", CBManagerStateResetting},
                                                                         {"unsupported", CBManagerStateUnsupported},
                                                                         {"unauthorized", CBManagerStateUnauthorized},
                                                                         {"unknown", CBManagerStateUnknown}};
        // The count is tested inside the loop, so a missing or surplus word matches no entry and
        // ends in the same message as an unknown state.
        for (const auto& s : kStates)
            if (n == 1 && a[1] == s.first)
            {
                if (run)
                    SetPowerState(s.second);
                return true;
            }
        return fail("power takes on, off, resetting, unsupported, unauthorized or unknown");
    }
    if (verb == "advertise")
    {
        if (n == 1 && a[1] == "off")
        {
            if (run)
                StopAdvertising();
            return true;
        }
        if (n < 1 || n > 3)
            return fail("advertise takes NAME (\"-\" for none) [S|c] [FFF2 PROPERTIES], or off");
        // Begins with the defaults of RodConfig; words left out keep them, so "advertise -"
        // changes only the name fields.
        RodConfig config;
        config.hasName = a[1] != "-";
        config.name = config.hasName ? a[1] : "";
        if (n >= 2)
        {
            if (a[2] != "S" && a[2] != "c")
                return fail("advertise: the frame form is S or c");
            config.form = a[2] == "S" ? FrameForm::Plain : FrameForm::Scrambled;
        }
        // Preloaded with the default because Integer runs only when the third word is present. Hex
        // such as 0x0C is accepted here.
        long properties = config.writeProperties;
        if (n == 3 && !Integer(a[3], 0, 255, &properties))
            return fail("advertise: the FFF2 properties are a number from 0 to 255");
        config.writeProperties = static_cast<uint32_t>(properties);
        if (run)
            AdvertiseRod(config);
        return true;
    }
    if (verb == "bystander")
    {
        if (n != 1)
            return fail("bystander takes NAME (\"-\" for none)");
        if (run)
            AddBystander(a[1] != "-" ? a[1] : "", a[1] != "-");
        return true;
    }
    if (verb == "rate")
    {
        double hz = 0;
        if (n != 1 || !Number(a[1], 1, 1000, &hz))
            return fail("rate takes 1 to 1000 frames per second");
        if (run)
            SetFrameRate(hz);
        return true;
    }
    if (verb == "pose")
    {
        double v[3];
        if (n != 3 || !Number(a[1], -360, 360, &v[0]) || !Number(a[2], -90, 90, &v[1]) ||
            !Number(a[3], -360, 360, &v[2]))
            return fail("pose takes YAW PITCH ROLL in degrees (pitch -90 to 90)");
        if (run)
            SetPose(v[0], v[1], v[2]);
        return true;
    }
    if (verb == "axes")
    {
        long v[3];
        if (n != 3 || !Integer(a[1], 0, 65535, &v[0]) || !Integer(a[2], 0, 65535, &v[1]) ||
            !Integer(a[3], 0, 65535, &v[2]))
            return fail("axes takes X Y Z, each 0 to 65535");
        if (run)
            SetAxes(uint16_t(v[0]), uint16_t(v[1]), uint16_t(v[2]));
        return true;
    }
    if (verb == "press" || verb == "release")
    {
        // A wrong word count and an unknown key both end up as -1 and share one message.
        int key = n == 1 ? KeyByName(a[1]) : -1;
        if (key < 0)
            return fail(verb + " takes a key: speed, back, mode1, mode2, fifth or 1 to 5");
        if (run)
            SetKey(key, verb == "press");
        return true;
    }
    if (verb == "reel")
    {
        // Zero is refused because it has no direction and would queue nothing. `interval` keeps
        // 0.1 s when the second word is absent.
        long steps = 0;
        double interval = 0.1;
        if (n < 1 || n > 2 || !Integer(a[1], -kMaxReelSteps, kMaxReelSteps, &steps) || steps == 0 ||
            (n == 2 && !Number(a[2], 0.01, 10, &interval)))
            return fail("reel takes STEPS (non-zero, negative backwards) and optional SECONDS per step (0.01 to 10)");
        if (run)
            Reel(static_cast<int>(steps), interval);
        return true;
    }
    if (verb == "swing")
    {
        static const std::pair<const char*, Swing> kSwings[] = {
            {"cast", Swing::Cast}, {"strike", Swing::Strike}, {"pull", Swing::Pull}};
        for (const auto& s : kSwings)
            if (n == 1 && a[1] == s.first)
            {
                if (run)
                    PlaySwing(s.second);
                return true;
            }
        return fail("swing takes cast, strike or pull");
    }
    if (verb == "frame")
    {
        NSData bytes;
        if (n != 1 || !Hex(a[1], &bytes))
            return fail("frame takes 1 to 512 bytes as hex digits without spaces");
        // The result is not passed on: with no rod link up, the radio logs the dropped frame and
        // the command still counts as accepted.
        if (run)
            SendRawFrame(bytes);
        return true;
    }
    if (verb == "fail")
    {
        if (n == 1 && (a[1] == "connect" || a[1] == "discovery" || a[1] == "disconnect"))
        {
            // The words are already known to be good here, so a check ends before anything is
            // armed or dropped.
            if (!run)
                return true;
            // "disconnect" acts on the present link at once, while the other two only arm a
            // failure that a later connection attempt uses up.
            if (a[1] == "disconnect")
                DropLink();
            else
                FailNext(a[1] == "connect" ? Failure::Connect : Failure::Discovery);
            return true;
        }
        long count = 0;
        // The upper bound also keeps the count within int for the cast below.
        if (n == 2 && a[1] == "frames" && Integer(a[2], 1, kMaxTruncatedFrames, &count))
        {
            if (run)
                TruncateFrames(static_cast<int>(count));
            return true;
        }
        return fail("fail takes connect, discovery, disconnect or frames COUNT");
    }
    return fail("unknown command \"" + verb + "\"");
}
} // namespace cbsim

// Dry run: walks the same branches as ApplyControlCommand but touches no simulator state. `error`
// may be null, in which case the reason goes to a scratch string.
bool cbsim::ParseControlCommand(const std::vector<std::string>& arguments, std::string* error)
{
    std::string scratch;
    return Interpret(arguments, false, error != nullptr ? error : &scratch);
}

// Checks the words again while running them, so a malformed line does nothing; its reason is
// dropped because nobody is left to hear it.
void cbsim::ApplyControlCommand(const std::vector<std::string>& arguments)
{
    std::string ignored;
    Interpret(arguments, true, &ignored);
}

namespace cbsim
{
bool ParseFamily(const std::vector<std::string>& arguments, std::string* error)
{
    return ParseControlCommand(arguments, error);
}
void ApplyFamily(const std::vector<std::string>& arguments)
{
    ApplyControlCommand(arguments);
}
// Must outlive its registration, since the control input is given its address; at namespace scope
// it lasts for the whole run. The arguments handed to both functions have to start at the verb, as
// Interpret reads a[0] as the command.
const UIControlCommandFamily kRodFamily = {"rod", ParseFamily, ApplyFamily};
// Its constructor runs during static initialisation, so the family is added without any explicit
// call from elsewhere. It has to stay below kRodFamily.
struct RodFamilyRegistrar
{
    RodFamilyRegistrar() { UIControlInput::addCommandFamily(&kRodFamily); }
} s_RodFamilyRegistrar;
} // namespace cbsim
