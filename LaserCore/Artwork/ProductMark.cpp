/*
 * Builds the layers of a product mark: the code is trimmed, upper-cased and checked, then set as a
 * text layer scaled to a width from its length; a non-blank link is parsed with uriparser and
 * accepted only as an HTTPS product-card URL on a listed host, and its recomposed text becomes a
 * QR fill layer stacked above the text. The QR layer is drawn in unit coordinates, each row's dark
 * runs as rectangles, and the layer's size then gives it millimetres.
 */
#include "LaserCore/Artwork/ProductMark.hpp"

#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Base/Text.hpp"

#include <qrcodegen.hpp>
#include <uriparser/Uri.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace laser {

namespace {

constexpr const char* codeMessage = "Введите код из карточки изделия. Допустимы латинские буквы, цифры и дефис.";
constexpr const char* linkMessage = "Вставьте HTTPS-ссылку на карточку изделия Orvik³ или Brannholt.";
constexpr const char* qrFailedMessage = "QR-код не удалось создать.";
constexpr const char* qrEmptyMessage = "QR-код получился пустым.";

constexpr std::string_view codeFont = "Menlo";
constexpr std::string_view textLayerPrefix = "Код изделия · ";
constexpr std::string_view qrLayerName = "QR карточки изделия";
constexpr std::string_view productPathPrefix = "/catalog/product/";
// The non-empty pieces a product path must have, e.g. "/catalog/product/x-1".
constexpr std::size_t productPathSegments = 3;

// mm
constexpr double codeWidthPerCharacter = 1.25;
constexpr double minimumMarkWidth = 22;
constexpr double moduleSide = 0.45;
constexpr double markInterval = 0.1;
constexpr double margin = 5;
constexpr double gapAboveText = 1;

constexpr int quietModules = 4;

bool isCodeCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

// An absent component yields an empty view, so callers cannot tell absent from empty; present()
// makes that distinction.
std::string_view text(const UriTextRangeA& range)
{
    return range.first ? std::string_view(range.first, static_cast<std::size_t>(range.afterLast - range.first))
                       : std::string_view();
}

// The pieces of a path split at "/", empty ones dropped.
std::size_t pieceCount(std::string_view path)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (path[i] != '/' && (i == 0 || path[i - 1] == '/'))
            ++count;
    return count;
}

bool present(const UriTextRangeA& range) { return range.first != nullptr; }

class ParsedUri {
public:
    explicit ParsedUri(std::string_view link)
    {
        const char* error = nullptr;
        // The whole view is parsed as one URI; on failure parsed_ stays false and the destructor
        // frees nothing.
        parsed_ = uriParseSingleUriExA(&uri_, link.data(), link.data() + link.size(), &error) == URI_SUCCESS;
    }
    ~ParsedUri()
    {
        if (parsed_)
            uriFreeUriMembersA(&uri_);
    }
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;

    bool parsed() const { return parsed_; }
    const UriUriA& uri() const { return uri_; }

    // The path as written, percent escapes kept.
    std::string path() const
    {
        std::string path;
        // Each segment is prefixed with "/", so a non-empty path always starts with a slash.
        for (const UriPathSegmentA* segment = uri_.pathHead; segment; segment = segment->next)
            path.append("/").append(text(segment->text));
        return path;
    }

    std::optional<std::string> recomposed() const
    {
        int length = 0;
        if (uriToStringCharsRequiredA(&uri_, &length) != URI_SUCCESS)
            return std::nullopt;
        // One byte more than required leaves room for the terminator the library writes.
        std::string result(static_cast<std::size_t>(length) + 1, '\0');
        int written = 0;
        if (uriToStringA(result.data(), &uri_, length + 1, &written) != URI_SUCCESS)
            return std::nullopt;
        // Trims the string at the first NUL, dropping the unused tail of the buffer.
        result.resize(std::strlen(result.c_str()));
        return result;
    }

private:
    UriUriA uri_{};
    bool parsed_ = false;
};

// The text the QR code carries for a product-card link, or nothing when the link is refused.
std::optional<std::string> productCardText(std::string_view link)
{
    // Over-long links are refused before any parsing.
    if (link.size() > ProductMark::maxLinkBytes)
        return std::nullopt;
    const ParsedUri parsed(link);
    if (!parsed.parsed())
        return std::nullopt;
    const UriUriA& uri = parsed.uri();
    if (!equalIgnoringAsciiCase(text(uri.scheme), "https"))
        return std::nullopt;
    if (std::none_of(ProductMark::productCardHosts.begin(), ProductMark::productCardHosts.end(),
            [&](std::string_view host) { return equalIgnoringAsciiCase(text(uri.hostText), host); }))
        return std::nullopt;
    // An empty port ("host:") names no port.
    if (present(uri.userInfo) || !text(uri.portText).empty() || present(uri.query))
        return std::nullopt;
    const std::string path = parsed.path();
    // "/catalog/product/" has two pieces and "/catalog/product/a/b" four, so both are refused;
    // only one piece after the prefix passes.
    if (pieceCount(path) != productPathSegments || !path.starts_with(productPathPrefix))
        return std::nullopt;
    // If recomposing fails, the trimmed link is encoded as given.
    return parsed.recomposed().value_or(std::string(link));
}

} // namespace

