// The tonemapper's passes (Tonemapper.shader), one define each. Fixed
// operators scale by _ExposureAdjustment; the user curve looks luminance up
// in _Curve over _RangeScale. The adaptive operators measure log luminance in
// a halving chain, adapt the 1 x 1 state in _SmallTex and map with
// _HdrParams (x middle grey, w white squared).
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vUV;
void main()
{
    vUV = in_TEXCOORD0;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform highp sampler2D _MainTex;
uniform highp sampler2D _SmallTex;
uniform highp sampler2D _Curve;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _ExposureAdjustment;
uniform highp float _RangeScale;
uniform highp float _AdaptionSpeed;
uniform highp vec4 _HdrParams;
in highp vec2 vUV;
out highp vec4 fragColor;
const highp vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);
const highp float kEpsilon = 1e-4;

highp float Luminance(highp vec3 c)
{
    return dot(c, kLuma);
}
// The four texels around the sample, averaged: one halving step.
highp vec4 Box(highp vec2 uv)
{
    highp vec2 d = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (texture(_MainTex, uv + d) + texture(_MainTex, uv - d) + texture(_MainTex, uv + vec2(d.x, -d.y)) +
                   texture(_MainTex, uv + vec2(-d.x, d.y)));
}
highp vec3 Filmic(highp vec3 x)
{
    const highp float A = 0.15, B = 0.50, C = 0.10, D = 0.20, E = 0.02, F = 0.30;
    return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}
// Reinhard against the adapted average luminance.
highp vec4 Adaptive(highp vec4 color, bool withWhite)
{
    highp float average = max(texture(_SmallTex, vec2(0.5)).r, kEpsilon);
    highp float lum = Luminance(color.rgb);
    highp float scaled = lum * _HdrParams.x / average;
    highp float mapped = withWhite ? scaled * (1.0 + scaled / _HdrParams.w) / (1.0 + scaled) : scaled / (1.0 + scaled);
    return vec4(color.rgb * (mapped / max(lum, kEpsilon)), color.a);
}
void main()
{
    highp vec4 color = texture(_MainTex, vUV);
#if defined(PASS_ADAPTIVE)
    fragColor = Adaptive(color, false);
#elif defined(PASS_LOG_LUMINANCE)
    // The first halving: the log luminance of the square copy.
    highp float l = 0.0;
    highp vec2 d = _MainTex_TexelSize.xy * 0.5;
    l += log(Luminance(texture(_MainTex, vUV + d).rgb) + kEpsilon);
    l += log(Luminance(texture(_MainTex, vUV - d).rgb) + kEpsilon);
    l += log(Luminance(texture(_MainTex, vUV + vec2(d.x, -d.y)).rgb) + kEpsilon);
    l += log(Luminance(texture(_MainTex, vUV + vec2(-d.x, d.y)).rgb) + kEpsilon);
    fragColor = vec4(vec3(l * 0.25), 1.0);
#elif defined(PASS_ADAPT)
    // Blended over the kept state: a step towards the new average, about one
    // 60th of a second's worth at the adaptation speed.
    highp float average = exp(texture(_MainTex, vec2(0.5)).r);
    fragColor = vec4(vec3(average), clamp(1.0 - exp(-_AdaptionSpeed / 60.0), 0.0, 1.0));
#elif defined(PASS_ADAPT_FIRST)
    fragColor = vec4(vec3(exp(texture(_MainTex, vec2(0.5)).r)), 1.0);
#elif defined(PASS_CURVE)
    highp float lum = Luminance(color.rgb);
    // The curve is grey: one channel (green) reads it.
    highp float mapped = texture(_Curve, vec2(clamp(lum * _RangeScale, 0.0, 1.0), 0.5)).g;
    fragColor = vec4(color.rgb * (mapped / max(lum, kEpsilon)), color.a);
#elif defined(PASS_PHOTOGRAPHIC)
    fragColor = vec4(1.0 - exp(-color.rgb * _ExposureAdjustment), color.a);
#elif defined(PASS_FILMIC)
    const highp float W = 11.2;
    fragColor = vec4(Filmic(color.rgb * _ExposureAdjustment * 2.0) / Filmic(vec3(W)), color.a);
#elif defined(PASS_OPTIMIZED)
    highp vec3 x = max(vec3(0.0), color.rgb * _ExposureAdjustment - 0.004);
    highp vec3 gamma = (x * (6.2 * x + 0.5)) / (x * (6.2 * x + 1.7) + 0.06);
    fragColor = vec4(pow(gamma, vec3(2.2)), color.a);
#elif defined(PASS_SIMPLE_REINHARD)
    highp vec3 exposed = color.rgb * _ExposureAdjustment;
    fragColor = vec4(exposed / (1.0 + exposed), color.a);
#elif defined(PASS_HALVE)
    fragColor = Box(vUV);
#elif defined(PASS_ADAPTIVE_WHITE)
    fragColor = Adaptive(color, true);
#endif
}
#endif
