// Film grain (NoiseAndGrain.shader and NoiseAndGrainCompute.shader). The grid
// passes draw quads whose first texture coordinates pick a noise patch and
// whose second ones address the frame (_MainTex); the grain is added to the
// frame weighted by tone: _MidGrey (x the split, y 1 / (1 - split), z
// -1 / split), _NoiseAmount (x overall, y dark, z light). GRAIN_ONLY writes
// the grain for a later COMPOSE, which reads it from _NoiseTex.
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in highp vec2 in_TEXCOORD1;
out highp vec2 vNoiseUV;
out highp vec2 vUV;
void main()
{
#if defined(GRAIN_COMPOSE)
    vUV = in_TEXCOORD0;
    vNoiseUV = in_TEXCOORD0;
#else
    vNoiseUV = in_TEXCOORD0;
    vUV = in_TEXCOORD1;
#endif
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform mediump sampler2D _MainTex;
uniform mediump sampler2D _NoiseTex;
uniform highp vec4 _NoisePerChannel;
uniform highp vec4 _NoiseTilingPerChannel;
uniform highp vec4 _MidGrey;
uniform highp vec4 _NoiseAmount;
uniform highp float _NoiseFrame;
in highp vec2 vNoiseUV;
in highp vec2 vUV;
out mediump vec4 fragColor;

mediump vec3 Grain()
{
#if defined(GRAIN_MONO)
    mediump vec3 noise = vec3(texture(_NoiseTex, vNoiseUV + vec2(fract(_NoiseFrame * 0.618))).g);
#else
    mediump vec3 noise = vec3(texture(_NoiseTex, vNoiseUV).r, texture(_NoiseTex, vNoiseUV + vec2(0.33, 0.0)).g,
                              texture(_NoiseTex, vNoiseUV + vec2(0.0, 0.66)).b);
#endif
    return (noise * 2.0 - 1.0) * _NoisePerChannel.rgb;
}
mediump vec3 ToneWeight(mediump vec3 color)
{
    mediump float luma = dot(color, vec3(0.22, 0.707, 0.071));
    mediump float dark = clamp(1.0 + luma * _MidGrey.z, 0.0, 1.0);
    mediump float light = clamp((luma - _MidGrey.x) * _MidGrey.y, 0.0, 1.0);
    return vec3(_NoiseAmount.x + dark * _NoiseAmount.y + light * _NoiseAmount.z);
}
void main()
{
    mediump vec4 color = texture(_MainTex, vUV);
#if defined(GRAIN_COMPOSE)
    mediump vec3 grain = texture(_NoiseTex, vNoiseUV).rgb * 2.0 - 1.0;
    fragColor = vec4(color.rgb + grain * ToneWeight(color.rgb), color.a);
#elif defined(GRAIN_ONLY)
    fragColor = vec4(Grain() * 0.5 + 0.5, 1.0);
#else
    fragColor = vec4(color.rgb + Grain() * ToneWeight(color.rgb), color.a);
#endif
}
#endif
