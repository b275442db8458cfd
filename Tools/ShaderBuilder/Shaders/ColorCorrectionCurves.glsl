// The colour-correction curves (ColorCorrectionCurvesSimple.shader,
// ColorCorrectionCurvesDepth.shader, ColorCorrectionSelective.shader). Each
// channel is looked up in its row of _RgbTex (rows 0, 1, 2 of four); the
// depth form blends towards the rows of _RgbDepthTex by _ZCurve of the
// linear depth. _Saturation mixes with the luminance; the selective pass
// swaps _KeyColor for _TargetColor.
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
uniform mediump sampler2D _RgbTex;
uniform mediump sampler2D _RgbDepthTex;
uniform mediump sampler2D _ZCurve;
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp float _Saturation;
uniform mediump vec4 _KeyColor;
uniform mediump vec4 _TargetColor;
in highp vec2 vUV;
out mediump vec4 fragColor;
// Row centres of the four-row curve textures. The rows are grey, so one
// channel (green) reads each curve.
const highp float kRed = 0.125, kGreen = 0.375, kBlue = 0.625;
mediump vec3 Curves(mediump sampler2D table, mediump vec3 c)
{
    highp vec3 u = clamp(c, 0.0, 1.0) * (255.0 / 256.0) + 0.5 / 256.0;
    return vec3(texture(table, vec2(u.r, kRed)).g, texture(table, vec2(u.g, kGreen)).g,
                texture(table, vec2(u.b, kBlue)).g);
}
mediump vec3 Saturate(mediump vec3 c)
{
    mediump float luma = dot(c, vec3(0.22, 0.707, 0.071));
    return mix(vec3(luma), c, _Saturation);
}
void main()
{
    mediump vec4 color = texture(_MainTex, vUV);
#if defined(CURVES_SIMPLE)
    fragColor = vec4(Saturate(Curves(_RgbTex, color.rgb)), color.a);
#elif defined(CURVES_DEPTH)
    highp float raw = texture(_CameraDepthTexture, vUV).r;
    highp float linear01 = 1.0 / (_ZBufferParams.x * raw + _ZBufferParams.y);
    highp float u = clamp(linear01, 0.0, 1.0) * (255.0 / 256.0) + 0.5 / 256.0;
    mediump float far = texture(_ZCurve, vec2(u, 0.5)).g;
    mediump vec3 near = Curves(_RgbTex, color.rgb);
    mediump vec3 distant = Curves(_RgbDepthTex, color.rgb);
    fragColor = vec4(Saturate(mix(near, distant, far)), color.a);
#elif defined(CURVES_SELECTIVE)
    mediump float distance = length(color.rgb - _KeyColor.rgb);
    fragColor = mix(color, _TargetColor, 1.0 - smoothstep(0.0, 0.2, distance));
#endif
}
#endif
