// The default lit shader: a tinted base texture lit by the main directional
// light, up to four vertex lights and spherical harmonics (the ambient probe or
// interpolated light probes) or a baked lightmap in the base pass, one
// additive pass per further pixel light, a vertex-lit pass for the vertex-lit
// path, a shadow-caster pass (depth, or distance to a point light), the
// deferred G-buffer pass, the prepass base (normals) and final (lit by the
// light buffer) passes, its own motion vectors and an emission pass that always
// runs. Metallic surfaces (the x of "_Metallic") reflect the renderer's two blended reflection probes
// (box-projected when the probe asks) in the base pass. Receivers read a directional light's
// screen-space mask or compare a spot or point light's map themselves (in the
// sampler for maps in the shadow-map format, "SHADOWS_NATIVE"). Realtime-GI renderers add their
// realtime lightmap ("DYNAMICLIGHTMAP_ON") to the base pass; the last pass ("META") writes albedo or
// emission laid out by the lightmap coordinates for the realtime GI input.
Shader "Standard"
Property _Color Color "Colour" 1 1 1 1
Property _MainTex Texture "Albedo" white 2D
Property _EmissionColor Color "Emission" 0 0 0 0
Property _Metallic Vector "Metallic (x)" 0 0 0 0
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
    Variant SHADOWS_SCREEN LIGHTMAP_ON
    Variant DYNAMICLIGHTMAP_ON
    Variant DYNAMICLIGHTMAP_ON VERTEXLIGHT_ON
    Variant DYNAMICLIGHTMAP_ON SHADOWS_SCREEN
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
    Variant SPOT SHADOWS_DEPTH SHADOWS_NATIVE
    Variant DIRECTIONAL SHADOWS_SCREEN
    GLSL
#version 300 es
#define ORRERY_PASS_FORWARDADD 1
    ENDGLSL
    GLSLFile ShadowCompare.glsl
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
    Name DEFERRED
    Tag LightMode Deferred
    Cull Back
    Variant
    Variant ORRERY_HDR_ON
    Variant LIGHTPROBE_SH
    Variant LIGHTPROBE_SH ORRERY_HDR_ON
    GLSL
#version 300 es
#define ORRERY_PASS_DEFERRED 1
    ENDGLSL
    GLSLFile Standard.glsl
  EndPass
  Pass
    Name PREPASS
    Tag LightMode PrePassBase
    Cull Back
    GLSL
#version 300 es
#define ORRERY_PASS_PREPASSBASE 1
    ENDGLSL
    GLSLFile Standard.glsl
  EndPass
  Pass
    Name PREPASS_FINAL
    Tag LightMode PrePassFinal
    Cull Back
    ZWrite Off
    ZTest LEqual
    Variant
    Variant ORRERY_HDR_ON
    Variant FOG_LINEAR
    Variant LIGHTPROBE_SH
    GLSL
#version 300 es
#define ORRERY_PASS_PREPASSFINAL 1
    ENDGLSL
    GLSLFile Standard.glsl
  EndPass
  Pass
    Name MOTIONVECTORS
    Tag LightMode MotionVectors
    Cull Back
    ZTest LEqual
    ZWrite Off
    GLSL
#version 300 es
    ENDGLSL
    GLSLFile Internal-ObjectMotion.glsl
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
  Pass
    Name META
    Tag LightMode META
    Cull Off
    GLSL
#version 300 es
#define ORRERY_PASS_META 1
    ENDGLSL
    GLSLFile Standard.glsl
  EndPass
EndSubShader
