/*
 * Joins plain C++ text and calls to the managed runtime for game scripts: it makes, compares and
 * cuts strings, logs lines and loads text assets. Comparisons work on the copy that Utf8 makes,
 * and both log functions go through Write. FindClass, TypeOfClass and CallSetter serve classes
 * that are known only by name.
 */
#include "Scripts/Game/Common/GameScriptSupport.h"

#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Services/ServiceInternalCalls.h"
#include "Scripts/Engine/Services/Services.h"
#include "corvid/ClassLibrary.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace game_scripts
{
corvid::String* Text(const char* utf8)
{
    return corvid::NewString(utf8);
}

std::string Utf8(const corvid::String* text)
{
    return text ? std::string(corvid::ToUTF8(text).c_str()) : std::string();
}

bool Contains(const corvid::String* text, const char* utf8)
{
    return text && Utf8(text).find(utf8) != std::string::npos;
}

bool Equals(const corvid::String* text, const char* utf8)
{
    return text && Utf8(text) == utf8;
}

// count is in UTF-16 units, not characters, and must not be negative, since it moves the pointer.
// "Item_07" after 5 is "07".
corvid::String* After(const corvid::String* text, int32_t count)
{
    if (!text || count >= text->length)
        return corvid::NewStringUTF16(u"", 0);
    return corvid::NewStringUTF16(text->Chars() + count, text->length - count);
}

namespace
{
// Uses up args, so each caller puts its own va_start and va_end around the call. vsnprintf ends
// line with a null even when it has to cut the text.
void Write(bool error, const char* format, va_list args)
{
    char line[512];
    std::vsnprintf(line, sizeof(line), format, args);
    if (error)
        OrreryEngine::Debug::LogError(corvid::NewString(line));
    else
        OrreryEngine::Debug::Log(corvid::NewString(line));
}
} // namespace

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(false, format, args);
    va_end(args);
}

void LogError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(true, format, args);
    va_end(args);
}

// A missing asset gives null with no log line from here; CSVReader::Read writes its own.
corvid::String* LoadText(corvid::String* path)
{
    using namespace OrreryEngine;
    CorvidImage* engine = corvid_class_get_image(const_cast<corvid::Class*>(corvid::ClassOf<Resources>::Get()));
    // The text-asset class when the engine's assembly names it, else any object.
    const corvid::Class* textAsset = corvid_class_from_name(engine, "OrreryEngine", "TextAsset");
    corvid::Object* asset = nullptr;
    if (textAsset)
        asset = Resources::Load(path, corvid_type_get_object(const_cast<corvid::Type*>(&textAsset->byValType)));
    else
        asset = Resources::LoadObject(path);
    if (!asset)
        return nullptr;
    return static_cast<corvid::String*>(service_icalls::TextAsset_Get_Custom_PropText.Get()(asset));
}
} // namespace game_scripts

namespace game_scripts
{
CorvidClass* FindClass(const char* assembly, const char* nameSpace, const char* name)
{
    CorvidAssembly* opened = corvid_domain_assembly_open(corvid_domain_get(), assembly);
    return opened ? corvid_class_from_name(corvid_assembly_get_image(opened), nameSpace, name) : nullptr;
}

corvid::ReflectionType* TypeOfClass(CorvidClass* klass)
{
    if (!klass)
        return nullptr;
    return corvid_type_get_object(const_cast<corvid::Type*>(&reinterpret_cast<corvid::Class*>(klass)->byValType));
}

void CallSetter(corvid::Object* target, const char* setter, void* argument)
{
    // The method is looked up on the target's run-time class by name and argument count alone, so
    // argument must already fit the setter's parameter type.
    CorvidClass* klass = corvid_object_get_class(reinterpret_cast<CorvidObject*>(target));
    CorvidMethod* method = corvid_class_get_method_from_name(klass, setter, 1);
    if (!method)
    {
        LogError("%s has no %s", corvid_class_get_name(klass), setter);
        return;
    }
    void* arguments[1] = {argument};
    CorvidException* thrown = nullptr;
    corvid_runtime_invoke(method, target, arguments, &thrown);
    // The invoke hands an exception back through thrown; without this raise it would be lost.
    if (thrown)
        corvid_raise_exception(thrown);
}

} // namespace game_scripts
