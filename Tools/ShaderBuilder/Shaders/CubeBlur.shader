// One cube face of _MainTex's mip _Level blurred: taps across the face within
// _Radius texels of _Texel size, weighted by a falloff scaled by _Scale.
Shader "Hidden/CubeBlur"
Property _MainTex Texture "Source" grey Cube
SubShader
  Pass
    Name BLUR
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
out highp vec3 vDir;
void main()
{
    vDir = in_TEXCOORD0;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform mediump samplerCube _MainTex;
uniform highp float _Level;
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
in highp vec3 vDir;
out mediump vec4 fragColor;
void main()
{
    highp vec3 n = normalize(vDir);
    highp vec3 up = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    highp vec3 t = normalize(cross(up, n));
    highp vec3 b = cross(n, t);
    mediump vec4 sum = vec4(0.0);
    highp float total = 0.0;
    for (int i = -3; i <= 3; i++)
        for (int j = -3; j <= 3; j++)
        {
            highp vec2 o = vec2(float(i), float(j)) * (_Radius / 3.0);
            highp float w = exp(-dot(o, o) * 0.25 * _Scale);
            sum += w * textureLod(_MainTex, n + (o.x * t + o.y * b) * _Texel * 2.0, _Level);
            total += w;
        }
    fragColor = sum / total;
}
#endif
    ENDGLSL
  EndPass
EndSubShader
