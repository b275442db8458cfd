// The programs of the terrain's mesh trees and their billboards.
// TREE_MESH: a full tree. The vertex alpha weights the bend (0 at the foot,
// 1 at the crown) by "_TerrainEngineBendTree" and a sway along "_Wind" (xyz
// force, w turbulence) that runs with the time; the tree is scaled by
// "_TreeInstanceScale" and flattened towards the plane of "_SquashPlaneNormal"
// as "_SquashAmount" falls over the cross-fade, and tinted by "_Color" and
// "_TreeInstanceColor". TREE_IMPOSTER: the same tree unbent and unlit, as it is
// drawn into the imposter atlas. TREE_BILLBOARD: a camera-facing quad per tree
// built from its corner offsets (uv1) and the billboard camera's axes.
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
uniform mediump vec4 orrery_SHAr;
uniform mediump vec4 orrery_SHAg;
uniform mediump vec4 orrery_SHAb;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
uniform highp vec4 _Time;
#if defined(TREE_BILLBOARD)
uniform highp vec4 _TreeBillboardCameraRight;
uniform highp vec4 _TreeBillboardCameraUp;
in highp vec4 in_POSITION0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
in highp vec2 in_TEXCOORD1;
#else
uniform highp mat4 _TerrainEngineBendTree;
uniform highp vec4 _TreeInstanceScale;
uniform highp vec4 _SquashPlaneNormal;
uniform highp float _SquashAmount;
uniform highp vec4 _Wind;
uniform mediump vec4 _TreeInstanceColor;
uniform mediump vec4 _Color;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
#endif
out highp vec2 vUV;
out mediump vec4 vColor;

void main()
{
#if defined(TREE_BILLBOARD)
    highp vec3 world = in_POSITION0.xyz + _TreeBillboardCameraRight.xyz * in_TEXCOORD1.x +
                       _TreeBillboardCameraUp.xyz * in_TEXCOORD1.y;
    vUV = vec2(in_TEXCOORD0.x, in_TEXCOORD1.y > 0.0 ? 1.0 : 0.0);
    vColor = in_COLOR0;
    gl_Position = orrery_MatrixVP * vec4(world, 1.0);
#else
    highp vec3 vertex = in_POSITION0.xyz;
    mediump float weight = in_COLOR0.a;
#if defined(TREE_MESH)
    vertex = mix(vertex, (_TerrainEngineBendTree * vec4(vertex, 0.0)).xyz, weight);
    highp float phase = _Time.y * 2.0 + dot(in_POSITION0.xyz, vec3(0.5));
    vertex += _Wind.xyz * (sin(phase) * 0.5 + 0.5) * weight * 0.1 + _Wind.w * sin(phase * 3.1) * weight * 0.02;
#endif
    vertex *= _TreeInstanceScale.xyz;
    // The renderer's matrix only places the tree; its size comes from the sheet.
    highp vec3 n = _SquashPlaneNormal.xyz;
    highp float fromPlane = dot(vertex, n) + _SquashPlaneNormal.w;
    vertex -= n * fromPlane * (1.0 - _SquashAmount);
    highp vec4 world = orrery_ObjectToWorld * vec4(vertex, 1.0);
    mediump vec3 color = in_COLOR0.rgb * _Color.rgb * _TreeInstanceColor.rgb;
#if defined(TREE_MESH)
    mediump vec3 normal = normalize(mat3(orrery_ObjectToWorld) * in_NORMAL0);
    mediump vec3 ambient = max(vec3(dot(orrery_SHAr, vec4(normal, 1.0)), dot(orrery_SHAg, vec4(normal, 1.0)),
                                    dot(orrery_SHAb, vec4(normal, 1.0))), vec3(0.0));
    mediump vec3 l = _WorldSpaceLightPos0.w == 0.0 ? normalize(_WorldSpaceLightPos0.xyz)
                                                   : normalize(_WorldSpaceLightPos0.xyz - world.xyz);
    color *= ambient + _LightColor0.rgb * max(dot(normal, l), 0.0);
#endif
    vColor = vec4(color, 1.0);
    vUV = in_TEXCOORD0;
    gl_Position = orrery_MatrixVP * world;
#endif
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform mediump float _Cutoff;
in highp vec2 vUV;
in mediump vec4 vColor;
out mediump vec4 fragColor;
void main()
{
    mediump vec4 texel = texture(_MainTex, vUV);
    mediump float alpha = texel.a * vColor.a;
    if (alpha < _Cutoff)
        discard;
    fragColor = vec4(texel.rgb * vColor.rgb, alpha);
}
#endif
