// The older depth of field's blurs (DepthOfFieldBlur.shader): seven taps along
// _Offsets (texture coordinates), weighted by the taps' blur amount for the
// background, plainly for the foreground; the defocus pass combines the low
// and medium pictures.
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
uniform highp vec4 _Offsets;
uniform mediump sampler2D _TapLow;
uniform mediump sampler2D _TapMedium;
uniform mediump sampler2D _TapHigh;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
#if defined(PASS_DEFOCUS)
    mediump vec4 medium = texture(_TapMedium, vUV);
    mediump vec4 low = texture(_TapLow, vUV);
    fragColor = vec4(mix(medium.rgb, low.rgb, clamp(medium.a, 0.0, 1.0)), max(medium.a, low.a));
#else
    mediump vec4 centre = texture(_MainTex, vUV);
    mediump vec4 sum = vec4(0.0);
    mediump float weight = 0.0;
    for (int i = -3; i <= 3; ++i)
    {
        mediump vec4 tap = texture(_MainTex, vUV + _Offsets.xy * float(i));
#if defined(PASS_WEIGHTED)
        mediump float w = i == 0 ? 1.0 : tap.a;
#else
        mediump float w = 1.0;
#endif
        sum += tap * w;
        weight += w;
    }
    fragColor = sum / weight;
#if defined(PASS_WEIGHTED)
    fragColor.a = max(fragColor.a, centre.a);
#endif
#endif
}
#endif
