/*
 * Builds the core's errors: invalid carries the caller's message, while limit always carries one
 * fixed message about an oversized file or too many paths.
 */
#include "LaserCore/Base/LaserError.hpp"

#include <utility>

namespace laser {

namespace {
constexpr const char* limitMessage = "Превышен допустимый размер файла или объём траекторий";
}

LaserError::LaserError(Kind kind, std::string message)
    : kind_(kind)
    , message_(std::move(message))
{
}

LaserError LaserError::invalid(std::string message)
{
    return LaserError(Kind::invalid, std::move(message));
}

LaserError LaserError::limit()
{
    return LaserError(Kind::limit, limitMessage);
}

} // namespace laser
