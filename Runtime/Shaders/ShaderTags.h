#pragma once
// Shader tags: tag keys and values ("LIGHTMODE" = "FORWARDBASE", "QUEUE" =
// "Transparent") interned into dense ids; texts compare ignoring ASCII case and
// keep the spelling registered first. 0 is the invalid tag and the empty text.
//
//   shadertag::Initialize();                                   // the built-ins
//   ShaderTagID queue = shadertag::GetShaderTagID("queue");     // == shadertag::kQueue
//   core::string text = shadertag::GetShaderTagName(queue);    // "QUEUE"
//
// GetShaderTagID and GetShaderTagName may be called from any thread between
// Initialize and Cleanup.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

struct ShaderTagID
{
    int32_t id = 0;

    constexpr ShaderTagID() = default;
    constexpr explicit ShaderTagID(int32_t value) : id(value) {}
    constexpr bool IsValid() const { return id != 0; }
    constexpr bool operator==(const ShaderTagID& o) const { return id == o.id; }
    constexpr bool operator!=(const ShaderTagID& o) const { return id != o.id; }
    constexpr bool operator<(const ShaderTagID& o) const { return id < o.id; }
};

// The kind of a pass: the position of its "LIGHTMODE" value among the light modes.
enum ShaderPassType
{
    kPassAlways = 0,
    kPassVertex,
    kPassVertexLM,
    kPassVertexLMRGBM,
    kPassForwardBase,
    kPassForwardAdd,
    kPassLightPrePassBase,
    kPassLightPrePassFinal,
    kPassShadowCaster,
    kPassShadowCollector,
    kPassDeferred,
    kPassMeta,
    kPassMotionVectors,
    kPassNeverExecuted,
    kPassSRPDefaultUnlit,
    kShaderPassTypeCount
};

namespace shadertag
{
constexpr ShaderTagID kInvalid(0);
constexpr ShaderTagID kLightMode(1);
constexpr ShaderTagID kShadowCaster(2);
constexpr ShaderTagID kShadowCollector(3);
constexpr ShaderTagID kVertex(4);
constexpr ShaderTagID kVertexLM(5);
constexpr ShaderTagID kVertexLMRGBM(6);
constexpr ShaderTagID kTrue(7);
constexpr ShaderTagID kQueue(8);
constexpr ShaderTagID kRequireOptions(9);
constexpr ShaderTagID kForceNoShadowCasting(10);
constexpr ShaderTagID kIgnoreProjector(11);
constexpr ShaderTagID kShadowSupport(12);
constexpr ShaderTagID kPassFlags(13);
constexpr ShaderTagID kRenderType(14);
constexpr ShaderTagID kDisableBatching(15);
constexpr ShaderTagID kLodFading(16);
constexpr ShaderTagID kRenderPipeline(17);

// The tag id of each pass type's light-mode name, filled by Initialize.
extern ShaderTagID kPassLightModeTagNameIDs[kShaderPassTypeCount];
// The light-mode names in pass-type order.
extern const char* const kPassLightModeNames[kShaderPassTypeCount];

void Initialize();
void Cleanup();
ShaderTagID GetShaderTagID(const char* text);
inline ShaderTagID GetShaderTagID(const core::string& text)
{
    return GetShaderTagID(text.c_str());
}
// "" for 0, "<unknown tag>" for an id no text has.
core::string GetShaderTagName(ShaderTagID tag);
// The pass type whose light-mode tag is the argument, -1 when none is.
int FindPassTypeByLightModeTag(ShaderTagID tag);
} // namespace shadertag
