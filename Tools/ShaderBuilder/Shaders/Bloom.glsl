// The passes of the quarter-size blooms with lens flares (Bloom and
// BloomAndFlares, and their screen-blend, lens-flare, bright-pass, blur and
// streak shaders). Every pass defines one BLOOM_<kind>:
//   COPY, DOWNSAMPLE (four-tap box), SCREEN / ADD_COMPOSITE (the bloom onto
//   _ColorBuffer, the frame), MASK (_MainTex times the mask in _ColorBuffer),
//   MASK_ONLY (the mask itself, multiplied into the target by blending),
//   INTENSITY (_MainTex times _Intensity, added by blending), THRESHOLD
//   (minus _Threshold per channel), STREAK_THRESHOLD (minus _Threshold.x,
//   times _Threshold.y), TINT (desaturated by _Saturation, times _TintColor),
//   STRETCH (the brightest of taps along OFFSETS times _StretchWidth), BLUR
//   (seven taps along OFFSETS), GHOSTS (four mirrored, scaled images tinted
//   _FlareTintA to D), VIGNETTE (darkened toward the corners by _Intensity).
// OFFSETS names the offsets vector of the pass's shader (_Offsets by default).
#ifndef OFFSETS
#define OFFSETS _Offsets
#endif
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
uniform mediump sampler2D _MainTex;
uniform highp vec4 _MainTex_TexelSize;
#if defined(BLOOM_SCREEN) || defined(BLOOM_ADD_COMPOSITE) || defined(BLOOM_MASK) || defined(BLOOM_MASK_ONLY)
uniform mediump sampler2D _ColorBuffer;
#endif
#if defined(BLOOM_SCREEN) || defined(BLOOM_ADD_COMPOSITE) || defined(BLOOM_INTENSITY) || defined(BLOOM_VIGNETTE)
uniform highp float _Intensity;
#endif
#if defined(BLOOM_THRESHOLD) || defined(BLOOM_STREAK_THRESHOLD) || defined(BLOOM_ALPHA_MASK)
uniform highp vec4 _Threshold;
#endif
#ifdef BLOOM_ALPHA_MASK
uniform highp float _AlphaMask;
#endif
#ifdef BLOOM_TINT
uniform highp vec4 _TintColor;
#ifdef BLOOM_SATURATE
uniform highp float _Saturation;
#endif
#endif
#if defined(BLOOM_STRETCH) || defined(BLOOM_BLUR)
uniform highp vec4 OFFSETS;
#endif
#ifdef BLOOM_STRETCH
uniform highp float _StretchWidth;
#endif
#ifdef BLOOM_GHOSTS
uniform highp vec4 _FlareTintA;
uniform highp vec4 _FlareTintB;
uniform highp vec4 _FlareTintC;
uniform highp vec4 _FlareTintD;
#endif
in highp vec2 vUV;
out mediump vec4 fragColor;
#ifdef BLOOM_GHOSTS
mediump vec4 Ghost(highp float scale)
{
    highp vec2 uv = (vUV - 0.5) * scale + 0.5;
    // Nothing from beyond the frame's border.
    highp vec2 inside = step(vec2(0.0), uv) * step(uv, vec2(1.0));
    return texture(_MainTex, uv) * inside.x * inside.y;
}
#endif
void main()
{
#if defined(BLOOM_COPY)
    fragColor = texture(_MainTex, vUV);
#elif defined(BLOOM_DOWNSAMPLE)
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    fragColor = 0.25 * (texture(_MainTex, vUV + h) + texture(_MainTex, vUV - h) +
                        texture(_MainTex, vUV + vec2(h.x, -h.y)) + texture(_MainTex, vUV + vec2(-h.x, h.y)));
#elif defined(BLOOM_SCREEN)
    mediump vec4 bloom = clamp(texture(_MainTex, vUV) * _Intensity, 0.0, 1.0);
    mediump vec4 frame = texture(_ColorBuffer, vUV);
    fragColor = 1.0 - (1.0 - bloom) * (1.0 - frame);
#elif defined(BLOOM_ADD_COMPOSITE)
    fragColor = texture(_ColorBuffer, vUV) + texture(_MainTex, vUV) * _Intensity;
#elif defined(BLOOM_MASK)
    fragColor = texture(_MainTex, vUV) * texture(_ColorBuffer, vUV);
#elif defined(BLOOM_MASK_ONLY)
    fragColor = texture(_ColorBuffer, vUV);
#elif defined(BLOOM_INTENSITY)
    fragColor = texture(_MainTex, vUV) * _Intensity;
#elif defined(BLOOM_THRESHOLD)
    fragColor = max(texture(_MainTex, vUV) - _Threshold, vec4(0.0));
#elif defined(BLOOM_ALPHA_MASK)
    mediump vec4 color = texture(_MainTex, vUV);
    mediump vec4 bright = max(color - vec4(_Threshold.x), vec4(0.0)) * _Threshold.y;
    fragColor = bright * mix(1.0, color.a, _AlphaMask);
#elif defined(BLOOM_STREAK_THRESHOLD)
    fragColor = max(texture(_MainTex, vUV) - vec4(_Threshold.x), vec4(0.0)) * _Threshold.y;
#elif defined(BLOOM_TINT)
    mediump vec4 color = texture(_MainTex, vUV);
#ifdef BLOOM_SATURATE
    mediump float grey = dot(color.rgb, vec3(0.3, 0.59, 0.11));
    color.rgb = mix(vec3(grey), color.rgb, _Saturation);
#endif
    fragColor = color * _TintColor;
#elif defined(BLOOM_STRETCH)
    highp vec2 step_uv = OFFSETS.xy * _StretchWidth;
    mediump vec4 brightest = texture(_MainTex, vUV);
    for (int i = 1; i <= 3; ++i)
    {
        highp vec2 offset = step_uv * float(i);
        brightest = max(brightest, texture(_MainTex, vUV + offset));
        brightest = max(brightest, texture(_MainTex, vUV - offset));
    }
    fragColor = brightest;
#elif defined(BLOOM_BLUR)
    const mediump float weights[4] = float[4](0.324, 0.232, 0.0855, 0.0205);
    mediump vec4 sum = texture(_MainTex, vUV) * weights[0];
    for (int i = 1; i < 4; ++i)
    {
        highp vec2 offset = OFFSETS.xy * float(i);
        sum += (texture(_MainTex, vUV + offset) + texture(_MainTex, vUV - offset)) * weights[i];
    }
    fragColor = sum / (weights[0] + 2.0 * (weights[1] + weights[2] + weights[3]));
#elif defined(BLOOM_GHOSTS)
    fragColor = Ghost(-0.85) * _FlareTintA + Ghost(-1.45) * _FlareTintB + Ghost(-2.55) * _FlareTintC +
                Ghost(-4.15) * _FlareTintD;
#elif defined(BLOOM_VIGNETTE)
    highp vec2 d = vUV - 0.5;
    fragColor = texture(_MainTex, vUV) * (1.0 - _Intensity * clamp(dot(d, d) * 2.0, 0.0, 1.0));
#endif
}
#endif
