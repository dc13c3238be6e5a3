#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/ProductMark.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Base/Text.hpp"

#include "Support/ContourBitmap.hpp"
#include "Support/TestData.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace laser;

namespace {

const std::string codeMessage = "Введите код из карточки изделия. Допустимы латинские буквы, цифры и дефис.";
const std::string linkMessage = "Вставьте HTTPS-ссылку на карточку изделия Orvik³ или Brannholt.";
const std::string shortLink = "https://orvik3.ru/catalog/product/abc-123"; // 41 bytes: version 3 at level M
// 100 bytes: version 6 at level M (version 5 would do at L, version 8 is needed at Q).
const std::string longLink = "https://www.brannholt.ru/catalog/product/" + std::string(59, 'k');

std::string refusal(std::string_view code, std::string_view link)
{
    try {
        ProductMark::layers(code, link);
    } catch (const LaserError& error) {
        return error.errorDescription();
    }
    return "accepted";
}

// Modules across the symbol plus the two quiet zones, read off the leftmost dark edge at x = 4 / (n + 8).
int span(const Layer& qr)
{
    double left = 1;
    for (const Contour& contour : qr.contours)
        for (const Point& p : contour.points)
            left = std::min(left, p.x);
    return static_cast<int>(std::lround(4 / left));
}

// The symbol's modules, row 0 at the top of the layer.
std::vector<std::vector<bool>> modules(const Layer& qr)
{
    const int scale = span(qr);
    const int n = scale - 8;
    std::vector<std::vector<bool>> grid(n, std::vector<bool>(n, false));
    for (const Contour& contour : qr.contours) {
        const Point low = contour.points[0];
        const Point high = contour.points[2];
        const int row = n - 1 - static_cast<int>(std::lround(low.y * scale - 4));
        for (long column = std::lround(low.x * scale - 4); column < std::lround(high.x * scale - 4); ++column)
            grid.at(row).at(column) = true;
    }
    return grid;
}

// A finder pattern: a dark 7 × 7 ring around a light ring around a dark 3 × 3 core.
bool finderAt(const std::vector<std::vector<bool>>& grid, int top, int left)
{
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) {
            const int ring = std::max(std::abs(r - 3), std::abs(c - 3));
            if (grid[top + r][left + c] != (ring != 2))
                return false;
        }
    return true;
}

std::string decoded(const Layer& qr)
{
    const test::TemporaryDirectory folder;
    const std::filesystem::path file = folder / "qr.pgm";
    test::writePgm(file, test::fillEvenOdd(qr.contours, 8 * span(qr), 8 * span(qr)));
    const std::string command = "zbarimg --raw -q '" + file.string() + "' 2>/dev/null";
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string output;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        output += buffer;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

} // namespace

TEST(ProductMarkTest, CodeRules)
{
    const struct {
        std::string code;
        std::string expected;
    } cases[] = {
        {" ab-12 \n", "accepted"},
        {"A-1", "accepted"},
        {std::string(64, '7'), "accepted"},
        {"AB", codeMessage},
        {std::string(65, '7'), codeMessage},
        {"АБВ-1", codeMessage}, // Cyrillic
        {"AB_12", codeMessage},
        {"AB 12", codeMessage},
        {"   ", codeMessage},
        {"", codeMessage},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.code, ""), c.expected) << c.code;
}

TEST(ProductMarkTest, TextLayer)
{
    const std::vector<Layer> alone = ProductMark::layers(" ab-12 ", "  ");
    ASSERT_EQ(alone.size(), 1u);
    const Layer& text = alone[0];
    EXPECT_EQ(text.name, "Код изделия · AB-12");
    EXPECT_EQ(text.identificationCode, "AB-12");
    EXPECT_EQ(text.lettering, (Lettering{"AB-12", "Menlo", false, true}));
    EXPECT_EQ(text.operation, Operation::fill);
    EXPECT_EQ(text.interval, 0.1);
    EXPECT_EQ(text.position, (Point{5, 5}));
    EXPECT_EQ(text.width, 22);
    const Layer lettering = Artwork::text(Lettering{"AB-12", "Menlo", false, true});
    EXPECT_DOUBLE_EQ(text.height / text.width, lettering.height / lettering.width);
    EXPECT_EQ(text.contours, lettering.contours);

    EXPECT_EQ(ProductMark::layers(std::string(40, 'K'), "")[0].width, 50);
}

