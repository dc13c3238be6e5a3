#include "LaserCore/Artwork/Path.hpp"

#include <utility>

namespace laser {

namespace {

// Fixed for every curve, whatever its size.
constexpr int curveSteps = 32;
constexpr double curveStep = 0.03125;

class Flattener {
public:
    std::vector<Contour> run(const Path& path)
    {
        for (const Path::Element& element : path.elements()) {
            switch (element.kind) {
            case Path::Kind::move:
                finish(false);
                current_ = start_ = element.points[0];
                building_.push_back(current_);
                break;
            case Path::Kind::line:
                beginIfEmpty();
                add(element.points[0]);
                break;
            case Path::Kind::quadratic: {
                beginIfEmpty();
                const Point p0 = current_, c = element.points[0], p = element.points[1];
                for (int i = 1; i <= curveSteps; ++i) {
                    const double t = i * curveStep;
                    const double u = 1 - t;
                    add({u * u * p0.x + 2 * u * t * c.x + t * t * p.x,
                        u * u * p0.y + 2 * u * t * c.y + t * t * p.y});
                }
                break;
            }
            case Path::Kind::cubic: {
                beginIfEmpty();
                const Point p0 = current_, c1 = element.points[0], c2 = element.points[1], p = element.points[2];
                for (int i = 1; i <= curveSteps; ++i) {
                    const double t = i * curveStep;
                    const double u = 1 - t;
                    add({u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p.x,
                        u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p.y});
                }
                break;
            }
            case Path::Kind::close:
                finish(true);
                current_ = start_;
                break;
            }
        }
        finish(false);
        return std::move(contours_);
    }

private:
    void beginIfEmpty()
    {
        if (building_.empty())
            building_.push_back(current_);
    }

    void add(Point p)
    {
        building_.push_back(p);
        current_ = p;
    }

    void finish(bool closed)
    {
        if (building_.size() > 1)
            contours_.push_back({std::move(building_), closed});
        building_.clear();
    }

    std::vector<Contour> contours_;
    std::vector<Point> building_;
    Point current_;
    Point start_;
};

} // namespace

void Path::append(const Path& other, const AffineTransform& transform)
{
    elements_.reserve(elements_.size() + other.elements_.size());
    for (Element element : other.elements_) {
        for (Point& point : element.points)
            point = transform.apply(point);
        elements_.push_back(element);
    }
}

std::vector<Contour> flatten(const Path& path)
{
    return Flattener().run(path);
}

} // namespace laser