std::vector<Layer> ProductMark::layers(std::string_view code, std::string_view productURL)
{
    // Normalising before the check lets lower-case input through; "ab-12" becomes "AB-12".
    const std::string normalizedCode = upperCased(trimmed(code));
    if (normalizedCode.size() < minCodeBytes || normalizedCode.size() > maxCodeBytes
        || !std::all_of(normalizedCode.begin(), normalizedCode.end(), isCodeCharacter))
        throw LaserError::invalid(codeMessage);

    Layer textLayer = Artwork::text(Lettering{normalizedCode, std::string(codeFont), false, true});
    textLayer.name = std::string(textLayerPrefix) + normalizedCode;
    textLayer.identificationCode = normalizedCode;
    const double characters = static_cast<double>(normalizedCode.size());
    // Six characters give 7.5 mm, raised to 22 mm; twenty characters give 25 mm.
    const double textWidth = std::max(codeWidthPerCharacter * characters, minimumMarkWidth);
    // Height scales by the same factor, keeping the lettering's proportions.
    const double factor = textWidth / textLayer.width;
    textLayer.width = textWidth;
    textLayer.height = textLayer.height * factor;
    textLayer.interval = markInterval;

    const std::string link = trimmed(productURL);
    if (link.empty())
        return {std::move(textLayer)};

    const std::optional<std::string> encoded = productCardText(link);
    if (!encoded)
        throw LaserError::invalid(linkMessage);
    Layer qrLayer = codeLayer(*encoded);
    qrLayer.identificationCode = normalizedCode;

    const double widest = std::max(textLayer.width, qrLayer.width);
    // Both layers are centred on the wider one inside a 5 mm margin; the QR layer's bottom sits 1
    // mm above the text's top.
    textLayer.position = {(widest - textLayer.width) / 2 + margin, margin};
    qrLayer.position = {(widest - qrLayer.width) / 2 + margin, textLayer.height + margin + gapAboveText};
    return {std::move(textLayer), std::move(qrLayer)};
}

Layer ProductMark::codeLayer(std::string_view text)
{
    std::optional<qrcodegen::QrCode> symbol;
    try {
        // Boosting off keeps the level at M whatever room the version leaves.
        symbol = qrcodegen::QrCode::encodeSegments(
            {qrcodegen::QrSegment::makeBytes(std::vector<std::uint8_t>(text.begin(), text.end()))},
            qrcodegen::QrCode::Ecc::MEDIUM, qrcodegen::QrCode::MIN_VERSION, qrcodegen::QrCode::MAX_VERSION, -1, false);
    } catch (const qrcodegen::data_too_long&) {
        throw LaserError::invalid(qrFailedMessage);
    }
    // n from 21 to 77 covers versions 1 to 15; a longer text that still encodes throws a limit
    // error.
    const int n = symbol->getSize();
    if (n < minQrModules || n > maxQrModules)
        throw LaserError::limit();

    // The symbol's top row goes to the top of the layer (y up), so the code reads unmirrored;
    // each row's dark runs become rectangles, rows from the top, runs from the left.
    const double scale = n + 2 * quietModules;
    std::vector<Contour> contours;
    for (int row = 0; row < n; ++row) {
        // Flips the row index because y grows upward, so row 0 lands in the top band.
        const int band = n - 1 - row;
        const double y0 = (band + quietModules) / scale;
        const double y1 = (band + quietModules + 1) / scale;
        for (int column = 0; column < n;) {
            if (!symbol->getModule(column, row)) {
                ++column;
                continue;
            }
            const int first = column;
            // Extends the run while modules stay dark; column ends one past the run, giving its
            // right edge.
            while (column < n && symbol->getModule(column, row))
                ++column;
            const double x0 = (first + quietModules) / scale;
            const double x1 = (column + quietModules) / scale;
            contours.push_back({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true});
        }
    }
    if (contours.empty())
        throw LaserError::invalid(qrEmptyMessage);

    // For n = 21, 0.45 × 29 = 13.05 mm is raised to 22 mm; for n = 77, 85 × 0.45 gives 38.25 mm.
    const double side = std::max(moduleSide * scale, minimumMarkWidth);
    Layer layer(std::string(qrLayerName), side, side, std::move(contours));
    layer.operation = Operation::fill;
    layer.interval = markInterval;
    return layer;
}

} // namespace laser
