// Vertex kind 5: a model under light 0 with a highlight, lit from below by the water's blue
// scatter, fogging out with eye distance.
// c0-c3 world-view-projection rows, c4-c6 the inverse world-view's rows (normals to view space),
// c7 highlight power, c8 towards light 0, c9 towards the viewer, c10 ambient, c11 diffuse,
// c12 highlight, c13 fog (start, end, 1 / (end - start)), c14-c17 world-view rows,
// c18 downwards, c19 (0, 0, 0, 1), c20 the tint facing down, c21 the tint facing up.
void VertexShader()
{
    oPos = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]), dot(v0, c[3]));
    vec3 n = normalize(vec3(dot(v1.xyz, c[4].xyz), dot(v1.xyz, c[5].xyz), dot(v1.xyz, c[6].xyz)));
    float lit = max(dot(n, c[8].xyz), 0.0);
    vec3 halfway = normalize(c[8].xyz + c[9].xyz);
    float highlight = lit > 0.0 ? pow(max(dot(n, halfway), 0.0), c[7].x) : 0.0;
    // Faces turned down catch more of the scattered light than faces turned up.
    float down = dot(n, c[18].xyz) * 0.5 + 0.5;
    vec3 tint = mix(c[21].rgb, c[20].rgb, down);
    oD0 = vec4(c[10].rgb + c[11].rgb * lit + tint, c[19].w);
    oD1 = vec4(c[12].rgb * highlight, c[19].x);
    oT0 = v2;
    float depth = dot(v0, c[16]);
    oFog = (c[13].y - depth) * c[13].z;
}
