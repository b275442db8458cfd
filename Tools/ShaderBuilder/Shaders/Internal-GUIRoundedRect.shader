// Screen rectangles in pixels with rounded corners and an optional frame:
// _Rect (x, y, width, height), _CornerRadiuses and _BorderWidths (four each)
// cut the tinted _MainTex; a fragment outside the rounded outline, or inside
// the frame's inner outline, is transparent.
Shader "Hidden/Internal-GUIRoundedRect"
Property _MainTex Texture "Texture" white 2D
SubShader
  Tag Queue Transparent
  Pass
    Name GUI
    Cull Off
    ZTest Always
    ZWrite Off
    Blend SrcAlpha OneMinusSrcAlpha
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
uniform highp vec4 _MainTex_ST;
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out lowp vec4 vColor;
out highp vec2 vUV;
out highp vec2 vPixel;
void main()
{
    vColor = in_COLOR0;
    vUV = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vPixel = (orrery_ObjectToWorld * in_POSITION0).xy;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform highp float _Rect[4];
uniform highp float _BorderWidths[4];
uniform highp float _CornerRadiuses[4];
in lowp vec4 vColor;
in highp vec2 vUV;
in highp vec2 vPixel;
out lowp vec4 fragColor;
// Distance outside a rectangle with rounded corners (negative inside).
highp float RoundedBox(highp vec2 p, highp vec2 lo, highp vec2 hi, highp vec4 r)
{
    highp vec2 centre = 0.5 * (lo + hi);
    highp vec2 half_ = 0.5 * (hi - lo);
    highp vec2 q = p - centre;
    // Corners: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left (y grows downwards).
    highp float radius = q.x < 0.0 ? (q.y < 0.0 ? r.x : r.w) : (q.y < 0.0 ? r.y : r.z);
    highp vec2 d = abs(q) - half_ + vec2(radius);
    return min(max(d.x, d.y), 0.0) + length(max(d, vec2(0.0))) - radius;
}
void main()
{
    highp vec2 lo = vec2(_Rect[0], _Rect[1]);
    highp vec2 hi = lo + vec2(_Rect[2], _Rect[3]);
    highp vec4 radii = vec4(_CornerRadiuses[0], _CornerRadiuses[1], _CornerRadiuses[2], _CornerRadiuses[3]);
    highp float outer = RoundedBox(vPixel, lo, hi, radii);
    highp vec2 innerLo = lo + vec2(_BorderWidths[0], _BorderWidths[1]);
    highp vec2 innerHi = hi - vec2(_BorderWidths[2], _BorderWidths[3]);
    highp float inner = innerHi.x > innerLo.x && innerHi.y > innerLo.y
                            ? RoundedBox(vPixel, innerLo, innerHi, max(radii - vec4(_BorderWidths[0]), vec4(0.0)))
                            : 1.0;
    highp float coverage = clamp(0.5 - outer, 0.0, 1.0) * clamp(0.5 + inner, 0.0, 1.0);
    fragColor = texture(_MainTex, vUV) * vColor;
    fragColor.a *= coverage;
}
#endif
    ENDGLSL
  EndPass
EndSubShader
