// The screen overlay's passes (ScreenOverlay.shader): each defines
// OVERLAY_BLEND(color, overlay), its blend of the two colours.
#ifdef VERTEX
uniform highp mat4 orrery_ObjectToWorld;
uniform highp mat4 orrery_MatrixVP;
uniform highp vec4 _UV_Transform;
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vUV;
out highp vec2 vOverlayUV;
void main()
{
    vUV = in_TEXCOORD0;
    highp vec2 centred = in_TEXCOORD0 - 0.5;
    vOverlayUV = vec2(dot(centred, _UV_Transform.xy), dot(centred, _UV_Transform.zw)) + 0.5;
    gl_Position = orrery_MatrixVP * (orrery_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
uniform mediump sampler2D _MainTex;
uniform mediump sampler2D _Overlay;
uniform mediump float _Intensity;
in highp vec2 vUV;
in highp vec2 vOverlayUV;
out mediump vec4 fragColor;
void main()
{
    mediump vec4 color = texture(_MainTex, vUV);
    mediump vec4 overlay = texture(_Overlay, vOverlayUV);
    fragColor = OVERLAY_BLEND(color, overlay);
}
#endif
