#pragma once
// The shader properties, keywords, tags and helper-object names of the image
// effects and the water, from EffectNames.def:
//
//   material->SetTexture(effect_names::Text(effect_names::kNameReflectionTexture), texture);
//   for (const effect_names::EffectName& name : effect_names::AllNames()) ...   // the shader checks
//
// Constant data; Text makes a new managed string (main thread, like all script code).
#include "corvid/corvid.h"

#include <cstddef>

namespace effect_names
{
#define ORRERY_EFFECT_NAME(id, kind, text, shader) inline constexpr const char kName##id[] = text;
#include "Scripts/Game/Effects/EffectNames.def"
#undef ORRERY_EFFECT_NAME

enum class NameKind
{
    Property,
    Keyword,
    Tag,
    TagValue,
    Object
};

struct EffectName
{
    NameKind kind;
    const char* text;
    const char* shader; // "" when no shader declares it
};

// Every line of the list, in its order.
const EffectName* AllNames(size_t& count);

corvid::String* Text(const char* name);
} // namespace effect_names
