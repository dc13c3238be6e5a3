/*
 * Turns an SVG transform attribute into one AffineTransform. SvgTokens splits the text into
 * name(arguments) calls, and each call's arguments are read as numbers. function then maps the
 * name and argument count to a transform. parseTransform composes the calls so that the last one
 * in the text acts on a point first.
 */
#include "LaserCore/Artwork/SvgTransform.hpp"

#include "LaserCore/Artwork/SvgTokens.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <numbers>
#include <vector>

namespace laser {

namespace {

constexpr const char* unsupportedMessage = "SVG: неподдерживаемый transform";

// Converts SVG angles, given in degrees, for the AffineTransform factories; 180 gives π.
double radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

// Whether the white space between a function's name and "(" holds a line break (LF, VT, FF,
// CR, NEL, LS or PS): only spaces and tabs are trimmed off a name.
bool holdsLineBreak(std::string_view space)
{
    // The range '\n'..'\r' covers LF, VT, FF and CR; the searches below find the multi-byte breaks
    // as their UTF-8 byte sequences.
    for (char c : space)
        if (c >= '\n' && c <= '\r')
            return true;
    return space.find("\xC2\x85") != std::string_view::npos || space.find("\xE2\x80\xA8") != std::string_view::npos
        || space.find("\xE2\x80\xA9") != std::string_view::npos;
}

// Only the listed name and argument-count pairs are accepted; any other pair, such as rotate with
// two arguments or an unknown name, throws the same unsupported error.
AffineTransform function(std::string_view name, const std::vector<double>& v)
{
    const std::size_t count = v.size();
    if (name == "translate" && count == 1)
        return AffineTransform::translation(v[0], 0);
    if (name == "translate" && count == 2)
        return AffineTransform::translation(v[0], v[1]);
    if (name == "scale" && count == 1)
        return AffineTransform::scale(v[0], v[0]);
    if (name == "scale" && count == 2)
        return AffineTransform::scale(v[0], v[1]);
    if (name == "rotate" && count == 1)
        return AffineTransform::rotation(radians(v[0]));
    if (name == "rotate" && count == 3) {
        // Moved by (−cx, −cy), rotated, moved back.
        const AffineTransform aboutCentre = AffineTransform::rotation(radians(v[0])).then(
            AffineTransform::translation(v[1], v[2]));
        return AffineTransform::translation(-v[1], -v[2]).then(aboutCentre);
    }
    if (name == "matrix" && count == 6)
        return {v[0], v[1], v[2], v[3], v[4], v[5]};
    if (name == "skewX" && count == 1)
        return AffineTransform::skewX(radians(v[0]));
    if (name == "skewY" && count == 1)
        return AffineTransform::skewY(radians(v[0]));
    throw LaserError::invalid(unsupportedMessage);
}

} // namespace

AffineTransform SvgTransform::parseTransform(std::string_view text)
{
    const std::vector<std::string_view> functions = SvgTokens::tokens(text, SvgTokens::Pattern::transform);
    // The count is checked before any argument text is parsed, so an over-long list is refused
    // without reading its numbers.
    if (functions.size() > maxFunctions)
        throw LaserError::limit();
    AffineTransform result;
    for (std::string_view call : functions) {
        // The grammar makes every call letters, white space, "(", arguments, ")".
        const std::size_t open = call.find('(');
        const std::size_t nameEnd = call.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
        // Drops the "(" and the closing ")", which the grammar makes the call's last character;
        // for "scale(2, 3)" the list text is "2, 3".
        const std::vector<double> arguments = SvgTokens::numericList(call.substr(open + 1, call.size() - open - 2));
        // Spaces and tabs between the name and "(" are accepted, and a line break there is
        // refused; for "rotate(" nameEnd equals open and the gap is empty.
        if (holdsLineBreak(call.substr(nameEnd, open - nameEnd)))
            throw LaserError::invalid(unsupportedMessage);
        // Each later call is put before the earlier ones: for "translate(10) scale(2)" the point
        // (1, 0) is scaled to (2, 0), then moved to (12, 0). With no calls, result keeps its
        // default.
        result = function(call.substr(0, nameEnd), arguments).then(result);
    }
    return result;
}

} // namespace laser
