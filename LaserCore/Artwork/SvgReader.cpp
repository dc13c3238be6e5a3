#include "LaserCore/Artwork/SvgReader.hpp"

#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/Path.hpp"
#include "LaserCore/Artwork/SvgAttributes.hpp"
#include "LaserCore/Artwork/SvgPathData.hpp"
#include "LaserCore/Artwork/SvgPhysicalPage.hpp"
#include "LaserCore/Artwork/SvgTokens.hpp"
#include "LaserCore/Artwork/SvgTransform.hpp"
#include "LaserCore/Base/BoundedRead.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Base/Text.hpp"

#include <expat.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace laser {

namespace {

constexpr const char* encodingMessage = "Поддерживается SVG в UTF-8 без DTD и внешних сущностей";
constexpr std::string_view svgNamespace = "http://www.w3.org/2000/svg";
// Between a namespace and a local name in the parser's names. It cannot occur in XML text,
// so no namespace is ever refused for holding it.
constexpr char namespaceSeparator = '\x01';

// A DOCTYPE or ENTITY declaration anywhere, comments included, in any letter case.
bool mentionsDeclaration(std::string_view text)
{
    for (std::size_t at = text.find("<!"); at != std::string_view::npos; at = text.find("<!", at + 2)) {
        const std::string_view rest = text.substr(at + 2);
        const auto startsWith = [rest](std::string_view keyword) {
            return equalIgnoringAsciiCase(rest.substr(0, keyword.size()), keyword);
        };
        if (startsWith("doctype") || startsWith("entity"))
            return true;
    }
    return false;
}

Path rectangle(double x, double y, double width, double height)
{
    Path path;
    path.moveTo({x, y});
    path.lineTo({x + width, y});
    path.lineTo({x + width, y + height});
    path.lineTo({x, y + height});
    path.close();
    return path;
}

// Four cubic quarter arcs from (cx + rx, cy), through (cx, cy + ry), (cx − rx, cy) and
// (cx, cy − ry), back to the start, closed.
Path ellipse(double cx, double cy, double rx, double ry)
{
    constexpr double kappa = 0.5522847498307936; // 4/3·(√2 − 1): control distance of a quarter circle
    const double kx = rx * kappa;
    const double ky = ry * kappa;
    Path path;
    path.moveTo({cx + rx, cy});
    path.cubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    path.cubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    path.cubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    path.cubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    path.close();
    return path;
}

Path polyline(std::string_view points, bool closed)
{
    const std::vector<double> numbers = SvgTokens::numericList(points);
    if (numbers.size() < 4 || numbers.size() % 2 != 0)
        throw LaserError::invalid("SVG: список точек");
    Path path;
    path.moveTo({numbers[0], numbers[1]});
    for (std::size_t i = 2; i < numbers.size(); i += 2)
        path.lineTo({numbers[i], numbers[i + 1]});
    if (closed)
        path.close();
    return path;
}

// The state of one document walk, fed by the XML parser's element callbacks. The first error
// stops the parser and is kept for the caller; nothing is thrown through the parser.
class DocumentWalk {
public:
    explicit DocumentWalk(XML_Parser parser)
        : parser_(parser)
    {
    }

    std::vector<Contour> contours; // y-up user space, document order
    std::exception_ptr failure;
    std::optional<SvgPhysicalPage> physicalPage;

    template <typename Work>
    void guarded(Work work)
    {
        // The parser may still report an event or two after it has been told to stop.
        if (failure)
            return;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
            XML_StopParser(parser_, XML_FALSE);
        }
    }

    void start(std::string_view name, std::optional<std::string_view> space, const SvgAttributes& attributes)
    {
        if (stack_.size() >= SvgReader::maxDepth)
            throw LaserError::limit();
        AffineTransform parent;
        if (stack_.empty()) {
            if (name != "svg")
                throw LaserError::invalid("SVG: ожидается корневой svg");
            parent = AffineTransform::scale(1, -1); // SVG's y runs down, the layer's up
        } else {
            parent = stack_.back();
        }
        if (metadataDepth_ > 0) {
            ++metadataDepth_;
            stack_.push_back(parent);
            return;
        }
        if (name == "title" || name == "desc" || name == "metadata") {
            metadataDepth_ = 1;
            stack_.push_back(parent);
            return;
        }
        if (space && !space->empty() && *space != svgNamespace)
            throw LaserError::invalid("SVG: неподдерживаемое пространство имён");
        for (std::string_view refused : {"clip-path", "mask", "filter", "style", "display", "visibility", "opacity"})
            if (attributes.contains(refused))
                throw LaserError::invalid("SVG: CSS, видимость, маски и обрезка требуют сведения в контуры");

        // A point is mapped by the element's own list first, then by its ancestors'.
        const AffineTransform current
            = SvgTransform::parseTransform(attributes.find("transform").value_or("")).then(parent);
        stack_.push_back(current);
        interpret(name, attributes, current);
    }

