/*
 * Computes overlaps, contacts and ray hits between world-space capsules and oriented boxes, and
 * turns screen pixels into rays. ShapesOverlap and RayHitsShape pick the routine for the shape
 * kinds at hand; box routines work in the box's own frame, where it is aligned to the axes, and
 * rotate the results back. Contact normals point from the first shape into the second, and depth
 * is how far they overlap along the normal. Box axes must be orthonormal, and ray directions are
 * either unit length or zero, which marks an unusable ray.
 */
#include "engine/physics/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

// Mostly compared with squared lengths, where it stands for a length of 1e-6.
constexpr float kEpsilon = 1e-12f;

bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// Closest points of segments p1-q1 and p2-q2 (the classic clamped solution).
void ClosestSegmentSegment(const glm::vec3& p1, const glm::vec3& q1, const glm::vec3& p2, const glm::vec3& q2,
                           glm::vec3& c1, glm::vec3& c2) {
    // Finds parameters s and t in 0..1 along the two segments. The dot products a and e are the
    // squared lengths, and a segment too short to divide by is treated as a point.
    const glm::vec3 d1 = q1 - p1;
    const glm::vec3 d2 = q2 - p2;
    const glm::vec3 r = p1 - p2;
    const float a = glm::dot(d1, d1);
    const float e = glm::dot(d2, d2);
    const float f = glm::dot(d2, r);
    float s = 0;
    float t = 0;
    if (a <= kEpsilon && e <= kEpsilon) {
        s = t = 0;
    } else if (a <= kEpsilon) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = glm::dot(d1, r);
        if (e <= kEpsilon) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = glm::dot(d1, d2);
            const float denom = a * e - b * b;
            // A zero denominator means parallel segments: many pairs are equally close, so s = 0
            // is taken and t follows from it.
            s = denom > kEpsilon ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            // Clamping t moves the second point, so s must be solved again for the fixed end. For
            // (0,0,0)-(2,0,0) and (3,1,0)-(3,3,0), s is clamped from 1.5 to 1, t = -0.5 becomes 0,
            // and s is again 1: the points are (2,0,0) and (3,1,0).
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

glm::vec3 ToLocal(const WorldBox& box, const glm::vec3& p) {
    // For orthonormal axes the transpose is the inverse, which saves a matrix inversion.
    return glm::transpose(box.axes) * (p - box.center);
}

// A point inside the box is returned unchanged, apart from rounding.
glm::vec3 ClosestPointOnBox(const WorldBox& box, const glm::vec3& p) {
    glm::vec3 local = glm::clamp(ToLocal(box, p), -box.half, box.half);
    return box.center + box.axes * local;
}

// Returns the position along the segment as a fraction from 0 at a to 1 at b; a segment without
// length gives 0.
float ClosestOnSegment(const glm::vec3& a, const glm::vec3& b, const glm::vec3& p) {
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    return len2 <= kEpsilon ? 0.0f : std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
}

/// Any unit vector perpendicular to v (v need not be unit).
glm::vec3 AnyPerpendicular(const glm::vec3& v) {
    glm::vec3 other = std::abs(v.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    glm::vec3 p = glm::cross(v, other);
    float len = glm::length(p);
    // The cross product is zero only when v is zero or lies along x with a small length; y is
    // perpendicular to x, so the fallback still fits.
    return len > 0 ? p / len : glm::vec3(0, 1, 0);
}

bool CapsuleCapsule(const WorldCapsule& a, const WorldCapsule& b, ShapeContact* contact) {
    glm::vec3 ca, cb;
    ClosestSegmentSegment(a.a, a.b, b.a, b.b, ca, cb);
    const glm::vec3 delta = cb - ca;
    const float dist2 = glm::dot(delta, delta);
    const float reach = a.radius + b.radius;
    // Shapes that just touch do not overlap, so a reported depth is above zero.
    if (dist2 >= reach * reach) {
        return false;
    }
    if (contact) {
        const float dist = std::sqrt(dist2);
        glm::vec3 normal;
        if (dist > 1e-6f) {
            normal = delta / dist;
        } else {
            // Centres coincide: push apart across the first capsule's axis (or upwards for spheres).
            glm::vec3 axis = a.b - a.a;
            normal = glm::dot(axis, axis) > kEpsilon ? AnyPerpendicular(axis) : glm::vec3(0, 1, 0);
        }
        contact->normal = normal;
        contact->depth = reach - dist;
        // The middle of the overlap: with two radii of 0.5 and cores 0.8 apart, the depth is 0.2
        // and the point lies 0.4 from the first core.
        contact->point = ca + normal * (a.radius - contact->depth * 0.5f);
    }
    return true;
}

/// Squared distance from a local point to the box [-half, half].
float DistanceSquaredToBox(const glm::vec3& local, const glm::vec3& half) {
    // Only axes on which the point lies outside add to the sum, so any point inside gives 0.
    float d2 = 0;
    for (int i = 0; i < 3; ++i) {
        float excess = std::abs(local[i]) - half[i];
        if (excess > 0) {
            d2 += excess * excess;
        }
    }
    return d2;
}

/// Capsule against box; the normal points from the capsule into the box.
bool CapsuleBox(const WorldCapsule& cap, const WorldBox& box, ShapeContact* contact) {
    const glm::vec3 la = ToLocal(box, cap.a);
    const glm::vec3 lb = ToLocal(box, cap.b);
    auto at = [&](float t) { return la + (lb - la) * t; };
    auto cost = [&](float t) { return DistanceSquaredToBox(at(t), box.half); };
    // Distance to a convex set is convex along a line: a golden-section search finds its minimum.
    float lo = 0;
    float hi = 1;
    if (glm::dot(lb - la, lb - la) > kEpsilon) {
        // The inverse golden ratio places the probes so that one of them can be reused after each
        // cut, costing one new evaluation per round. The interval shrinks to 0.618 of its length
        // each time, to about 1e-10 after 48 rounds.
        const float g = 0.6180339887f;
        float x1 = hi - g * (hi - lo);
        float x2 = lo + g * (hi - lo);
        float f1 = cost(x1);
        float f2 = cost(x2);
        for (int i = 0; i < 48; ++i) {
            // For a convex cost, the lower of two probes tells which outer part cannot be needed:
            // with f1 <= f2 a minimum remains in [lo, x2].
            if (f1 <= f2) {
                hi = x2;
                x2 = x1;
                f2 = f1;
                x1 = hi - g * (hi - lo);
                f1 = cost(x1);
            } else {
                lo = x1;
                x1 = x2;
                f1 = f2;
                x2 = lo + g * (hi - lo);
                f2 = cost(x2);
            }
        }
    } else {
        hi = 0;
    }
    float best = (lo + hi) * 0.5f;
    // The search only approaches the ends of the segment, so they are tried exactly. This matters
    // when a capsule stands on a box with one end closest.
    for (float t : {0.0f, 1.0f}) {
        if (cost(t) < cost(best)) {
            best = t;
        }
    }
    const glm::vec3 p = at(best);
    const float d2 = cost(best);
    if (d2 >= cap.radius * cap.radius) {
        return false;
    }
    if (!contact) {
        return true;
    }
    const float dist = std::sqrt(d2);
    if (dist > 1e-6f) {
        const glm::vec3 q = glm::clamp(p, -box.half, box.half);
        // The direction was found in the box's frame and is turned back to world space. With
        // radius 0.5 and the core 0.3 above the top face, the depth is 0.2 and the normal points
        // down into the box.
        contact->normal = box.axes * ((q - p) / dist);
        contact->depth = cap.radius - dist;
        contact->point = box.center + box.axes * q;
        return true;
    }
    // The capsule's core is inside: leave through the nearest face.
    int axis = 0;
    float sign = 1;
    float nearest = std::numeric_limits<float>::max();
    // There is no outside distance to give a direction, so the shortest way out is used. At p =
    // (0.8, 0, 0) in a box of half size 1, the +x face is 0.2 away, so the normal is -x and the
    // depth 0.2 plus the radius.
    for (int i = 0; i < 3; ++i) {
        float toPlus = box.half[i] - p[i];
        float toMinus = box.half[i] + p[i];
        if (toPlus < nearest) {
            nearest = toPlus;
            axis = i;
            sign = 1;
        }
        if (toMinus < nearest) {
            nearest = toMinus;
            axis = i;
            sign = -1;
        }
    }
    // Leaving through the +axis face means the box lies towards -axis from the capsule.
    contact->normal = box.axes[axis] * -sign;
    contact->depth = nearest + cap.radius;
    contact->point = box.center + box.axes * p;
    return true;
}

// Separating axis test: two boxes are apart exactly when some face normal or cross product of
// their edges separates their projections. The axis with the smallest overlap gives the normal and
// depth.
bool BoxBox(const WorldBox& a, const WorldBox& b, ShapeContact* contact) {
    const glm::vec3 t = b.center - a.center;
    float bestOverlap = std::numeric_limits<float>::max();
    glm::vec3 bestAxis(0, 1, 0);
    auto test = [&](glm::vec3 axis) {
        const float len2 = glm::dot(axis, axis);
        if (len2 < 1e-8f) {
            return true; // parallel edges: covered by the face axes
        }
        axis /= std::sqrt(len2);
        float ra = 0;
        float rb = 0;
        for (int i = 0; i < 3; ++i) {
            ra += a.half[i] * std::abs(glm::dot(axis, a.axes[i]));
            rb += b.half[i] * std::abs(glm::dot(axis, b.axes[i]));
        }
        const float d = glm::dot(t, axis);
        // Half the projected sizes of both boxes minus the distance of their centres along the
        // axis. Boxes of half size 0.5 with centres 0.8 apart on x overlap by 0.2 on x and by 1 on
        // y, so x wins.
        const float overlap = ra + rb - std::abs(d);
        if (overlap <= 0) {
            return false;
        }
        if (overlap < bestOverlap) {
            bestOverlap = overlap;
            // Flipped where needed so the normal points from a towards b.
            bestAxis = d < 0 ? -axis : axis;
        }
        return true;
    };
    for (int i = 0; i < 3; ++i) {
        if (!test(a.axes[i]) || !test(b.axes[i])) {
            return false;
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!test(glm::cross(a.axes[i], b.axes[j]))) {
                return false;
            }
        }
    }
    if (contact) {
        contact->normal = bestAxis;
        contact->depth = bestOverlap;
        contact->point = (ClosestPointOnBox(b, a.center) + ClosestPointOnBox(a, b.center)) * 0.5f;
    }
    return true;
}

bool RaySphere(const Ray& ray, const glm::vec3& center, float radius, float& t) {
    const glm::vec3 m = ray.origin - center;
    // Solves t * t + 2 * b * t + c = 0, which holds only for a unit direction. From (0,0,-5) along
    // +z to a unit sphere at the origin, b = -5, c = 24 and the root is 1, so t = 4.
    const float b = glm::dot(m, ray.direction);
    const float c = glm::dot(m, m) - radius * radius;
    // The origin is outside and the ray heads away from the centre.
    if (c > 0 && b > 0) {
        return false;
    }
    const float disc = b * b - c;
    if (disc < 0) {
        return false;
    }
    t = -b - std::sqrt(disc);
    // A negative near root means the origin is inside, which counts as a miss.
    return t >= 0;
}

// The surface is two end spheres plus a cylinder side, and the nearest entry wins. The radius must
// be above zero since the normals are divided by it; RayHitsShape checks that first.
bool RayCapsule(const Ray& ray, const WorldCapsule& cap, float& best, glm::vec3& normal) {
    bool hit = false;
    best = std::numeric_limits<float>::max();
    for (const glm::vec3& end : {cap.a, cap.b}) {
        float t;
        if (RaySphere(ray, end, cap.radius, t) && t < best) {
            best = t;
            normal = (ray.GetPoint(t) - end) / cap.radius;
            hit = true;
        }
    }
    const glm::vec3 axis = cap.b - cap.a;
    const float length = glm::length(axis);
    if (length > 1e-6f) {
        const glm::vec3 u = axis / length;
        const glm::vec3 m = ray.origin - cap.a;
        // Removing the part along the axis reduces the cylinder to a circle. A ray parallel to the
        // axis leaves qa near zero and can only meet the end spheres.
        const glm::vec3 dPerp = ray.direction - glm::dot(ray.direction, u) * u;
        const glm::vec3 mPerp = m - glm::dot(m, u) * u;
        const float qa = glm::dot(dPerp, dPerp);
        const float qb = 2 * glm::dot(mPerp, dPerp);
        const float qc = glm::dot(mPerp, mPerp) - cap.radius * cap.radius;
        const float disc = qb * qb - 4 * qa * qc;
        if (qa > kEpsilon && disc >= 0) {
            const float t = (-qb - std::sqrt(disc)) / (2 * qa);
            const float s = glm::dot(m + ray.direction * t, u);
            // The cylinder in the equation has no ends, so s keeps only hits between the two end
            // points.
            if (t >= 0 && s >= 0 && s <= length && t < best) {
                best = t;
                const glm::vec3 onAxis = cap.a + u * s;
                normal = (ray.GetPoint(t) - onAxis) / cap.radius;
                hit = true;
            }
        }
    }
    return hit;
}

bool RayBox(const Ray& ray, const WorldBox& box, float maxDistance, float& distance, glm::vec3& normal) {
    const glm::vec3 o = ToLocal(box, ray.origin);
    const glm::vec3 d = glm::transpose(box.axes) * ray.direction;
    // Narrows the range [tmin, tmax] in which the ray is within all three pairs of faces. Starting
    // at 0 and maxDistance also rules out boxes behind the origin or too far away.
    float tmin = 0;
    float tmax = maxDistance;
    int hitAxis = -1;
    float hitSign = 1;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to these faces never crosses them, so it misses unless it already runs
        // between them; this also avoids dividing by almost zero.
        if (std::abs(d[i]) < 1e-9f) {
            if (std::abs(o[i]) > box.half[i]) {
                return false;
            }
            continue;
        }
        float t1 = (-box.half[i] - o[i]) / d[i];
        float t2 = (box.half[i] - o[i]) / d[i];
        if (t1 > t2) {
            std::swap(t1, t2);
        }
        if (t1 > tmin) {
            tmin = t1;
            hitAxis = i;
            // A ray moving along +axis enters through the minus face. From x = -3 along +x to a
            // box of half size 1, t1 = 2, t2 = 4 and the normal is -x.
            hitSign = d[i] > 0 ? -1.0f : 1.0f;
        }
        tmax = std::min(tmax, t2);
        if (tmin > tmax) {
            return false;
        }
    }
    if (hitAxis < 0) {
        return false; // the origin is inside
    }
    distance = tmin;
    normal = box.axes[hitAxis] * hitSign;
    return true;
}

} // namespace

