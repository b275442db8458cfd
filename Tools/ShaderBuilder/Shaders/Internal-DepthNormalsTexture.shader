// The camera's depth-normals texture, drawn as a replacement by "RenderType":
// opaque objects write their view-space normal (stereographically packed into
// red and green) and their linear depth over the far plane (packed into blue
// and alpha). Objects of other render types are not drawn.
Shader "Hidden/Internal-DepthNormalsTexture"
SubShader
  Tag RenderType Opaque
  Pass
    Cull Back
    GLSL
#version 300 es
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_WorldToObject;
uniform highp mat4 orrery_MatrixV;
uniform highp mat4 orrery_MatrixVP;
uniform highp vec4 _ProjectionParams;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec4 vNormalDepth;
void main()
{
    highp vec4 world = orrery_ObjectToWorld * in_POSITION0;
    highp vec3 normal = normalize(mat3(orrery_MatrixV) * normalize(in_NORMAL0 * mat3(orrery_WorldToObject)));
    vNormalDepth = vec4(normal, -(orrery_MatrixV * world).z * _ProjectionParams.w);
    gl_Position = orrery_MatrixVP * world;
}
#endif
#ifdef FRAGMENT
in highp vec4 vNormalDepth;
out highp vec4 fragColor;
void main()
{
    highp vec3 n = normalize(vNormalDepth.xyz);
    highp vec2 encoded = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    highp vec2 depth = fract(vec2(1.0, 255.0) * clamp(vNormalDepth.w, 0.0, 0.9999));
    depth.x -= depth.y / 255.0;
    fragColor = vec4(encoded, depth);
}
#endif
    ENDGLSL
  EndPass
EndSubShader
