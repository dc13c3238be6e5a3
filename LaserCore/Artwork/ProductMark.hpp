#pragma once

#include "LaserCore/Model/Layer.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace laser {

// The identification mark of one finished piece: its catalogue code as monospaced text and,
// optionally, a QR code linking to the piece's product card on one of the brands' shops.
struct ProductMark {
    static constexpr std::array<std::string_view, 4> productCardHosts{
        "orvik3.ru", "www.orvik3.ru", "brannholt.ru", "www.brannholt.ru"};
    static constexpr std::size_t minCodeBytes = 3;
    static constexpr std::size_t maxCodeBytes = 64;
    static constexpr std::size_t maxLinkBytes = 180;
    static constexpr int minQrModules = 21;
    static constexpr int maxQrModules = 77;

    // The code's text layer and, when productURL is not blank, the QR layer of the link standing
    // 1 mm above it, both centred on the wider one. Both carry the upper-cased code.
    static std::vector<Layer> layers(std::string_view code, std::string_view productURL);

private:
    // A fill layer of the QR symbol of text at level M, 0.45 mm per module, at least 22 mm square.
    static Layer codeLayer(std::string_view text);
};

} // namespace laser
