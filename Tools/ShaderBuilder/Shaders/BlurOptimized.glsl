// The passes of the downsampled separable blur (BlurOptimized.shader; the bloom
// of BloomOptimized.shader blurs with them too). Every
// pass defines one of BLUR_DOWNSAMPLE, BLUR_VERTICAL or BLUR_HORIZONTAL, and
// BLUR_WIDE for the second variant's wider, flatter kernel.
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
// x: the spread in texels of this pass, y: its negative.
uniform highp vec4 _Parameter;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
#ifdef BLUR_DOWNSAMPLE
    highp vec2 half_texel = _MainTex_TexelSize.xy * 0.5;
    fragColor = 0.25 * (texture(_MainTex, vUV + half_texel) + texture(_MainTex, vUV - half_texel) +
                        texture(_MainTex, vUV + vec2(half_texel.x, -half_texel.y)) +
                        texture(_MainTex, vUV + vec2(-half_texel.x, half_texel.y)));
#else
#ifdef BLUR_VERTICAL
    highp vec2 step_uv = vec2(0.0, _MainTex_TexelSize.y * _Parameter.x);
#else
    highp vec2 step_uv = vec2(_MainTex_TexelSize.x * _Parameter.x, 0.0);
#endif
#ifdef BLUR_WIDE
    const mediump float weights[4] = float[4](0.22, 0.2, 0.14, 0.05);
#else
    const mediump float weights[4] = float[4](0.324, 0.232, 0.0855, 0.0205);
#endif
    mediump vec4 sum = texture(_MainTex, vUV) * weights[0];
    for (int i = 1; i < 4; ++i)
    {
        highp vec2 offset = step_uv * (float(i) / 3.0);
        sum += (texture(_MainTex, vUV + offset) + texture(_MainTex, vUV - offset)) * weights[i];
    }
    fragColor = sum / (weights[0] + 2.0 * (weights[1] + weights[2] + weights[3]));
#endif
}
#endif
