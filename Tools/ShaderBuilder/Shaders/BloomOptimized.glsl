// The composite and threshold passes of the optimized bloom
// (BloomOptimized.shader); its blur passes are those of BlurOptimized.glsl.
// _Parameter: x the blur spread, z the threshold, w the intensity.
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
uniform mediump sampler2D _Bloom;
uniform highp vec4 _MainTex_TexelSize;
uniform highp vec4 _Parameter;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
#ifdef BLOOM_COMPOSITE
    fragColor = texture(_MainTex, vUV) + texture(_Bloom, vUV) * _Parameter.w;
#else
    highp vec2 half_texel = _MainTex_TexelSize.xy * 0.5;
    mediump vec4 color = 0.25 * (texture(_MainTex, vUV + half_texel) + texture(_MainTex, vUV - half_texel) +
                                 texture(_MainTex, vUV + vec2(half_texel.x, -half_texel.y)) +
                                 texture(_MainTex, vUV + vec2(-half_texel.x, half_texel.y)));
    fragColor = max(color - vec4(_Parameter.z), vec4(0.0));
#endif
}
#endif
