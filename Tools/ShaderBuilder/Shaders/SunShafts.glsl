// The sun shafts' passes (SunShafts.shader). _SunPosition: the sun's viewport
// point (x, y), its depth (z) and the shafts' extent (w); _BlurRadius4: the
// radial step towards the sun.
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
uniform highp vec4 _BlurRadius4;
uniform highp vec4 _SunPosition;
uniform mediump vec4 _SunThreshold;
uniform mediump vec4 _SunColor;
uniform mediump sampler2D _ColorBuffer;
uniform mediump sampler2D _Skybox;
in highp vec2 vUV;
out mediump vec4 fragColor;

// The part of a sky colour above the threshold, fading with the distance from the sun.
mediump vec4 Bright(mediump vec4 sky)
{
    mediump float above = dot(max(sky.rgb - _SunThreshold.rgb, vec3(0.0)), vec3(1.0));
    highp vec2 fromSun = vUV - _SunPosition.xy;
    mediump float falloff = clamp(_SunPosition.w - length(fromSun), 0.0, 1.0);
    return vec4(above * falloff);
}

void main()
{
    mediump vec4 color = texture(_MainTex, vUV);
#if defined(PASS_RADIAL_BLUR)
    highp vec2 step_uv = (_SunPosition.xy - vUV) * _BlurRadius4.xy;
    highp vec2 uv = vUV;
    mediump vec4 sum = vec4(0.0);
    for (int i = 0; i < 6; ++i)
    {
        sum += texture(_MainTex, uv);
        uv += step_uv;
    }
    fragColor = sum / 6.0;
#elif defined(PASS_DEPTH_MASK)
    highp float depth01 = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, vUV).r + _ZBufferParams.y);
    fragColor = depth01 > 0.99 ? Bright(color) : vec4(0.0);
#elif defined(PASS_SKYBOX_MASK)
    mediump vec4 sky = texture(_Skybox, vUV);
    mediump float isSky = step(dot(abs(sky.rgb - color.rgb), vec3(1.0)), 0.2);
    fragColor = Bright(sky) * isSky;
#elif defined(PASS_SCREEN)
    mediump vec4 shafts = clamp(texture(_ColorBuffer, vUV) * _SunColor, 0.0, 1.0);
    fragColor = vec4(1.0 - (1.0 - color.rgb) * (1.0 - shafts.rgb), color.a);
#elif defined(PASS_ADD)
    fragColor = vec4(color.rgb + texture(_ColorBuffer, vUV).rgb * _SunColor.rgb, color.a);
#else
    fragColor = color;
#endif
}
#endif
