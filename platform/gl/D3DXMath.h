// Matrix and vector helpers in the conventions the renderer was written for: left-handed,
// points as row vectors (p' = p M), angles in radians, and a matrix stack with local and global operations.
#pragma once
#include <cstddef>
#include <vector>

namespace platform::gl {

struct Vector3 {
    float x = 0, y = 0, z = 0;
};

struct Matrix {
    float m[4][4] = {};
    static Matrix Identity();
    bool operator==(const Matrix& o) const;
};

Matrix MatrixMultiply(const Matrix& a, const Matrix& b); // a then b (row vectors)
Matrix MatrixTranspose(const Matrix& a);
// The inverse, or false (out unchanged) when the matrix is singular.
bool MatrixInverse(Matrix& out, const Matrix& a);
Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixScaling(float x, float y, float z);
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
// Rotation about an axis (normalised here); a zero axis gives the identity.
Matrix MatrixRotationAxis(const Vector3& axis, float angle);
// Roll about z first, then pitch about x, then yaw about y.
Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
Matrix MatrixOrthoLH(float width, float height, float zn, float zf);
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf);

float Vec3Dot(const Vector3& a, const Vector3& b);
Vector3 Vec3Cross(const Vector3& a, const Vector3& b);
// A zero vector stays zero.
Vector3 Vec3Normalize(const Vector3& v);
// The point transformed with the perspective divide (w = 0 leaves the undivided result).
Vector3 Vec3TransformCoord(const Vector3& v, const Matrix& m);
// The direction transformed without translation.
Vector3 Vec3TransformNormal(const Vector3& v, const Matrix& m);

// A stack of matrices whose top starts as the identity. Local operations apply in the frame of
// the top (M = X M), global ones in the parent frame (M = M X). Pop never removes the last entry.
class MatrixStack {
public:
    MatrixStack();
    void Push();
    // False when only the base entry is left.
    bool Pop();
    void LoadIdentity();
    void LoadMatrix(const Matrix& m);
    const Matrix& Top() const { return m_stack.back(); }
    size_t Depth() const { return m_stack.size(); }

    void TranslateLocal(float x, float y, float z);
    void ScaleLocal(float x, float y, float z);
    void RotateAxisLocal(const Vector3& axis, float angle);
    void Translate(float x, float y, float z);
    void Scale(float x, float y, float z);
    void RotateAxis(const Vector3& axis, float angle);

private:
    std::vector<Matrix> m_stack;
};

} // namespace platform::gl
