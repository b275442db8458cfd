// The older depth of field's main passes (DepthOfFieldDeprecated.shader). The
// blur amount lives in alpha. _CurveParams: the near and far curve slopes (x,
// y), half the sharp range (z) and the focal distance (w), all as fractions of
// the depth range.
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
uniform highp sampler2D _CameraDepthTexture;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _CurveParams;
uniform highp vec4 _InvRenderTargetSize;
uniform highp float _ForegroundBlurExtrude;
uniform mediump vec4 _Threshold;
uniform mediump sampler2D _TapLowBackground;
uniform mediump sampler2D _TapMedium;
uniform mediump sampler2D _TapLowForeground;
in highp vec2 vUV;
out mediump vec4 fragColor;

highp float Depth01()
{
    return 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, vUV).r + _ZBufferParams.y);
}
mediump float BackgroundAmount(highp float depth)
{
    return clamp((depth - _CurveParams.w - _CurveParams.z) * _CurveParams.y, 0.0, 1.0);
}
mediump float ForegroundAmount(highp float depth)
{
    return clamp((_CurveParams.w - _CurveParams.z - depth) * _CurveParams.x, 0.0, 1.0);
}
mediump float Luminance(mediump vec3 c)
{
    return dot(c, vec3(0.22, 0.707, 0.071));
}

void main()
{
    mediump vec4 color = texture(_MainTex, vUV);
#if defined(PASS_COC)
    fragColor = vec4(0.0, 0.0, 0.0, BackgroundAmount(Depth01()));
#elif defined(PASS_FOREGROUND_COC)
    fragColor = vec4(color.rgb, ForegroundAmount(Depth01()));
#elif defined(PASS_BACKGROUND) || defined(PASS_VISUALIZE_BACKGROUND)
    mediump vec4 defocus = texture(_TapLowBackground, vUV);
    mediump vec4 medium = texture(_TapMedium, vUV);
    mediump float amount = color.a;
#if defined(PASS_VISUALIZE_BACKGROUND)
    fragColor = vec4(mix(color.rgb * 0.5, vec3(0.0, 1.0, 0.0), amount), 1.0);
#else
    // Little blur takes the medium picture, much blur the combined defocus.
    mediump vec3 blurred = mix(medium.rgb, defocus.rgb, clamp(amount * 2.0 - 0.5, 0.0, 1.0));
    fragColor = vec4(mix(color.rgb, blurred, clamp(amount * 2.0, 0.0, 1.0)), color.a);
#endif
#elif defined(PASS_FOREGROUND) || defined(PASS_VISUALIZE_FOREGROUND)
    mediump vec4 low = texture(_TapLowForeground, vUV);
    mediump float amount = clamp(low.a * _ForegroundBlurExtrude, 0.0, 1.0);
#if defined(PASS_VISUALIZE_FOREGROUND)
    fragColor = vec4(mix(color.rgb * 0.5, vec3(1.0, 0.0, 0.0), amount), 1.0);
#else
    fragColor = vec4(mix(color.rgb, low.rgb, amount), color.a);
#endif
#elif defined(PASS_SMOOTH_DOWNSAMPLE)
    highp vec2 h = _InvRenderTargetSize.xy * 0.5;
    fragColor = 0.25 * (texture(_MainTex, vUV + h) + texture(_MainTex, vUV - h) + texture(_MainTex, vUV + vec2(h.x, -h.y)) +
                        texture(_MainTex, vUV + vec2(-h.x, h.y)));
#elif defined(PASS_BOKEH_EXTRACT)
    // Bright texels that stand out from their neighbours become sprites, weighted by their blur.
    highp vec2 t = _InvRenderTargetSize.xy * 2.0;
    mediump vec3 around = 0.25 * (texture(_MainTex, vUV + t).rgb + texture(_MainTex, vUV - t).rgb +
                                  texture(_MainTex, vUV + vec2(t.x, -t.y)).rgb + texture(_MainTex, vUV + vec2(-t.x, t.y)).rgb);
    mediump float lum = Luminance(color.rgb);
    mediump float stands = step(_Threshold.x, lum - Luminance(around)) * step(_Threshold.y, lum);
    fragColor = vec4(color.rgb, color.a) * stands;
#else
    fragColor = color;
#endif
}
#endif
