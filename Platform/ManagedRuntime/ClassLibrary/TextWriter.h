#pragma once
// The class library's console output: System.IO.TextWriter (a character sink;
// the base discards what it is given) and System.Console, whose Write and
// WriteLine go to the writer SetOut installed.
//
//   class LogWriter : public corvid::TextWriter
//   {
//       void WriteChar(char16_t value) override;
//       void Write(corvid::String* text) override;   // the base writes each character
//   };
//   corvid::Console::SetOut(writer);                  // ArgumentNullException for null
//   corvid::Console::WriteLine(corvid::NewString("cast"));   // Write(text), then Write("\n")
//
// Console's writer is process-wide; a writer belongs to one thread at a time.
#include "corvid/ClassLibrary.h"

namespace corvid
{
class TextWriter : public Object
{
public:
    virtual ~TextWriter() = default;
    virtual void WriteChar(char16_t) {}
    // Each character of the text through WriteChar; null writes nothing.
    virtual void Write(String* text);
    void WriteLine(String* text);
};

class Console : public Object
{
public:
    // A discarding writer until SetOut.
    static inline TextWriter* s_Out = nullptr;

    static TextWriter* get_Out();
    static void SetOut(TextWriter* newOut);
    static void Write(String* text) { get_Out()->Write(text); }
    static void WriteLine(String* text) { get_Out()->WriteLine(text); }
};

namespace textwriter_detail
{
bool RegisterTextWriterClasses(Image* corlib);
} // namespace textwriter_detail
} // namespace corvid
