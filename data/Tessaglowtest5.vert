#version 110
// Tessaglow, vertex stage: hands the fragment stage the point on the unit
// sphere (object space, so the pattern turns with the sphere) and the eye-space
// position and normal for lighting.

varying vec3 objectPos;
varying vec3 eyePos;
varying vec3 eyeNormal;

void main()
{
    objectPos = gl_Vertex.xyz;
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    eyePos = eye.xyz / eye.w;
    eyeNormal = gl_NormalMatrix * gl_Normal;
    gl_Position = ftransform();
}
