// A procedural sky for the sphere sky mesh: a gradient from the ground colour
// through the horizon to the sky tint, with the sun's disc in the sun's colour.
Shader "Skybox/Procedural"
Property _SkyTint Color "Sky tint" 0.33 0.52 0.85 1
Property _HorizonColor Color "Horizon" 0.78 0.84 0.92 1
Property _GroundColor Color "Ground" 0.37 0.35 0.34 1
Property _Exposure Float "Exposure" 1.0
Property _SunSize Float "Sun size" 0.04
SubShader
  Tag Queue Background
  Tag RenderType Background
  Pass
    Name SKY
    Cull Off
    ZWrite Off
    ZTest LEqual
    GLSLFile Skybox-Procedural.glsl
  EndPass
EndSubShader
