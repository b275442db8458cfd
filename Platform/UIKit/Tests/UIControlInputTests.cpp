/*
 * Checks the parser that turns one line of control input into a command. A table pairs lines with
 * the expected result, command type, numbers and texts, and a single loop runs through it.
 * Separate tests cover the wording of errors, optional null arguments, and the form that takes a
 * pointer with a length. The parser is called directly, so no application or run loop is needed.
 */
#include "Platform/UIKit/UIControlInput.h"

#include <gtest/gtest.h>

#include <string>

namespace uikittests
{
struct ParseCase
{
    const char* line;
    UIControlInput::ParseResult result;
    UIControlCommandType type;
    // Slots that a row leaves out are zero by aggregate initialisation, and they are compared as
    // well.
    double values[4];
    const char* text;
    const char* text2;
};

// Rows that yield no command carry Wait only as a filler, since the loop stops before comparing
// their type. Several accepted rows fix the treatment of surrounding text: leading blanks, a
// trailing carriage return as left by Windows line ends, and a comment after the command. Among
// the refused ones, "Resign" shows that case matters, "wait 1e9" that a finite number can still be
// out of range, and "1e999" that overflow is an error, unlike underflow.
const ParseCase kParseCases[] = {
    {"resign", UIControlInput::kParsedCommand, UIControlCommandType::ResignActive, {}, "", ""},
    {"  activate\r", UIControlInput::kParsedCommand, UIControlCommandType::BecomeActive, {}, "", ""},
    {"background # to the home screen",
     UIControlInput::kParsedCommand,
     UIControlCommandType::EnterBackground,
     {},
     "",
     ""},
    {"foreground", UIControlInput::kParsedCommand, UIControlCommandType::EnterForeground, {}, "", ""},
    {"memory-warning", UIControlInput::kParsedCommand, UIControlCommandType::MemoryWarning, {}, "", ""},
    {"\tterminate", UIControlInput::kParsedCommand, UIControlCommandType::Terminate, {}, "", ""},
    {"wait 0.25", UIControlInput::kParsedCommand, UIControlCommandType::Wait, {0.25}, "", ""},
    {"wait 0", UIControlInput::kParsedCommand, UIControlCommandType::Wait, {0}, "", ""},
    {"attitude 0 0 0.70710677 -0.70710677",
     UIControlInput::kParsedCommand,
     UIControlCommandType::Attitude,
     {0, 0, 0.70710677, -0.70710677},
     "",
     ""},
    {"rotation-rate 1e-3 -2 3",
     UIControlInput::kParsedCommand,
     UIControlCommandType::RotationRate,
     {1e-3, -2, 3},
     "",
     ""},
    {"gravity 0.5 -1 0", UIControlInput::kParsedCommand, UIControlCommandType::Gravity, {0.5, -1, 0}, "", ""},
    {"user-acceleration 0 0 1",
     UIControlInput::kParsedCommand,
     UIControlCommandType::UserAcceleration,
     {0, 0, 1},
     "",
     ""},
    {"acceleration 0 -1 0", UIControlInput::kParsedCommand, UIControlCommandType::Acceleration, {0, -1, 0}, "", ""},
    {"open-url orrery://a", UIControlInput::kParsedCommand, UIControlCommandType::OpenURL, {}, "orrery://a", ""},
    {"open-url orrery://a com.example.mail",
     UIControlInput::kParsedCommand,
     UIControlCommandType::OpenURL,
     {},
     "orrery://a",
     "com.example.mail"},
    // Nothing to do.
    {"", UIControlInput::kParsedNothing, UIControlCommandType::Wait, {}, "", ""},
    {"   \t ", UIControlInput::kParsedNothing, UIControlCommandType::Wait, {}, "", ""},
    {"# resign", UIControlInput::kParsedNothing, UIControlCommandType::Wait, {}, "", ""},
    // Malformed.
    {"Resign", UIControlInput::kParseError, UIControlCommandType::Wait, {}, "", ""},
    {"resign now", UIControlInput::kParseError, UIControlCommandType::Wait, {}, "", ""},
    {"wait", UIControlInput::kParseError, UIControlCommandType::Wait, {}, "", ""},
    {"wait -1", UIControlInput::kParseError, UIControlCommandType::Wait, {}, "", ""},
    {"wait 1e9", UIControlInput::kParseError, UIControlCommandType::Wait, {}, "", ""},
    {"wait nan", UIControlInput::kParseError, UIControlCommandType::Wait, {}, "", ""},
    {"attitude 0 0 1", UIControlInput::kParseError, UIControlCommandType::Wait, {}, "", ""},
    {"attitude 0 0 1 0 5", UIControlInput::kParseError, UIControlCommandType::Wait, {}, "", ""},
    {"gravity 1 2 3x", UIControlInput::kParseError, UIControlCommandType::Wait, {}, "", ""},
    {"gravity 1 inf 3", UIControlInput::kParseError, UIControlCommandType::Wait, {}, "", ""},
    {"acceleration 1 1e999 0", UIControlInput::kParseError, UIControlCommandType::Wait, {}, "", ""},
    // Underflow is still a finite number: the nearest double, a denormal or 0.
    {"rotation-rate 4.9e-324 -2.2e-310 1e-400",
     UIControlInput::kParsedCommand,
     UIControlCommandType::RotationRate,
     {4.9e-324, -2.2e-310, 0},
     "",
     ""},
    {"open-url", UIControlInput::kParseError, UIControlCommandType::Wait, {}, "", ""},
    {"open-url a b c", UIControlInput::kParseError, UIControlCommandType::Wait, {}, "", ""},
};

TEST(UIControlInputParse, Table)
{
    for (const ParseCase& c : kParseCases)
    {
        // Adds the input line to each failure message, as the rows share the same assertions.
        SCOPED_TRACE(c.line);
        UIControlCommand command;
        std::string error;
        UIControlInput::ParseResult result = UIControlInput::parseLine(c.line, &command, &error);
        // Fatal, because the checks below depend on which result it was. A mismatch therefore ends
        // the whole table, not just this row.
        ASSERT_EQ(result, c.result);
        if (result == UIControlInput::kParseError)
        {
            // A refused line must come with a reason. The contents of the command are not checked
            // after an error.
            EXPECT_FALSE(error.empty());
            continue;
        }
        if (result != UIControlInput::kParsedCommand)
            continue;
        EXPECT_EQ(command.type, c.type);
        // All four slots are compared whatever the command takes: "wait 0.25" must give 0.25 and
        // three zeros, so the parser may not leave stray values in unused slots.
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(command.values[i], c.values[i]);
        EXPECT_EQ(command.text, c.text);
        EXPECT_EQ(command.text2, c.text2);
    }
}

TEST(UIControlInputParse, ErrorNamesTheProblem)
{
    std::string error;
    // The command pointer may be null when only the verdict or the message is wanted.
    UIControlInput::parseLine("attitude 0 0 1", nullptr, &error);
    EXPECT_EQ(error, "attitude takes 4 number(s), got 3");
    UIControlInput::parseLine("gravity 1 2 3x", nullptr, &error);
    // The message quotes the whole word. A number with trailing characters is refused, not read as
    // 3.
    EXPECT_EQ(error, "\"3x\" is not a finite number");
    // A null line counts as an empty one, and the error pointer may be null too.
    EXPECT_EQ(UIControlInput::parseLine(nullptr, nullptr, nullptr), UIControlInput::kParsedNothing);
}

TEST(UIControlInputParse, LineIsReadWithinItsLengthAndANulMakesItMalformed)
{
    // The lengths are explicit because a plain literal would end at its first NUL. They count it:
    // "terminate" is 9 characters, the NUL 1 and "junk" 4, which makes 14.
    const std::string lines[] = {std::string("terminate\0junk", 14), std::string("wait 1\0", 7), std::string("\0", 1)};
    for (const std::string& line : lines)
    {
        std::string error;
        UIControlCommand command;
        // A parser that stopped at the NUL would take the first two lines for a valid terminate
        // and wait, and the third for an empty line.
        EXPECT_EQ(UIControlInput::parseLine(line.data(), line.size(), &command, &error), UIControlInput::kParseError);
        EXPECT_EQ(error, "contains a NUL character");
    }
    // Only the given length is read: what follows is another line.
    UIControlCommand command;
    const char* const script = "open-url orrery://a\nresign";
    EXPECT_EQ(UIControlInput::parseLine(script, 19, &command, nullptr), UIControlInput::kParsedCommand);
    EXPECT_EQ(command.type, UIControlCommandType::OpenURL);
    EXPECT_EQ(command.text, "orrery://a");
    // Empty, so nothing past the given length was taken for the optional second word.
    EXPECT_EQ(command.text2, "");
}
} // namespace uikittests
