/*
 * Expands EffectNames.def into one constant table and hands it out by pointer and count.
 */
#include "Scripts/Game/Effects/EffectNames.h"

namespace effect_names
{
namespace
{
// Rows keep the .def order; the macro drops each id.
const EffectName s_Names[] = {
#define ORRERY_EFFECT_NAME(id, kind, text, shader) {NameKind::kind, text, shader},
#include "Scripts/Game/Effects/EffectNames.def"
#undef ORRERY_EFFECT_NAME
};
} // namespace

const EffectName* AllNames(size_t& count)
{
    count = sizeof(s_Names) / sizeof(s_Names[0]);
    return s_Names;
}

corvid::String* Text(const char* name)
{
    return corvid::NewString(name);
}
} // namespace effect_names
