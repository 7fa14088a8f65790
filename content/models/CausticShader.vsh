// Vertex kind 4: the caustic layer over a model. The layer texture is laid over the world's x and z,
// brightest on faces turned up towards the surface, dimmed as light 0's green falls, and fading
// with eye distance and with depth below the surface.
// c0 zero, c1 one, c2 a half, c3-c6 world-view-projection rows, c7-c9 the inverse world-view's rows,
// c10-c13 world-view rows, c18-c21 world rows, c24 upwards, c25 the light's offsets per channel,
// c26 fade (start, end, 1 / (end - start)), c28 texture repeats per unit, c29 depth fade
// (depth at which it is gone, 1 / that depth, most, least).
void VertexShader()
{
    oPos = vec4(dot(v0, c[3]), dot(v0, c[4]), dot(v0, c[5]), dot(v0, c[6]));
    vec3 n = normalize(vec3(dot(v1.xyz, c[7].xyz), dot(v1.xyz, c[8].xyz), dot(v1.xyz, c[9].xyz)));
    vec4 world = vec4(dot(v0, c[18]), dot(v0, c[19]), dot(v0, c[20]), dot(v0, c[21]));
    oT0 = vec4(world.x * c[28].x, world.z * c[28].y, c[0].z, c[1].w);
    float up = dot(n, c[24].xyz);
    // Twice the light over the offsets, so that the lines stand out brighter than the lit model.
    vec3 light = clamp((vec3(up) + c[25].rgb) / c[2].x, c[0].rgb, c[1].rgb);
    float depth = dot(v0, c[12]);
    float distanceFade = clamp((c[26].y - depth) * c[26].z, c[0].x, c[1].x);
    float depthFade = clamp((world.y + c[29].x) * c[29].y, c[29].w, c[29].z);
    // Where the light is weak the layer thins out with it rather than darkening the model.
    oD0 = vec4(light, distanceFade * depthFade * light.g);
}
