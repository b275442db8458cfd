// One face of the six-sided sky; the including pass names its texture.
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
uniform mediump vec4 _Tint;
uniform mediump float _Exposure;
uniform lowp sampler2D SKY_FACE_TEXTURE;
in highp vec2 vUV;
out mediump vec4 fragColor;
void main()
{
    mediump vec3 texel = texture(SKY_FACE_TEXTURE, vUV).rgb;
    // A tint of 0.5 leaves the texture as it is.
    fragColor = vec4(texel * _Tint.rgb * 2.0 * _Exposure, 1.0);
}
#endif
