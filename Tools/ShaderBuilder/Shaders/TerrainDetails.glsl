// The programs of the terrain detail shaders. Grass sways by the per-draw
// "_WaveAndDistance" (time, speed, amount, squared distance) weighted by the
// vertex alpha (0 at a quad's foot, 1 at its top), takes "_WavingTint" where it
// bends, and fades out towards the detail distance. DETAIL_BILLBOARD turns each
// quad's corner offsets (tangent x, y) to face the camera; DETAIL_VERTEXLIT
// draws prefab meshes without waving. Meshes are in terrain space.
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
uniform highp vec4 _CameraPosition;
uniform highp vec4 _WaveAndDistance;
uniform mediump vec4 _WavingTint;
uniform highp vec4 _CameraRight;
uniform highp vec4 _CameraUp;
uniform mediump vec4 orrery_SHAr;
uniform mediump vec4 orrery_SHAg;
uniform mediump vec4 orrery_SHAb;
uniform highp vec4 _WorldSpaceLightPos0;
uniform mediump vec4 _LightColor0;
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
in mediump vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
#if defined(DETAIL_BILLBOARD)
in highp vec4 in_TANGENT0;
#endif
out highp vec2 vUV;
out mediump vec4 vColor;

void main()
{
    highp vec4 vertex = in_POSITION0;
    mediump vec4 color = in_COLOR0;
#if defined(DETAIL_BILLBOARD)
    vertex.xyz += _CameraRight.xyz * in_TANGENT0.x + _CameraUp.xyz * in_TANGENT0.y;
#endif
    highp vec3 toCamera = vertex.xyz - _CameraPosition.xyz;
    mediump float fade = clamp(2.0 * (1.0 - dot(toCamera, toCamera) * _CameraPosition.w), 0.0, 1.0);
#if !defined(DETAIL_VERTEXLIT)
    highp float phase = dot(vertex.xz, vec2(0.8, 0.6)) + _WaveAndDistance.x * (1.0 + 8.0 * _WaveAndDistance.y);
    mediump float bend = sin(phase) * _WaveAndDistance.z * color.a;
    vertex.xz += vec2(0.1, 0.06) * bend;
    color.rgb = mix(color.rgb, color.rgb * _WavingTint.rgb * 2.0, clamp(abs(bend), 0.0, 1.0) * _WavingTint.a);
#endif
    mediump vec3 n = normalize(in_NORMAL0);
    mediump vec3 ambient = max(vec3(dot(orrery_SHAr, vec4(n, 1.0)), dot(orrery_SHAg, vec4(n, 1.0)),
                                    dot(orrery_SHAb, vec4(n, 1.0))), vec3(0.0));
    highp vec4 world = orrery_ObjectToWorld * vertex;
    mediump vec3 l = _WorldSpaceLightPos0.w == 0.0 ? normalize(_WorldSpaceLightPos0.xyz)
                                                   : normalize(_WorldSpaceLightPos0.xyz - world.xyz);
    vColor = vec4(color.rgb * (ambient + _LightColor0.rgb * max(dot(n, l), 0.0)), fade);
    vUV = in_TEXCOORD0;
    gl_Position = orrery_MatrixVP * world;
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