TEST(ProductMarkTest, LinkRules)
{
    const struct {
        std::string link;
        std::string expected;
    } cases[] = {
        {shortLink, "accepted"},
        {"HTTPS://WWW.ORVIK3.RU/catalog/product/abc", "accepted"},
        {"https://brannholt.ru/catalog/product/x/", "accepted"},
        {"https://www.brannholt.ru/catalog/product/x#top", "accepted"},
        {"https://orvik3.ru:/catalog/product/x", "accepted"},
        {"https://orvik3.ru/catalog/product/a%2Fb", "accepted"},
        {"http://orvik3.ru/catalog/product/x", linkMessage},
        {"https://orvik3.ru:443/catalog/product/x", linkMessage},
        {"https://orvik3.ru/catalog/product/x?utm=1", linkMessage},
        {"https://orvik3.ru/catalog/product/x?", linkMessage},
        {"https://user@orvik3.ru/catalog/product/x", linkMessage},
        {"https://user:secret@orvik3.ru/catalog/product/x", linkMessage},
        {"https://@orvik3.ru/catalog/product/x", linkMessage},
        {"https://orvik3.ru.example.com/catalog/product/x", linkMessage},
        {"https://example.com/catalog/product/x", linkMessage},
        {"https://orvik3.ru/catalog/product/", linkMessage},
        {"https://orvik3.ru/catalog/product/a/b", linkMessage},
        {"https://orvik3.ru/catalog/products/a", linkMessage},
        {"https://orvik3.ru//catalog/product/a", linkMessage},
        {"https://orvik3.ru/catalog/product/изделие", linkMessage},
        {"https://orvik3.ru/catalog/product/a b", linkMessage},
        {"orvik3.ru/catalog/product/a", linkMessage},
        {"https:///catalog/product/a", linkMessage},
        {"https://orvik3.ru/catalog/product/" + std::string(146, 'a'), "accepted"}, // 180 bytes
        {"https://orvik3.ru/catalog/product/" + std::string(147, 'a'), linkMessage},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal("AB-12", c.link), c.expected) << c.link;
    // A bad code is reported before the link is read.
    EXPECT_EQ(refusal("AB", "http://example.com"), codeMessage);
}

TEST(ProductMarkTest, QrLayerSizesAndPlacement)
{
    const struct {
        std::string code;
        std::string link;
        int modules;
    } cases[] = {
        {"AB-12", shortLink, 29},
        {"AB-12", longLink, 41},
        {std::string(40, 'K'), shortLink, 29},
        {std::string(40, 'K'), longLink, 41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::vector<Layer> layers = ProductMark::layers(c.code, c.link);
        ASSERT_EQ(layers.size(), 2u);
        const Layer& text = layers[0];
        const Layer& qr = layers[1];
        EXPECT_EQ(span(qr), c.modules + 8);
        EXPECT_EQ(qr.name, "QR карточки изделия");
        EXPECT_EQ(qr.identificationCode, c.code);
        EXPECT_EQ(qr.operation, Operation::fill);
        EXPECT_EQ(qr.interval, 0.1);
        EXPECT_EQ(qr.width, std::max(0.45 * (c.modules + 8), 22.0));
        EXPECT_EQ(qr.height, qr.width);
        EXPECT_TRUE(std::all_of(qr.contours.begin(), qr.contours.end(),
            [](const Contour& contour) { return contour.closed && contour.points.size() == 4; }));

        const double widest = std::max(text.width, qr.width);
        EXPECT_DOUBLE_EQ(text.position.x, (widest - text.width) / 2 + 5);
        EXPECT_DOUBLE_EQ(qr.position.x, (widest - qr.width) / 2 + 5);
        EXPECT_EQ(text.position.y, 5);
        EXPECT_DOUBLE_EQ(qr.position.y, text.height + 6);
    }
}

TEST(ProductMarkTest, QrReadsBackUnmirrored)
{
    for (const std::string& link : {shortLink, longLink, std::string("  HTTPS://Orvik3.ru/catalog/product/x/#a ")}) {
        SCOPED_TRACE(link);
        const Layer qr = ProductMark::layers("AB-12", link)[1];
        const std::vector<std::vector<bool>> grid = modules(qr);
        const int n = static_cast<int>(grid.size());
        // Finder patterns at the top left, top right and bottom left of the layer, none at the bottom right.
        EXPECT_TRUE(finderAt(grid, 0, 0));
        EXPECT_TRUE(finderAt(grid, 0, n - 7));
        EXPECT_TRUE(finderAt(grid, n - 7, 0));
        EXPECT_FALSE(finderAt(grid, n - 7, n - 7));
        EXPECT_EQ(decoded(qr), trimmed(link));
    }
}
