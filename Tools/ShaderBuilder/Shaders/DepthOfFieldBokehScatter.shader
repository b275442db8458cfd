// The depth of field's scatter path, for devices that run compute: 0 copies
// the half-size picture while it spawns sprites, 1 and 2 draw one point per
// spawned sprite at half and at full size. The sprite positions live in the
// effect's points buffer, which GLSL ES 3.0 programs cannot read, so here the
// points fall outside the view; the effect only takes this path where the
// device reports compute.
Shader "Hidden/DepthOfFieldBokehScatter"
Property _MainTex Texture "Source" white 2D
Property _BlurredColor Texture "Blurred colour" black 2D
Property _FgCocMask Texture "Foreground blur amount" black 2D
Property _SpriteTex Texture "Sprite" white 2D
Property _SpawnHeuristic Float "Spawn heuristic" 0.0875
Property _BokehParams Vector "Scale, intensity, threshold, width" 1.2 2.5 0.5 1
Property _Screen Vector "Texel size and width" 0 0 1 0
SubShader
  Pass
    Name SPAWN
    Cull Off
    ZTest Always
    ZWrite Off
    GLSL
#version 300 es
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
uniform mediump sampler2D _FgCocMask;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
    // The spawning itself is an append-buffer write; the picture passes on with its blur amount.
    mediump vec4 color = texture(_MainTex, vUV);
    fragColor = vec4(color.rgb, max(color.a, texture(_FgCocMask, vUV).a));
}
#endif
    ENDGLSL
  EndPass
  Pass
    Name SPRITES_LOW
    Cull Off
    ZTest Always
    ZWrite Off
    Blend One One
    GLSL
#version 300 es
#define SPRITES_SCALE 1.0
    ENDGLSL
    GLSLFile DepthOfFieldBokehScatter.glsl
  EndPass
  Pass
    Name SPRITES_HIGH
    Cull Off
    ZTest Always
    ZWrite Off
    Blend One One
    GLSL
#version 300 es
#define SPRITES_SCALE 2.0
    ENDGLSL
    GLSLFile DepthOfFieldBokehScatter.glsl
  EndPass
EndSubShader
