// Clears a rectangle by drawing: pass 0 colour only, 1 depth only, 2 both;
// passes 3 to 5 do the same and also write the stencil reference.
Shader "Hidden/InternalClear"
Property _Color Color "Clear colour" 0 0 0 0
Property _Depth Float "Clear depth" 1
Property _Stencil Float "Stencil reference" 0
SubShader
  Tag Queue Overlay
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
