/*
 * Wraps libuuid for random generation, parsing and upper-case text.
 */
#include "LaserCore/Base/Uuid.hpp"

#include <uuid/uuid.h>

namespace laser {

Uuid Uuid::random()
{
    std::array<std::uint8_t, 16> bytes;
    uuid_generate_random(bytes.data());
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text)
{
    constexpr std::size_t canonicalLength = 36;
    if (text.size() != canonicalLength)
        return std::nullopt;
    // uuid_parse reads a NUL-terminated string, which a string_view does not promise, hence the
    // copy.
    const std::string terminated(text);
    std::array<std::uint8_t, 16> bytes;
    if (uuid_parse(terminated.c_str(), bytes.data()) != 0)
        return std::nullopt;
    return Uuid(bytes);
}

std::string Uuid::string() const
{
    // 36 characters plus the terminating NUL.
    char text[37];
    uuid_unparse_upper(bytes_.data(), text);
    return text;
}

} // namespace laser