Ray::Ray(const glm::vec3& o, const glm::vec3& d) : origin(o) {
    const float len = glm::length(d);
    // A zero or non-finite direction becomes zero, which users of the ray detect by a squared
    // length below 0.5.
    direction = std::isfinite(len) && len > 0 ? d / len : glm::vec3(0.0f);
}

bool Bounds::Intersects(const Bounds& other) const {
    const glm::vec3 d = glm::abs(center - other.center);
    const glm::vec3 r = extents + other.extents;
    // Touching bounds count as intersecting, unlike in ShapesOverlap.
    return d.x <= r.x && d.y <= r.y && d.z <= r.z;
}

bool Bounds::Contains(const glm::vec3& point) const {
    const glm::vec3 d = glm::abs(point - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

Bounds Bounds::FromMinMax(const glm::vec3& min, const glm::vec3& max) {
    return {(min + max) * 0.5f, glm::abs(max - min) * 0.5f};
}

Bounds WorldShape::ComputeBounds() const {
    if (kind == Kind::Capsule) {
        const glm::vec3 r(capsule.radius);
        return Bounds::FromMinMax(glm::min(capsule.a, capsule.b) - r, glm::max(capsule.a, capsule.b) + r);
    }
    glm::vec3 extents(0.0f);
    for (int j = 0; j < 3; ++j) {
        // Each rotated half axis adds its absolute reach: a box of half size 1 turned 45 degrees
        // about y extends about 1.414 along x and z.
        extents += glm::abs(box.axes[j]) * box.half[j];
    }
    return {box.center, extents};
}

bool WorldShape::IsFinite() const {
    if (kind == Kind::Capsule) {
        return Finite(capsule.a) && Finite(capsule.b) && std::isfinite(capsule.radius);
    }
    return Finite(box.center) && Finite(box.half) && Finite(box.axes[0]) && Finite(box.axes[1]) &&
           Finite(box.axes[2]);
}

bool WorldShape::Contains(const glm::vec3& point) const {
    if (kind == Kind::Capsule) {
        const float t = ClosestOnSegment(capsule.a, capsule.b, point);
        const glm::vec3 d = point - (capsule.a + (capsule.b - capsule.a) * t);
        return glm::dot(d, d) <= capsule.radius * capsule.radius;
    }
    const glm::vec3 local = glm::abs(ToLocal(box, point));
    return local.x <= box.half.x && local.y <= box.half.y && local.z <= box.half.z;
}

// The contact may be null when only the answer matters, and it is written only when the shapes
// overlap.
bool ShapesOverlap(const WorldShape& a, const WorldShape& b, ShapeContact* contact) {
    using Kind = WorldShape::Kind;
    if (a.kind == Kind::Capsule && b.kind == Kind::Capsule) {
        return CapsuleCapsule(a.capsule, b.capsule, contact);
    }
    if (a.kind == Kind::Box && b.kind == Kind::Box) {
        return BoxBox(a.box, b.box, contact);
    }
    if (a.kind == Kind::Capsule) {
        return CapsuleBox(a.capsule, b.box, contact);
    }
    const bool hit = CapsuleBox(b.capsule, a.box, contact);
    if (hit && contact) {
        // CapsuleBox was called with the arguments swapped.
        contact->normal = -contact->normal; // reported from the box's side
    }
    return hit;
}

bool RayHitsShape(const Ray& ray, const WorldShape& shape, float maxDistance, float& distance,
                  glm::vec3& normal) {
    // The negated comparison also refuses a NaN distance. A ray starting inside the shape does not
    // hit it.
    if (glm::dot(ray.direction, ray.direction) < 0.5f || !(maxDistance >= 0) || shape.Contains(ray.origin)) {
        return false;
    }
    if (shape.kind == WorldShape::Kind::Box) {
        return RayBox(ray, shape.box, maxDistance, distance, normal);
    }
    if (shape.capsule.radius <= 0) {
        return false;
    }
    float t;
    // The normal may already be written when the hit turns out to be too far, so use the outputs
    // only after true.
    if (!RayCapsule(ray, shape.capsule, t, normal) || t > maxDistance) {
        return false;
    }
    distance = t;
    return true;
}

std::optional<Ray> ScreenPointToRay(const glm::mat4& projection, const glm::mat4& worldToCamera,
                                    const glm::vec2& pixel, const glm::vec4& viewport) {
    if (!(viewport.z > 0) || !(viewport.w > 0)) {
        return std::nullopt;
    }
    const glm::mat4 viewProjection = projection * worldToCamera;
    if (std::abs(glm::determinant(viewProjection)) < 1e-20f) {
        return std::nullopt;
    }
    const glm::mat4 inverse = glm::inverse(viewProjection);
    // Maps the pixel to -1..1 across the viewport (x, y, width, height): pixel 400 in a width of
    // 800 from 0 gives 0.
    const float x = (pixel.x - viewport.x) / viewport.z * 2.0f - 1.0f;
    const float y = (pixel.y - viewport.y) / viewport.w * 2.0f - 1.0f;
    // Unprojects the pixel at depths -1 and 1, the near and far planes of OpenGL clip space. The
    // ray therefore starts on the near plane, not at the camera, and hit distances are measured
    // from there.
    glm::vec4 nearPoint = inverse * glm::vec4(x, y, -1.0f, 1.0f);
    glm::vec4 farPoint = inverse * glm::vec4(x, y, 1.0f, 1.0f);
    if (std::abs(nearPoint.w) < 1e-20f || std::abs(farPoint.w) < 1e-20f) {
        return std::nullopt;
    }
    const glm::vec3 from = glm::vec3(nearPoint) / nearPoint.w;
    const glm::vec3 to = glm::vec3(farPoint) / farPoint.w;
    Ray ray(from, to - from);
    if (!Finite(ray.origin) || glm::dot(ray.direction, ray.direction) < 0.5f) {
        return std::nullopt;
    }
    return ray;
}

} // namespace engine
