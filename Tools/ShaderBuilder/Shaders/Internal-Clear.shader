// Clears the viewport by drawing a quad; the pass number is the clear flags
// (1 colour, 2 depth, 4 stencil), so pass 0 writes nothing. The quad lies on
// the far plane, so depth clears to 1; the colour comes with its vertices.
Shader "Hidden/InternalClear"
Property _Stencil Float "Stencil reference" 0
SubShader
  Tag Queue Overlay
  Pass
    Name NONE
    Cull Off
    ZTest Always
    ZWrite Off
    ColorMask 0
    GLSLFile Internal-Clear.glsl
  EndPass
  Pass
    Name COLOR
    Cull Off
    ZTest Always
    ZWrite Off
    GLSLFile Internal-Clear.glsl
  EndPass
  Pass
    Name DEPTH
    Cull Off
    ZTest Always
    ZWrite On
    ColorMask 0
    GLSLFile Internal-Clear.glsl
  EndPass
  Pass
    Name COLORDEPTH
    Cull Off
    ZTest Always
    ZWrite On
    GLSLFile Internal-Clear.glsl
  EndPass
  Pass
    Name STENCIL
    Cull Off
    ZTest Always
    ZWrite Off
    ColorMask 0
    Stencil Ref [_Stencil] Comp Always Pass Replace
    GLSLFile Internal-Clear.glsl
  EndPass
  Pass
    Name COLORSTENCIL
    Cull Off
    ZTest Always
    ZWrite Off
    Stencil Ref [_Stencil] Comp Always Pass Replace
    GLSLFile Internal-Clear.glsl
  EndPass
  Pass
    Name DEPTHSTENCIL
    Cull Off
    ZTest Always
    ZWrite On
    ColorMask 0
    Stencil Ref [_Stencil] Comp Always Pass Replace
    GLSLFile Internal-Clear.glsl
  EndPass
  Pass
    Name COLORDEPTHSTENCIL
    Cull Off
    ZTest Always
    ZWrite On
    Stencil Ref [_Stencil] Comp Always Pass Replace
    GLSLFile Internal-Clear.glsl
  EndPass
EndSubShader
