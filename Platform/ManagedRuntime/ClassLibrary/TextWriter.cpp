/*
 * Sends console text to one replaceable, process-wide writer. Console passes its calls to the
 * writer in s_Out, which is created on first use if none was set. The base writer splits a string
 * into characters for WriteChar, so a derived class can override either whole strings or single
 * characters.
 */
#include "Platform/ManagedRuntime/ClassLibrary/TextWriter.h"

#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

namespace corvid
{
void TextWriter::Write(String* text)
{
    if (!text)
        return;
    for (int32_t i = 0; i < text->length; ++i)
        WriteChar(text->Chars()[i]);
}

void TextWriter::WriteLine(String* text)
{
    Write(text);
    // Goes through the virtual Write again, so an override sees the line break as its own call,
    // and null text still ends the line.
    Write(NewString("\n"));
}

TextWriter* Console::get_Out()
{
    if (!s_Out)
    {
        s_Out = static_cast<TextWriter*>(corvid_object_new(const_cast<Class*>(ClassOf<TextWriter>::Get())));
        if (!s_Out)
            RaiseException("System", "OutOfMemoryException", "cannot create the console's writer");
    }
    return s_Out;
}

void Console::SetOut(TextWriter* newOut)
{
    if (!newOut)
        RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: newOut");
    s_Out = newOut;
}

namespace textwriter_detail
{
bool RegisterTextWriterClasses(Image* corlib)
{
    // WriteChar and Write share one registered name and differ only in their parameter type.
    bool ok = CORVID_CLASS(corlib, TextWriter, "System.IO", "TextWriter")
                  .Method<&TextWriter::WriteChar>("Write", kMethodVirtual)
                  .Method<&TextWriter::Write>("Write", kMethodVirtual)
                  .Method<&TextWriter::WriteLine>("WriteLine")
                  .Register() != nullptr;
    ok &= CORVID_CLASS(corlib, Console, "System", "Console")
              .Sealed()
              .StaticField("s_Out", &Console::s_Out, kFieldPrivate)
              .Method<&Console::get_Out>("get_Out")
              .Method<&Console::SetOut>("SetOut")
              .Method<&Console::Write>("Write")
              .Method<&Console::WriteLine>("WriteLine")
              .Register() != nullptr;
    return ok;
}
} // namespace textwriter_detail
} // namespace corvid
