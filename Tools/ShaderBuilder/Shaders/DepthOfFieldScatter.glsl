// The depth of field's passes (DepthOfFieldScatter.shader). The blur amount
// lives in alpha: 0 sharp, 1 blurred fully. _CurveParams: (1, focal size,
// aperture growth, focal distance as a fraction of the depth range);
// _Offsets: the blur direction or width in texels (x, y) and its width (w).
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
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _Offsets;
uniform mediump sampler2D _LowRez;
uniform mediump sampler2D _FgOverlap;
in highp vec2 vUV;
out mediump vec4 fragColor;

highp float Depth01(highp vec2 uv)
{
    return 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);
}
// The blur amount grows with the distance from the focal plane relative to the depth.
mediump float Coc(highp float depth)
{
    highp float focus = _CurveParams.w;
    highp float away = max(abs(depth - focus) - _CurveParams.y * focus, 0.0);
    return clamp(away * _CurveParams.z / max(depth, 1.0e-4), 0.0, 1.0);
}
// Seven taps along a direction, weighted by the taps' own blur amount so sharp texels keep out.
mediump vec4 BoxBlur(highp vec2 direction)
{
    mediump vec4 centre = texture(_MainTex, vUV);
    mediump vec3 sum = centre.rgb;
    mediump float weight = 1.0;
    for (int i = -3; i <= 3; ++i)
    {
        if (i == 0)
            continue;
        mediump vec4 tap = texture(_MainTex, vUV + direction * (float(i) / 3.0) * centre.a);
        sum += tap.rgb * tap.a;
        weight += tap.a;
    }
    return vec4(sum / weight, centre.a);
}
mediump vec4 Downsample4()
{
    highp vec2 h = _MainTex_TexelSize.xy * 0.5;
    return 0.25 * (texture(_MainTex, vUV + h) + texture(_MainTex, vUV - h) + texture(_MainTex, vUV + vec2(h.x, -h.y)) +
                   texture(_MainTex, vUV + vec2(-h.x, h.y)));
}
// A disc of taps scaled by the centre's blur amount; taps sharper than their distance count less.
mediump vec4 DiscBlur(int rings)
{
    mediump vec4 centre = texture(_MainTex, vUV);
    highp vec2 radius = _MainTex_TexelSize.xy * _Offsets.w * 4.0 * centre.a;
    mediump vec3 sum = centre.rgb;
    mediump float weight = 1.0;
    for (int ring = 1; ring <= rings; ++ring)
    {
        highp float r = float(ring) / float(rings);
        for (int k = 0; k < 8; ++k)
        {
            highp float angle = (float(k) + 0.5 * float(ring)) * 0.7853982;
            mediump vec4 tap = texture(_MainTex, vUV + vec2(cos(angle), sin(angle)) * radius * r);
            mediump float w = clamp(tap.a - r * centre.a + 1.0 - _Offsets.z, 0.0, 1.0);
            sum += tap.rgb * w;
            weight += w;
        }
    }
    return vec4(sum / weight, centre.a);
}

void main()
{
    mediump vec4 color = texture(_MainTex, vUV);
#if defined(PASS_COC)
    fragColor = vec4(0.0, 0.0, 0.0, Coc(Depth01(vUV)));
#elif defined(PASS_FOREGROUND_COC)
    highp float depth = Depth01(vUV);
    fragColor = vec4(color.rgb, depth < _CurveParams.w ? Coc(depth) : 0.0);
#elif defined(PASS_FOREGROUND_BLUR)
    // Spreads the foreground's blur amount outwards (a maximum, not an average).
    mediump float spread = color.a;
    for (int i = -3; i <= 3; ++i)
        spread = max(spread, texture(_MainTex, vUV + _Offsets.xy * _MainTex_TexelSize.xy * (float(i) / 3.0)).a);
    fragColor = vec4(color.rgb, spread);
#elif defined(PASS_FOREGROUND_MERGE)
    fragColor = vec4(0.0, 0.0, 0.0, color.a);
#elif defined(PASS_COC_WITH_FOREGROUND)
    fragColor = vec4(0.0, 0.0, 0.0, max(Coc(Depth01(vUV)), texture(_FgOverlap, vUV).a));
#elif defined(PASS_BOX_BLUR)
    fragColor = BoxBlur(_Offsets.xy * _MainTex_TexelSize.xy);
#elif defined(PASS_DOWNSAMPLE) || defined(PASS_DOWNSAMPLE_COLOUR)
    fragColor = Downsample4();
#elif defined(PASS_DISC_LOW)
    fragColor = DiscBlur(1);
#elif defined(PASS_DISC_HIGH)
    fragColor = DiscBlur(2);
#elif defined(PASS_COMPOSE_LOW) || defined(PASS_COMPOSE_HIGH) || defined(PASS_SCATTER_COMPOSE)
    mediump vec4 low = texture(_LowRez, vUV);
#if defined(PASS_COMPOSE_HIGH)
    highp vec2 h = _MainTex_TexelSize.xy * 0.5 * _Offsets.x;
    low = 0.25 * (texture(_LowRez, vUV + h) + texture(_LowRez, vUV - h) + texture(_LowRez, vUV + vec2(h.x, -h.y)) +
                  texture(_LowRez, vUV + vec2(-h.x, h.y)));
#endif
#if defined(PASS_SCATTER_COMPOSE)
    mediump float amount = max(color.a, texture(_FgOverlap, vUV).a);
#else
    // The disc path has the dilated foreground in the source's alpha already.
    mediump float amount = color.a;
#endif
    fragColor = vec4(mix(color.rgb, low.rgb, smoothstep(0.0, 1.0, clamp(amount * 2.0, 0.0, 1.0))), color.a);
#elif defined(PASS_VISUALIZE)
    fragColor = vec4(color.a, color.a, color.a, 1.0);
#elif defined(PASS_COLOUR_BLUR)
    highp vec2 step_uv = _Offsets.xy * _MainTex_TexelSize.xy;
    fragColor = 0.4 * color + 0.24 * (texture(_MainTex, vUV + step_uv) + texture(_MainTex, vUV - step_uv)) +
                0.06 * (texture(_MainTex, vUV + 2.0 * step_uv) + texture(_MainTex, vUV - 2.0 * step_uv));
#else
    fragColor = color;
#endif
}
#endif
