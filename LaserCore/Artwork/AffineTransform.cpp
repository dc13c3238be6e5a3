/*
 * Builds the rotation and skew matrices in the header's x' = a·x + c·y + tx convention and
 * composes two transforms so that the receiver acts first.
 */
#include "LaserCore/Artwork/AffineTransform.hpp"

#include <cmath>

namespace laser {

AffineTransform AffineTransform::rotation(double radians)
{
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    return {cosine, sine, -sine, cosine, 0, 0};
}

AffineTransform AffineTransform::skewX(double radians)
{
    return {1, 0, std::tan(radians), 1, 0, 0};
}

AffineTransform AffineTransform::skewY(double radians)
{
    return {1, std::tan(radians), 0, 1, 0, 0};
}

// Translation by (2, 0) then scale(3, 1) gives tx = 2·3 + 0 = 6, because the later matrix also
// scales the earlier offset.
AffineTransform AffineTransform::then(const AffineTransform& o) const
{
    return {
        a * o.a + b * o.c,
        a * o.b + b * o.d,
        c * o.a + d * o.c,
        c * o.b + d * o.d,
        tx * o.a + ty * o.c + o.tx,
        tx * o.b + ty * o.d + o.ty,
    };
}

} // namespace laser
