// The sphere mesh: a UV sphere about the origin, poles on the z axis, sent as
// a fan around each pole and one strip per band of latitude, and recorded
// once into a display list.
#include "scene/scene.h"

#include <cmath>

namespace {

const double pi = 3.14159265358979323846;

// One vertex of a ring of radius ringR at height ringZ, at longitude phi: its
// normal, its texture coordinate, then its position (r times the normal).
// The angle's cosine and sine are taken in double precision; GL gets floats.
void ringVertex(float r, double phi, float ringR, float ringZ, float s, float t)
{
    float x = static_cast<float>(std::cos(phi) * ringR);
    float y = static_cast<float>(std::sin(phi) * ringR);
    glNormal3f(x, y, ringZ);
    glTexCoord2f(s, t);
    glVertex3f(r * x, r * y, r * ringZ);
}

}  // namespace

void drawTexturedSphere(float r, int segs)
{
    // Fewer than one step from pole to pole is no sphere at all (and zero
    // steps would divide by zero): nothing is sent.
    if (segs < 1)
        return;

    const int n = 2 * segs;            // steps in longitude
    const double dtheta = pi / segs;   // colatitude step
    const double dphi = 2.0 * pi / n;  // longitude step, the same angle

    // North cap: the pole, then ring 1 with longitude rising, counter-clockwise
    // seen from +z. Column n is computed from its own angle, not copied from
    // column 0, and carries s = 1 where column 0 carries s = 0.
    float z = static_cast<float>(std::cos(dtheta));
    float R = static_cast<float>(std::sin(dtheta));
    float tCap = static_cast<float>(1.0 - 1.0 / segs);
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.5f, 1.0f);
    glVertex3f(0.0f, 0.0f, r);
    for (int j = 0; j <= n; j++)
        ringVertex(r, j * dphi, R, z, static_cast<float>(static_cast<double>(j) / n), tCap);
    glEnd();

    // Bands: strip i runs from ring i - 1 down to ring i, upper vertex first
    // in every column. The lower ring of one strip is the upper of the next.
    float z1 = z, R1 = R, t1 = tCap;
    for (int i = 2; i <= segs - 1; i++) {
        double theta = i * dtheta;
        float z2 = static_cast<float>(std::cos(theta));
        float R2 = static_cast<float>(std::sin(theta));
        float t2 = static_cast<float>(1.0 - static_cast<double>(i) / segs);
        glBegin(GL_TRIANGLE_STRIP);
        for (int j = 0; j <= n; j++) {
            double phi = j * dphi;
            float s = static_cast<float>(static_cast<double>(j) / n);
            ringVertex(r, phi, R1, z1, s, t1);
            ringVertex(r, phi, R2, z2, s, t2);
        }
        glEnd();
        z1 = z2;
        R1 = R2;
        t1 = t2;
    }

    // South cap: the pole (with the same texture coordinate as the north
    // pole), then the mirror image of ring 1 with longitude falling,
    // counter-clockwise seen from -z; s rises in emission order.
    float tSouth = static_cast<float>(1.0 / segs);
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0.0f, 0.0f, -1.0f);
    glTexCoord2f(0.5f, 1.0f);
    glVertex3f(0.0f, 0.0f, -r);
    for (int j = n; j >= 0; j--)
        ringVertex(r, j * dphi, R, -z, static_cast<float>(1.0 - static_cast<double>(j) / n), tSouth);
    glEnd();
}

void initSphereList(GLuint* listID, GLdouble scale)
{
    *listID = glGenLists(1);
    // No list name to be had (GL gives 0 only on error): there is nothing to
    // compile into, and the sphere is not sent, since outside a list it would
    // be drawn once into whatever buffer is current. The name stays 0, and
    // calling list 0 draws nothing.
    if (*listID == 0)
        return;
    glNewList(*listID, GL_COMPILE);
    drawTexturedSphere(static_cast<float>(scale), sphereSegments);
    glEndList();
}
