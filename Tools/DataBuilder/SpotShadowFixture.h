#pragma once
// Scene 0's spot-light shadow scene (DataBuilderOptions::spotShadowLight): the
// scene's one light is a spot with hard shadows instead of the sun, standing
// above the plane beside the cube and turned down towards -x, so the cube throws
// a long shadow over the plane on its far side from the light.
//
//   MakeSpotShadowLight(*sunObject);     // after the scene's lighting is added
class GameObject;

// Where the spot stands, its range and its full cone angle in degrees; it points
// down 45 degrees and along -x.
constexpr float kSceneSpotPosition[3] = {2.0f, 2.0f, 0.0f};
constexpr float kSceneSpotRange = 10.0f;
constexpr float kSceneSpotAngle = 100.0f;

// Turns the light on `lightObject` into the spot above; false without a light.
bool MakeSpotShadowLight(GameObject& lightObject);
