// The older depth of field's bokeh sprites: one quad per texel of _Source
// (the grid meshes' corners in the first texture coordinate, the cell in the
// second), sized by the texel's blur amount and added on.
Shader "Hidden/DepthOfFieldBokeh"
Property _Source Texture "Bokeh info" black 2D
Property _SpriteTex Texture "Sprite" white 2D
Property _ArScale Vector "Scale" 0.01 0.01 0.5 0.5
Property _Intensity Float "Intensity" 0.15
SubShader
  Pass
    Name SPRITES
    Cull Off
    ZTest Always
    ZWrite Off
    Blend One One
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
uniform mediump sampler2D _Source;
uniform highp vec4 _ArScale;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
in highp vec2 in_TEXCOORD1;
out highp vec2 vUV;
out mediump vec4 vColor;
void main()
{
    vColor = textureLod(_Source, in_TEXCOORD1, 0.0);
    vUV = in_TEXCOORD0;
    highp vec4 position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
    // A texel without a sprite collapses to a point.
    highp vec2 size = _ArScale.xy * vColor.a * step(0.001, vColor.a);
    position.xy += (in_TEXCOORD0 * 2.0 - 1.0) * size * position.w;
    gl_Position = position;
}
#endif
#ifdef FRAGMENT
uniform mediump sampler2D _SpriteTex;
uniform mediump float _Intensity;
in highp vec2 vUV;
in mediump vec4 vColor;
out mediump vec4 fragColor;
void main()
{
    fragColor = texture(_SpriteTex, vUV) * vec4(vColor.rgb, 1.0) * _Intensity;
}
#endif
    ENDGLSL
  EndPass
EndSubShader
