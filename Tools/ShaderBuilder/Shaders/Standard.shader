// The default lit shader: a tinted base texture lit by the main directional
// light, up to four vertex lights and spherical harmonics (the ambient probe or
// interpolated light probes) or a baked lightmap in the base pass, one
// additive pass per further pixel light, a vertex-lit pass for the vertex-lit
// path, a shadow-caster pass (depth, or distance to a point light) and an
// emission pass that always runs. Receivers read a directional light's
// screen-space mask or compare a spot or point light's map themselves.
Shader "Standard"
Property _Color Color "Colour" 1 1 1 1
Property _MainTex Texture "Albedo" white 2D
Property _EmissionColor Color "Emission" 0 0 0 0
SubShader
  Tag Queue Geometry
  Tag RenderType Opaque
  Pass
    Name FORWARD
    Tag LightMode ForwardBase
    Cull Back
    Variant
    Variant VERTEXLIGHT_ON
    Variant FOG_LINEAR
    Variant FOG_EXP
    Variant FOG_EXP2
    Variant VERTEXLIGHT_ON FOG_LINEAR
    Variant VERTEXLIGHT_ON FOG_EXP
    Variant VERTEXLIGHT_ON FOG_EXP2
    Variant LIGHTMAP_ON
    Variant LIGHTMAP_ON FOG_LINEAR
    Variant LIGHTMAP_ON FOG_EXP
    Variant LIGHTMAP_ON FOG_EXP2
    Variant LIGHTMAP_ON DIRLIGHTMAP_COMBINED
    Variant LIGHTPROBE_SH
    Variant LIGHTPROBE_SH VERTEXLIGHT_ON
    Variant SHADOWS_SCREEN
    Variant SHADOWS_SCREEN VERTEXLIGHT_ON
    Variant SHADOWS_SCREEN LIGHTPROBE_SH
    Variant SHADOWS_SCREEN LIGHTPROBE_SH VERTEXLIGHT_ON
    GLSL
#version 300 es
#define ORRERY_PASS_FORWARDBASE 1
    ENDGLSL
    GLSLFile Standard.glsl
  EndPass
  Pass
    Name FORWARD_DELTA
    Tag LightMode ForwardAdd
    Cull Back
    ZWrite Off
    ZTest LEqual
    Blend One One
    Variant POINT
    Variant SPOT
    Variant DIRECTIONAL
    Variant POINT FOG_LINEAR
    Variant SPOT FOG_LINEAR
    Variant DIRECTIONAL FOG_LINEAR
    Variant POINT SHADOWS_CUBE
    Variant SPOT SHADOWS_DEPTH
    Variant DIRECTIONAL SHADOWS_SCREEN
    GLSL
#version 300 es
#define ORRERY_PASS_FORWARDADD 1
    ENDGLSL
    GLSLFile Standard.glsl
  EndPass
  Pass
    Name VERTEX
    Tag LightMode Vertex
    Cull Back
    GLSL
#version 300 es
#define ORRERY_PASS_VERTEX 1
    ENDGLSL
    GLSLFile Standard.glsl
  EndPass
  Pass
    Name SHADOWCASTER
    Tag LightMode ShadowCaster
    Cull Back
    ZWrite On
    ZTest LEqual
    Variant SHADOWS_DEPTH
    Variant SHADOWS_CUBE
    GLSL
#version 300 es
#define ORRERY_PASS_SHADOWCASTER 1
    ENDGLSL
    GLSLFile Standard.glsl
  EndPass
  Pass
    Name EMISSION
    Tag LightMode Always
    Cull Back
    ZWrite Off
    ZTest LEqual
    Blend One One
    GLSL
#version 300 es
#define ORRERY_PASS_ALWAYS 1
    ENDGLSL
    GLSLFile Standard.glsl
  EndPass
EndSubShader
