/*
 * Brings up the engine's value types for scripts and holds helpers shared by the math classes: the
 * internal-call slots, exception raising, allocation and text formatting. RegisterEngineValueTypes
 * first fills g_Annotations, then runs the per-group registrations, and last the Mathf
 * initialisers. The formatter follows the .NET placeholder style, building a std::string that
 * Format turns into a managed one.
 */
#include "Scripts/Engine/Math/EngineValueTypes.h"

#include "Scripts/Engine/Math/Curves.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/IntegerValueTypes.h"
#include "Scripts/Engine/Math/MathSupport.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Engine/Math/ValueTypeInternalCalls.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <cstdio>
#include <cstdlib>

namespace OrreryEngine
{
namespace value_icalls
{
// Defines the slots that other sources, such as the curves, call through value_icalls.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/Math/ValueTypeInternalCalls.def"
#undef ORRERY_ICALL
} // namespace value_icalls

namespace math_support
{
// The message goes in as an argument to "%s", so a percent sign in it is printed and not read as a
// format.
void RaiseIndexOutOfRange(const char* message)
{
    corvid::RaiseException("System", "IndexOutOfRangeException", "%s", message);
}

corvid::Object* AllocateInstance(const corvid::Class* klass)
{
    return corvid_object_new(const_cast<corvid::Class*>(klass));
}

// Replaces {index} and {index:Fn} with the arguments. With 1.5f as argument 0, "x={0:F2}" gives
// "x=1.50", while "{{0}}" gives "{0}". An index without an argument adds nothing.
std::string FormatText(const char* literal, std::initializer_list<FormatArgument> arguments)
{
    std::string out;
    const FormatArgument* args = arguments.begin();
    const size_t count = arguments.size();
    for (const char* p = literal; *p; ++p)
    {
        // A doubled brace stands for one. The increment here skips the first and the loop's own
        // increment skips the second.
        if ((*p == '{' && p[1] == '{') || (*p == '}' && p[1] == '}'))
        {
            out += *p++;
            continue;
        }
        if (*p != '{')
        {
            out += *p;
            continue;
        }
        char* end = nullptr;
        const unsigned long index = std::strtoul(p + 1, &end, 10);
        // -1 means that no F format was given, which selects the general float form below.
        int decimals = -1;
        if (*end == ':' && (end[1] == 'F' || end[1] == 'f'))
            decimals = int(std::strtol(end + 2, &end, 10));
        // Skips whatever is left before the closing brace, so a format other than F is ignored.
        while (*end && *end != '}')
            ++end;
        if (index < count)
        {
            const FormatArgument& argument = args[index];
            char buffer[64];
            switch (argument.kind)
            {
            case FormatArgument::kFloat:
                // The cap of 15 keeps the text inside the buffer: the largest float has 39 digits
                // before the point, so sign, digits, point and 15 decimals make 56 characters plus
                // the terminator. Without a format, nine significant digits are enough to tell any
                // two floats apart.
                if (decimals >= 0)
                    std::snprintf(buffer, sizeof buffer, "%.*f", decimals > 15 ? 15 : decimals,
                                  double(argument.number));
                else
                    std::snprintf(buffer, sizeof buffer, "%.9g", double(argument.number));
                out += buffer;
                break;
            case FormatArgument::kInteger:
                std::snprintf(buffer, sizeof buffer, "%d", argument.integer);
                out += buffer;
                break;
            case FormatArgument::kText:
                out += argument.text;
                break;
            }
        }
        // The literal ended inside a placeholder. Going on would let the loop's increment step
        // past the terminator.
        if (!*end)
            break;
        // Leaves p on the closing brace; the loop's increment then moves beyond it.
        p = end;
    }
    return out;
}

corvid::String* Format(const char* literal, std::initializer_list<FormatArgument> arguments)
{
    return corvid::NewString(FormatText(literal, arguments).c_str());
}

// Filled by RegisterEngineValueTypes and read by the type registrations when they attach
// attributes.
Annotations g_Annotations;
} // namespace math_support

namespace
{
using namespace math_support;

// Looks the attribute class up in the image (or, for corlib classes, in
// corlib) and registers it there when it is missing.
template <class T>
const corvid::Class* FindOrRegisterAttribute(corvid::Image* image, const char* nameSpace, const char* name)
{
    if (const corvid::Class* existing = corvid_class_from_name(image, nameSpace, name))
        return existing;
    // The template keyword is needed because the builder's type depends on T.
    return corvid::ClassBuilder<T>(image, nameSpace, name).template Parent<corvid::Attribute>().Sealed().Register();
}
} // namespace

// Returns false for a null image or at the first step that fails; types registered before that
// step are not removed here.
bool RegisterEngineValueTypes(corvid::Image* image)
{
    if (!image)
        return false;
    // The attribute classes must exist first, since registrations such as RegisterCurveTypes
    // attach them to their types.
    Annotations& a = g_Annotations;
    a.usedByNativeCode = FindOrRegisterAttribute<UsedByNativeCodeAttribute>(image, "OrreryEngine.Scripting",
                                                                            "UsedByNativeCodeAttribute");
    a.requiredByNativeCode = FindOrRegisterAttribute<RequiredByNativeCodeAttribute>(image, "OrreryEngine.Scripting",
                                                                                    "RequiredByNativeCodeAttribute");
    a.nativeType = FindOrRegisterAttribute<NativeTypeAttribute>(image, "OrreryEngine.Bindings", "NativeTypeAttribute");
    a.defaultMember = FindOrRegisterAttribute<DefaultMemberAttribute>(corvid_get_corlib(), "System.Reflection",
                                                                      "DefaultMemberAttribute");
    bool ok = a.usedByNativeCode && a.requiredByNativeCode && a.nativeType && a.defaultMember;

    // Fields name the classes of their values, so vectors come first.
    ok = ok && RegisterVectorTypes(image);
    ok = ok && RegisterMathfAndColours(image);
    ok = ok && RegisterQuaternionAndMatrix(image);
    ok = ok && RegisterCurveTypes(image);
    ok = ok && RegisterGeometryTypes(image);
    ok = ok && RegisterIntegerValueTypes(image);
    if (!ok)
        return false; // the class registration logged why
    // Class initialisers, in dependency order.
    MathfInternal::StaticConstructor();
    // Runs only once every type is registered, and after MathfInternal.
    Mathf::StaticConstructor();
    return true;
}
} // namespace OrreryEngine