    void end()
    {
        if (!stack_.empty())
            stack_.pop_back();
        if (metadataDepth_ > 0)
            --metadataDepth_;
    }

private:
    void interpret(std::string_view name, const SvgAttributes& attributes, const AffineTransform& transform)
    {
        auto scalar = [&](std::string_view attribute) { return SvgTokens::scalar(attribute, attributes); };
        if (name == "svg") {
            if (stack_.size() != 1)
                throw LaserError::invalid("SVG: вложенный svg");
            physicalPage = SvgPhysicalPage::from(attributes);
        } else if (name == "g") {
            // A group only hands its transform down to its children.
        } else if (name == "path") {
            Path path;
            SvgPathData::addPath(attributes.find("d").value_or(""), path);
            add(path, transform);
        } else if (name == "rect") {
            if (attributes.contains("rx") || attributes.contains("ry"))
                throw LaserError::invalid("SVG: скруглённый rect преобразуйте в path");
            const double x = scalar("x");
            const double y = scalar("y");
            const double width = scalar("width");
            const double height = scalar("height");
            if (!(width > 0 && height > 0))
                throw LaserError::invalid("SVG: размер rect");
            add(rectangle(x, y, width, height), transform);
        } else if (name == "circle" || name == "ellipse") {
            const double cx = scalar("cx");
            const double cy = scalar("cy");
            const double rx = scalar(name == "circle" ? "r" : "rx");
            const double ry = name == "circle" ? rx : scalar("ry");
            if (!(rx > 0 && ry > 0))
                throw LaserError::invalid("SVG: радиус эллипса");
            add(ellipse(cx, cy, rx, ry), transform);
        } else if (name == "line") {
            const double x1 = scalar("x1");
            const double y1 = scalar("y1");
            const double x2 = scalar("x2");
            const double y2 = scalar("y2");
            Path path;
            path.moveTo({x1, y1});
            path.lineTo({x2, y2});
            add(path, transform);
        } else if (name == "polyline" || name == "polygon") {
            add(polyline(attributes.find("points").value_or(""), name == "polygon"), transform);
        } else {
            throw LaserError::invalid("SVG: элемент <" + std::string(name) + "> преобразуйте в path");
        }
    }

    void add(const Path& shape, const AffineTransform& transform)
    {
        Path mapped;
        mapped.append(shape, transform);
        std::vector<Contour> pieces = flatten(mapped);
        for (const Contour& piece : pieces)
            pointCount_ += piece.points.size();
        if (pointCount_ > SvgReader::maxPoints)
            throw LaserError::limit();
        contours.insert(contours.end(), std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
    }

    XML_Parser parser_;
    std::vector<AffineTransform> stack_; // one per open element
    std::size_t pointCount_ = 0;
    int metadataDepth_ = 0; // above 0 exactly inside a title, desc or metadata element
};

void XMLCALL onStart(void* data, const XML_Char* qualified, const XML_Char** attributeList)
{
    auto& walk = *static_cast<DocumentWalk*>(data);
    walk.guarded([&] {
        const std::string_view full(qualified);
        const std::size_t separator = full.find(namespaceSeparator);
        std::optional<std::string_view> space;
        std::string_view name = full;
        if (separator != std::string_view::npos) {
            space = full.substr(0, separator);
            name = full.substr(separator + 1);
        }
        // Namespaced attributes keep the namespace in their name, so "style" means the plain one.
        SvgAttributes attributes;
        for (const XML_Char** pair = attributeList; *pair; pair += 2)
            attributes.add(pair[0], pair[1]);
        walk.start(name, space, attributes);
    });
}

void XMLCALL onEnd(void* data, const XML_Char*)
{
    auto& walk = *static_cast<DocumentWalk*>(data);
    walk.guarded([&] { walk.end(); });
}

// Behind the text check: a declaration that slipped past it still never reaches the parser's
// entity machinery.
void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    static_cast<DocumentWalk*>(data)->guarded([] { throw LaserError::invalid(encodingMessage); });
}

void XMLCALL onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
    const XML_Char*, const XML_Char*)
{
    static_cast<DocumentWalk*>(data)->guarded([] { throw LaserError::invalid(encodingMessage); });
}

} // namespace

Layer SvgReader::read(std::string_view document, std::string name)
{
    if (document.size() > static_cast<std::size_t>(maxFileBytes))
        throw LaserError::limit();
    if (!isValidUtf8(document) || mentionsDeclaration(document))
        throw LaserError::invalid(encodingMessage);

    // UTF-8 whatever the declaration says; namespaces on; no external entity handler, so
    // nothing outside the document is ever read.
    const std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(
        XML_ParserCreateNS("UTF-8", namespaceSeparator), XML_ParserFree);
    if (!parser)
        throw std::bad_alloc();
    DocumentWalk walk(parser.get());
    XML_SetUserData(parser.get(), &walk);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
    XML_SetEntityDeclHandler(parser.get(), onEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    const XML_Status status
        = XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE);

    if (walk.failure)
        std::rethrow_exception(walk.failure);
    if (status != XML_STATUS_OK)
        throw LaserError::invalid("Некорректный SVG");
    if (!walk.physicalPage)
        return Artwork::normalized(walk.contours, std::move(name), normalizedSize);
    return walk.physicalPage->layer(walk.contours, std::move(name));
}

Layer Artwork::svg(const std::filesystem::path& path)
{
    return SvgReader::read(readBounded(path, SvgReader::maxFileBytes), validUtf8(path.filename().string()));
}

} // namespace laser
