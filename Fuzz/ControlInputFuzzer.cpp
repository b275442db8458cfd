// Bytes -> control-input lines, split at newlines as the reader does -> each
// parsed; what parses is checked against the command table's rules.
//
//   ControlInputFuzzer -max_total_time=600 /tmp/ci-corpus
#include "Platform/UIKit/UIControlInput.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace control_input_fuzzer
{
// Takes a length because the line points into the fuzzer's input and has no terminator; the
// precision in the format stops the print at its end.
[[noreturn]] void Fail(const char* what, const char* line, size_t length)
{
    fprintf(stderr, "ControlInputFuzzer: %s: \"%.*s\"\n", what, int(length), line);
    abort();
}

// How many entries of command.values ParseOne checks for being finite. A new command that carries
// numbers needs a case here, or the default of 0 leaves them unchecked.
int NumberCount(UIControlCommandType type)
{
    switch (type)
    {
    case UIControlCommandType::Wait:
        return 1;
    case UIControlCommandType::Attitude:
        return 4;
    case UIControlCommandType::RotationRate:
    case UIControlCommandType::Gravity:
    case UIControlCommandType::UserAcceleration:
    case UIControlCommandType::Acceleration:
        return 3;
    default:
        return 0;
    }
}

void ParseOne(const char* line, size_t length)
{
    UIControlCommand command;
    std::string error;
    const UIControlInput::ParseResult result = UIControlInput::parseLine(line, length, &command, &error);
    const bool hasNul = memchr(line, '\0', length) != nullptr;
    if (result == UIControlInput::kParseError)
    {
        if (error.empty())
            Fail("a malformed line without a reason", line, length);
        return;
    }
    // Reached only when the parser did not report an error. The comparison of the two forms
    // further down depends on it, since a C string would end at the NUL.
    if (hasNul)
        Fail("a line holding a NUL character was accepted", line, length);
    if (result != UIControlInput::kParsedCommand)
        return;
    for (int i = 0; i < NumberCount(command.type); ++i)
        if (!std::isfinite(command.values[i]))
            Fail("a command with a number that is not finite", line, length);
    // Both limits are included. The negated form also fails for NaN, which compares false with
    // everything.
    if (command.type == UIControlCommandType::Wait && !(command.values[0] >= 0 && command.values[0] <= 86400))
        Fail("a wait outside 0 to 86400 seconds", line, length);
    if (command.type == UIControlCommandType::OpenURL && command.text.empty())
        Fail("open-url without a URL", line, length);
    // Without a NUL the C-string form reads the same line: both forms agree.
    UIControlCommand again;
    if (UIControlInput::parseLine(std::string(line, length).c_str(), &again, nullptr) != result ||
        again.type != command.type || again.text != command.text || again.text2 != command.text2)
        Fail("the two parsing forms disagree", line, length);
}
} // namespace control_input_fuzzer

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i)
    {
        // Running to i == size ends a last line that has no newline, and testing that first keeps
        // text[size] from being read. "a\n\nb" yields [0, 1) and [3, 4).
        if (i == size || text[i] == '\n')
        {
            // Empty lines and lines over the limit are dropped, not cut.
            if (i > start && i - start <= UIControlInput::kMaxLineLength)
                control_input_fuzzer::ParseOne(text + start, i - start);
            start = i + 1;
        }
    }
    return 0;
}
