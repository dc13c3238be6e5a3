/*
 * Turns the text of a path's "d" attribute into calls on a Path. The tokens are walked once. Each
 * command letter, or the previous command when a number follows without one, selects a step that
 * reads its numbers, emits geometry and updates the current point, the subpath start and the last
 * control point. S and T need that control point for their reflection. A running complexity count
 * refuses paths whose flattened size would be too large.
 */
#include "LaserCore/Artwork/SvgPathData.hpp"

#include "LaserCore/Artwork/SvgTokens.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <string>
#include <utility>
#include <vector>

namespace laser {

namespace {

constexpr int curveWeight = 32; // points of a flattened curve

bool isLetter(std::string_view token)
{
    return token.size() == 1 && ((token[0] >= 'a' && token[0] <= 'z') || (token[0] >= 'A' && token[0] <= 'Z'));
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

Point reflected(Point control, Point about)
{
    return {2 * about.x - control.x, 2 * about.y - control.y};
}

class PathWalk {
public:
    PathWalk(std::vector<std::string_view> tokens, Path& path)
        : tokens_(std::move(tokens))
        , path_(path)
    {
    }

    void run()
    {
        bool first = true;
        // A numeric token with no letter before it reuses command_, so "L 1 2 3 4" draws two
        // lines.
        while (index_ < tokens_.size()) {
            if (isLetter(tokens_[index_]))
                command_ = tokens_[index_++][0];
            const char letter = upper(command_);
            // Only the first command is checked, so an empty or blank text adds nothing and does
            // not throw.
            if (first && letter != 'M')
                throw LaserError::invalid("SVG: path должен начинаться с M");
            first = false;
            relative_ = command_ != letter;
            // Together with the increment below, a curve command counts 32 and any other command
            // counts 1. The limit check runs before this command's last unit is added.
            if (letter == 'C' || letter == 'S' || letter == 'Q' || letter == 'T')
                complexity_ += curveWeight - 1;
            step(letter);
            previous_ = letter;
            if (complexity_ > SvgPathData::maxComplexity)
                throw LaserError::limit();
            ++complexity_;
        }
    }

private:
    void step(char letter)
    {
        switch (letter) {
        case 'M': {
            const Point p = readPoint();
            path_.moveTo(p);
            // Setting start_ here is what lets Z return to the first point of the subpath.
            current_ = start_ = control_ = p;
            // Further pairs after M are line-tos of the same relativity: "m 0 0 5 5" moves, then
            // lines to (5,5) relative.
            command_ = relative_ ? 'l' : 'L';
            break;
        }
        case 'L':
            lineTo(readPoint());
            break;
        case 'H': {
            const double x = read();
            lineTo({relative_ ? current_.x + x : x, current_.y});
            break;
        }
        case 'V': {
            const double y = read();
            lineTo({current_.x, relative_ ? current_.y + y : y});
            break;
        }
        case 'C': {
            const Point c1 = readPoint();
            const Point c2 = readPoint();
            cubicTo(c1, c2, readPoint());
            break;
        }
        case 'S': {
            // Reflects the previous cubic's second control point about the current point: control
            // (1,2) and current (3,3) give (5,4). After any other command it is the current point.
            const Point c1 = previous_ == 'C' || previous_ == 'S' ? reflected(control_, current_) : current_;
            const Point c2 = readPoint();
            cubicTo(c1, c2, readPoint());
            break;
        }
        case 'Q': {
            const Point c = readPoint();
            quadTo(c, readPoint());
            break;
        }
        case 'T': {
            const Point c = previous_ == 'Q' || previous_ == 'T' ? reflected(control_, current_) : current_;
            quadTo(c, readPoint());
            break;
        }
        case 'Z':
            path_.close();
            current_ = control_ = start_;
            // Clearing the command makes a number directly after Z reach the default branch and be
            // refused.
            command_ = '\0';
            break;
        default:
            throw LaserError::invalid(
                "SVG: команда path " + std::string(command_ ? 1 : 0, command_) + " не поддерживается, преобразуйте дуги в кривые Безье");
        }
    }

    double read()
    {
        // Reached when the tokens run out in the middle of a command's numbers, as in "L 1".
        if (index_ == tokens_.size())
            throw LaserError::invalid("SVG: неполная команда path");
        return SvgTokens::number(tokens_[index_++]);
    }

    // A coordinate pair; a relative one is offset from the point where the command started.
    Point readPoint()
    {
        const double x = read();
        const double y = read();
        return relative_ ? Point{current_.x + x, current_.y + y} : Point{x, y};
    }

    void lineTo(Point p)
    {
        path_.lineTo(p);
        // A line also becomes the control point, so a following S or T reflects nothing.
        current_ = control_ = p;
    }

    void cubicTo(Point c1, Point c2, Point p)
    {
        path_.cubicTo(c1, c2, p);
        control_ = c2;
        current_ = p;
    }

    void quadTo(Point c, Point p)
    {
        path_.quadTo(c, p);
        control_ = c;
        current_ = p;
    }

    std::vector<std::string_view> tokens_;
    Path& path_;
    std::size_t index_ = 0;
    char command_ = '\0'; // as written, its case says absolute or relative; none after Z
    bool relative_ = false;
    char previous_ = '\0'; // upper case
    Point current_;
    Point start_;
    Point control_; // the last control point, for S and T
    int complexity_ = 0;
};

} // namespace

void SvgPathData::addPath(std::string_view text, Path& path)
{
    PathWalk(SvgTokens::tokens(text, SvgTokens::Pattern::path), path).run();
}

} // namespace laser
