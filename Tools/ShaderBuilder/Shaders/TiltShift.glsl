// Tilt shift's passes (TiltShift.shader): a disc of samples whose radius
// grows with the distance from the sharp band (or circle), _BlurSize texels
// at most, _BlurArea the band's size; passes 0 to 5 pair band and circle at
// three sample counts, 6 composes the blurred _Blurred over the sharp frame.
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
uniform mediump sampler2D _Blurred;
uniform highp vec4 _MainTex_TexelSize;
uniform highp float _BlurSize;
uniform highp float _BlurArea;
in highp vec2 vUV;
out mediump vec4 fragColor;

highp float Mask(highp vec2 uv)
{
#if defined(TILT_CIRCLE)
    highp vec2 centred = uv * 2.0 - 1.0;
    return clamp(dot(centred, centred) * _BlurArea, 0.0, 1.0);
#else
    highp float centred = uv.y * 2.0 - 1.0;
    return clamp(abs(centred * _BlurArea), 0.0, 1.0);
#endif
}
void main()
{
#if defined(TILT_COMPOSE)
    fragColor = mix(texture(_MainTex, vUV), texture(_Blurred, vUV), Mask(vUV));
#else
    highp float radius = Mask(vUV) * _BlurSize;
    mediump vec4 sum = texture(_MainTex, vUV);
    highp float count = 1.0;
    for (int i = 0; i < TILT_TAPS; ++i)
    {
        highp float angle = float(i) * 2.39996;
        highp float distance = sqrt((float(i) + 0.5) / float(TILT_TAPS));
        highp vec2 offset = vec2(cos(angle), sin(angle)) * distance * radius * _MainTex_TexelSize.xy;
        sum += texture(_MainTex, vUV + offset);
        count += 1.0;
    }
    fragColor = sum / count;
#endif
}
#endif
