// The water surface of the Water and PlanarReflection scripts. Its WaterMode
// tag says the highest mode it draws (Refractive); the scripts pick the
// variant with the global WATER_SIMPLE, WATER_REFLECTIVE and WATER_REFRACTIVE
// keywords and fill _ReflectionTex and _RefractionTex with their helper views.
Shader "Effects/Water"
Property _WaterColor Color "Water colour" 0.1 0.3 0.5 1
Property _ReflectionStrength Float "Reflection strength" 0.8
Property _RefractionStrength Float "Refraction strength" 0.3
Property _WaveSpeed Vector "Wave speed" 19 9 -16 -7
Property _WaveScale Float "Wave scale" 0.063
Property _WaveOffset Vector "Wave offset" 0 0 0 0
Property _WaveScale4 Vector "Wave scale (vector)" 0.063 0.063 0.0252 0.02835
Property _SpecularDir Vector "Specular direction" 0 -1 0 0
Property _ReflectionTex Texture "Reflection" black 2D
Property _RefractionTex Texture "Refraction" black 2D
SubShader
  Tag WaterMode Refractive
  Tag RenderType Opaque
  Pass
    Name WATER
    Cull Off
    Variant
    Variant WATER_SIMPLE
    Variant WATER_REFLECTIVE
    Variant WATER_REFRACTIVE
    GLSL
#version 300 es
    ENDGLSL
    GLSLFile Water.glsl
  EndPass
EndSubShader
