// Ambient obscurance's passes (ScreenSpaceAmbientObscurance.shader). The
// view-space point of a pixel comes from its eye depth and _ProjInfo
// (per-pixel scale in x, y and the offsets); taps in a disc of _Radius around
// it count against the surface normal.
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
uniform highp vec4 _ScreenParams;
uniform highp vec4 _ProjInfo;
uniform mediump sampler2D _Rand;
uniform highp float _Radius;
uniform highp float _Radius2;
uniform mediump float _Intensity;
uniform highp float _BlurFilterDistance;
uniform highp vec4 _Axis;
uniform mediump sampler2D _AOTex;
in highp vec2 vUV;
out mediump vec4 fragColor;

highp float EyeDepth(highp vec2 uv)
{
    return 1.0 / (_ZBufferParams.z * texture(_CameraDepthTexture, uv).r + _ZBufferParams.w);
}
highp vec3 ViewPoint(highp vec2 uv)
{
    highp float z = EyeDepth(uv);
    return vec3((uv * _ScreenParams.xy * _ProjInfo.xy + _ProjInfo.zw) * z, z);
}

void main()
{
#if defined(PASS_OBSCURANCE)
    highp vec3 p = ViewPoint(vUV);
    highp vec3 n = normalize(cross(dFdx(p), dFdy(p)));
    if (dot(n, p) > 0.0)
        n = -n; // towards the eye
    highp float pixels = _Radius / max(p.z * abs(_ProjInfo.x), 1.0e-5);
    highp vec2 uvRadius = vec2(pixels) / _ScreenParams.xy;
    mediump float angle = texture(_Rand, vUV * _ScreenParams.xy / 16.0).r * 6.2831853;
    highp float sum = 0.0;
    for (int i = 0; i < 8; ++i)
    {
        highp float a = angle + float(i) * 0.7853982;
        highp float r = (float(i) + 0.5) / 8.0;
        highp vec3 v = ViewPoint(vUV + vec2(cos(a), sin(a)) * uvRadius * r) - p;
        highp float vv = dot(v, v);
        sum += step(vv, _Radius2) * max(dot(v, n) - 0.002 * p.z, 0.0) / (vv + 0.01);
    }
    mediump float ao = clamp(1.0 - sum * 2.0 * _Intensity / 8.0, 0.0, 1.0);
    fragColor = vec4(ao);
#elif defined(PASS_BLUR)
    // Five taps along the axis; taps at another depth than the centre count less.
    highp float centreDepth = EyeDepth(vUV);
    highp vec2 step_uv = _Axis.xy * _MainTex_TexelSize.xy * _BlurFilterDistance;
    mediump float sum = 0.0;
    mediump float weight = 0.0;
    for (int i = -2; i <= 2; ++i)
    {
        highp vec2 uv = vUV + step_uv * float(i);
        mediump float w = (3.0 - abs(float(i))) * step(abs(EyeDepth(uv) - centreDepth), 0.1 * centreDepth);
        sum += texture(_MainTex, uv).r * w;
        weight += w;
    }
    fragColor = vec4(sum / max(weight, 1.0e-4));
#elif defined(PASS_COMPOSE)
    mediump vec4 color = texture(_MainTex, vUV);
    fragColor = vec4(color.rgb * texture(_AOTex, vUV).r, color.a);
#else
    fragColor = texture(_MainTex, vUV);
#endif
}
#endif
