// Matrix and vector helpers (left-handed, row vectors).
#include "platform/gl/D3DXMath.h"

#include <cmath>

namespace platform::gl {

// Builds and combines 4 x 4 matrices and applies them to vectors. Since points are rows,
// translation sits in row 3 and the left factor of a product acts first. The rotation, scaling,
// translation and orthographic builders start from the identity and overwrite a few cells, while
// the perspective one starts from zeros. MatrixStack does its work through the same builders and
// MatrixMultiply, replacing its top entry with the product.
Matrix Matrix::Identity()
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1.0f;
    return r;
}

bool Matrix::operator==(const Matrix& o) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != o.m[i][j])
                return false;
    return true;
}

// The product is built in a local, so the result may be assigned to either argument, as
// MatrixStack does with its top.
Matrix MatrixMultiply(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

Matrix MatrixTranspose(const Matrix& a)
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[j][i];
    return r;
}

// Reduces the left half of w to the identity while the right half, which starts as the identity,
// turns into the inverse. A best pivot below 1e-12 counts as singular. The limit is absolute, so a
// scale of 1e-13 is refused too. Writing out last keeps it unchanged on failure.
bool MatrixInverse(Matrix& out, const Matrix& a)
{
    // Gauss-Jordan with partial pivoting in double precision.
    double w[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            w[i][j] = a.m[i][j];
            w[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(w[r][c]) > std::fabs(w[p][c]))
                p = r;
        if (std::fabs(w[p][c]) < 1e-12)
            return false;
        if (p != c)
            for (int j = 0; j < 8; ++j)
                std::swap(w[p][j], w[c][j]);
        // Copied first, because the loop overwrites w[c][c] with 1 on its way; f below is copied
        // for the same reason.
        double d = w[c][c];
        for (int j = 0; j < 8; ++j)
            w[c][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c)
                continue;
            double f = w[r][c];
            if (f != 0.0)
                for (int j = 0; j < 8; ++j)
                    w[r][j] -= f * w[c][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = static_cast<float>(w[i][j + 4]);
    return true;
}

Matrix MatrixTranslation(float x, float y, float z)
{
    Matrix r = Matrix::Identity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Matrix MatrixScaling(float x, float y, float z)
{
    Matrix r = Matrix::Identity();
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

Matrix MatrixRotationX(float angle)
{
    Matrix r = Matrix::Identity();
    float c = std::cos(angle), s = std::sin(angle);
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

Matrix MatrixRotationY(float angle)
{
    Matrix r = Matrix::Identity();
    float c = std::cos(angle), s = std::sin(angle);
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

Matrix MatrixRotationZ(float angle)
{
    Matrix r = Matrix::Identity();
    float c = std::cos(angle), s = std::sin(angle);
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

Matrix MatrixRotationAxis(const Vector3& axis, float angle)
{
    Vector3 v = Vec3Normalize(axis);
    // With a zero axis the formulas below would leave cos(angle) on the diagonal, which is a scale
    // and not a rotation.
    if (v.x == 0 && v.y == 0 && v.z == 0)
        return Matrix::Identity();
    float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    Matrix r = Matrix::Identity();
    r.m[0][0] = t * v.x * v.x + c;
    r.m[0][1] = t * v.x * v.y + s * v.z;
    r.m[0][2] = t * v.x * v.z - s * v.y;
    r.m[1][0] = t * v.x * v.y - s * v.z;
    r.m[1][1] = t * v.y * v.y + c;
    r.m[1][2] = t * v.y * v.z + s * v.x;
    r.m[2][0] = t * v.x * v.z + s * v.y;
    r.m[2][1] = t * v.y * v.z - s * v.x;
    r.m[2][2] = t * v.z * v.z + c;
    return r;
}

Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll)
{
    return MatrixMultiply(MatrixMultiply(MatrixRotationZ(roll), MatrixRotationX(pitch)), MatrixRotationY(yaw));
}

// Maps a box centred on the view axis to x and y from -1 to 1 and depth from 0 at zn to 1 at zf.
// Width, height and zf - zn must not be 0.
Matrix MatrixOrthoLH(float width, float height, float zn, float zf)
{
    Matrix r = Matrix::Identity();
    r.m[0][0] = 2.0f / width;
    r.m[1][1] = 2.0f / height;
    r.m[2][2] = 1.0f / (zf - zn);
    r.m[3][2] = zn / (zn - zf);
    return r;
}

// The 1 in m[2][3] copies the view depth into w, and m[3][3] stays 0, so the later divide shrinks
// distant points. With zn 1 and zf 100, q is 100 / 99: depth 1 gives (q - q) / 1 = 0 and depth 100
// gives (100q - q) / 100 = 1.
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf)
{
    Matrix r;
    float yScale = 1.0f / std::tan(fovY / 2.0f);
    float q = zf / (zf - zn);
    r.m[0][0] = yScale / aspect;
    r.m[1][1] = yScale;
    r.m[2][2] = q;
    r.m[2][3] = 1.0f;
    r.m[3][2] = -q * zn;
    return r;
}

float Vec3Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector3 Vec3Cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector3 Vec3Normalize(const Vector3& v)
{
    float len = std::sqrt(Vec3Dot(v, v));
    // Written as a negation so that a NaN length also ends here and gives the zero vector.
    if (!(len > 0.0f))
        return {};
    return {v.x / len, v.y / len, v.z / len};
}

Vector3 Vec3TransformCoord(const Vector3& v, const Matrix& m)
{
    float x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0];
    float y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1];
    float z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2];
    float w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
    if (w != 0.0f)
        return {x / w, y / w, z / w};
    return {x, y, z};
}

// Skips row 3 and the divide. The length isn't restored, so a scale of 2 doubles the vector.
Vector3 Vec3TransformNormal(const Vector3& v, const Matrix& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// The entry added here is the one Pop refuses to remove, which keeps m_stack.back() valid in all
// the other methods.
MatrixStack::MatrixStack() { m_stack.push_back(Matrix::Identity()); }

void MatrixStack::Push() { m_stack.push_back(m_stack.back()); }

bool MatrixStack::Pop()
{
    if (m_stack.size() <= 1)
        return false;
    m_stack.pop_back();
    return true;
}

void MatrixStack::LoadIdentity() { m_stack.back() = Matrix::Identity(); }
void MatrixStack::LoadMatrix(const Matrix& m) { m_stack.back() = m; }

void MatrixStack::TranslateLocal(float x, float y, float z) { m_stack.back() = MatrixMultiply(MatrixTranslation(x, y, z), m_stack.back()); }
void MatrixStack::ScaleLocal(float x, float y, float z) { m_stack.back() = MatrixMultiply(MatrixScaling(x, y, z), m_stack.back()); }
void MatrixStack::RotateAxisLocal(const Vector3& axis, float angle) { m_stack.back() = MatrixMultiply(MatrixRotationAxis(axis, angle), m_stack.back()); }
// The order of the factors decides whether an existing offset is affected. If the top moves by 10
// along x, Scale by 2 turns that into 20, while ScaleLocal by 2 leaves it at 10.
void MatrixStack::Translate(float x, float y, float z) { m_stack.back() = MatrixMultiply(m_stack.back(), MatrixTranslation(x, y, z)); }
void MatrixStack::Scale(float x, float y, float z) { m_stack.back() = MatrixMultiply(m_stack.back(), MatrixScaling(x, y, z)); }
void MatrixStack::RotateAxis(const Vector3& axis, float angle) { m_stack.back() = MatrixMultiply(m_stack.back(), MatrixRotationAxis(axis, angle)); }

} // namespace platform::gl
