// The colour fringes (ChromaticAberration.shader): 0 a plain copy (the
// vignette blur's half-size start), 1 red and blue pulled apart towards the
// border by _ChromaticAberration, 2 the same plus an axial fringe sampled
// _BlurDistance texels along the radius, stronger on bright pixels
// (_Luminance is 1 / the luminance dependency).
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
uniform highp float _ChromaticAberration;
uniform highp float _AxialAberration;
uniform highp vec4 _BlurDistance;
uniform highp float _Luminance;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
    mediump vec4 color = texture(_MainTex, vUV);
#if defined(ABERRATION_COPY)
    fragColor = color;
#else
    highp vec2 centred = (vUV - 0.5) * 2.0;
    highp vec2 shift = centred * dot(centred, centred) * _ChromaticAberration * _MainTex_TexelSize.xy;
    mediump vec4 result = vec4(texture(_MainTex, vUV - shift).r, color.g, texture(_MainTex, vUV + shift).b, color.a);
#if defined(ABERRATION_ADVANCED)
    highp vec2 along = normalize(centred + 1e-5) * _MainTex_TexelSize.xy;
    mediump vec4 inner = texture(_MainTex, vUV + along * _BlurDistance.x);
    mediump vec4 outer = texture(_MainTex, vUV + along * _BlurDistance.y);
    mediump float bright = clamp(dot(color.rgb, vec3(0.22, 0.707, 0.071)) * _Luminance, 0.0, 1.0);
    mediump vec3 fringe = vec3(outer.r, (inner.g + outer.g) * 0.5, inner.b);
    result.rgb = mix(result.rgb, fringe, clamp(_AxialAberration * bright, 0.0, 1.0));
#endif
    fragColor = result;
#endif
}
#endif
