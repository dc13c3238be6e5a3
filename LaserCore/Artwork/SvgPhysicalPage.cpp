/*
 * Places a drawing whose root svg gives a physical width and height. from parses those lengths in
 * millimetres, the preserveAspectRatio mode and the viewBox, and stores the box flipped to y-up.
 * Without a viewBox, the box defaults to the page at 96 user units per inch. layer then maps every
 * contour point into page fractions from 0 to 1, centred, and builds a layer with the page's size
 * in millimetres.
 */
#include "LaserCore/Artwork/SvgPhysicalPage.hpp"

#include "LaserCore/Artwork/SvgTokens.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Base/Text.hpp"

#include <algorithm>
#include <utility>

namespace laser {

namespace {

struct Unit {
    std::string_view suffix;
    double millimeters;
};

// Multipliers to millimetres: "2in" gives 2 × 25.4 = 50.8. A unitless or "px" length matches no
// entry and yields nothing.
constexpr Unit units[] = {{"mm", 1}, {"cm", 10}, {"in", 25.4}};

} // namespace

std::optional<double> SvgPhysicalPage::millimeters(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    // Trimming first lets " 12.5mm " work. The number must end right at the suffix, so "12 mm"
    // fails to parse.
    const std::string length = trimmed(*text);
    for (const Unit& unit : units) {
        if (length.ends_with(unit.suffix)) {
            const std::optional<double> number = SvgTokens::parseDouble(
                std::string_view(length).substr(0, length.size() - unit.suffix.size()));
            if (!number)
                return std::nullopt;
            return *number * unit.millimeters;
        }
    }
    return std::nullopt;
}

std::optional<SvgPhysicalPage> SvgPhysicalPage::from(const SvgAttributes& attributes)
{
    const std::optional<double> width = millimeters(attributes.find("width"));
    const std::optional<double> height = millimeters(attributes.find("height"));
    // Without a physical unit on both sides there is no physical page.
    if (!width || !height)
        return std::nullopt;
    // Written negated so that a NaN side is refused too.
    if (!(minSide <= *width && *width <= maxSide && minSide <= *height && *height <= maxSide))
        throw LaserError::invalid("SVG: физический размер должен быть от 0,001 до 5000 мм");

    SvgPhysicalPage page;
    page.width = *width;
    page.height = *height;
    if (const std::optional<std::string_view> aspect = attributes.find("preserveAspectRatio")) {
        const std::string collapsed = collapsedWhitespace(*aspect);
        if (collapsed == "none")
            page.stretch = true;
        else if (collapsed != "xMidYMid" && collapsed != "xMidYMid meet")
            throw LaserError::invalid(
                "SVG: для физических размеров поддерживается центрирование или preserveAspectRatio=none");
    }

    // Example: 210 mm wide is 210 × 96 / 25.4 ≈ 793.7 user units.
    Rect box{0, 0, *width * userUnitsPerInch / millimetersPerInch, *height * userUnitsPerInch / millimetersPerInch};
    if (const std::optional<std::string_view> text = attributes.find("viewBox")) {
        const std::vector<double> numbers = SvgTokens::numericList(*text);
        if (numbers.size() != 4 || !(numbers[2] > 0) || !(numbers[3] > 0))
            throw LaserError::invalid("SVG: некорректный viewBox");
        box = {numbers[0], numbers[1], numbers[2], numbers[3]};
    }
    // The reader maps y to −y, so the box's y range [min-y, min-y + height] becomes [−min-y −
    // height, −min-y]. For example, "0 0 100 50" gives y = −50.
    page.viewBox = {box.x, -box.y - box.height, box.width, box.height};
    return page;
}

Layer SvgPhysicalPage::layer(const std::vector<Contour>& contours, std::string name) const
{
    if (contours.empty())
        throw LaserError::invalid("SVG: в файле нет поддерживаемых контуров");
    // Stretch scales each axis on its own, so the view box fills the whole page.
    double scaleX = 1 / viewBox.width;
    double scaleY = 1 / viewBox.height;
    if (!stretch) {
        // Millimetres per user unit, the same on both axes: the view box is centred ("meet").
        const double s = std::min(width / viewBox.width, height / viewBox.height);
        // Example: a 100 × 50 mm page with a 200 × 200 box gives s = min(0.5, 0.25) = 0.25 mm per
        // unit. Then scaleX = 0.0025, so x spans 0.25 to 0.75, and scaleY = 0.005, so y spans 0 to
        // 1.
        scaleX = s / width;
        scaleY = s / height;
    }
    // The view box's centre lands on page fraction (0.5, 0.5).
    const double centreX = viewBox.x + viewBox.width / 2;
    const double centreY = viewBox.y + viewBox.height / 2;
    auto mapped = [](double v) {
        // Written so that NaN, which a crafted transform can produce, is refused too.
        if (!(lowestCoordinate <= v && v <= highestCoordinate))
            throw LaserError::invalid("SVG: контур выходит за физические границы страницы");
        // Clamping only absorbs the tolerated overshoot from rounding, keeping stored fractions
        // within [0, 1].
        return std::clamp(v, 0.0, 1.0);
    };

    std::vector<Contour> placed;
    placed.reserve(contours.size());
    for (const Contour& contour : contours) {
        Contour onPage{{}, contour.closed};
        onPage.points.reserve(contour.points.size());
        for (const Point& p : contour.points)
            onPage.points.push_back({mapped((p.x - centreX) * scaleX + 0.5), mapped((p.y - centreY) * scaleY + 0.5)});
        placed.push_back(std::move(onPage));
    }
    return Layer(std::move(name), width, height, std::move(placed));
}

} // namespace laser
