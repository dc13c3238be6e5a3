#include "LaserCore/Link/LinkFailure.hpp"

#include "LaserCore/Base/LaserError.hpp"

#include <gtest/gtest.h>

#include <string>

namespace laser {
namespace {

// The line's own failures tell that the controller must be read again; a refusal of the session
// or a reply of the controller leaves it as it was read.
TEST(LinkFailureTest, OnlyTheLinesOwnFailuresLoseTheController)
{
    const struct {
        LaserError error;
        bool lost;
    } cases[] = {
        {LinkFailure::error(LinkFailure::disconnected), true},
        {LinkFailure::error(LinkFailure::tcpRefused), true},
        {LinkFailure::error(LinkFailure::timedOut), true},
        {LinkFailure::error(LinkFailure::changed), true},
        {LinkFailure::error(LinkFailure::usbOpenFailed, "Permission denied"), true},
        {LaserError::invalid("Шаг выведет каретку за пределы станка."), false},
        {LaserError::invalid("Ответ контроллера: error:9"), false},
        {LaserError::invalid("Контроллер отключён, но не совсем"), false},
        {LaserError::limit(), false},
    };
    for (const auto& each : cases)
        EXPECT_EQ(LinkFailure::lostController(each.error), each.lost) << each.error.errorDescription();
    EXPECT_EQ(LinkFailure::error(LinkFailure::usbOpenFailed, "Permission denied").errorDescription(),
        "Не удалось открыть USB-порт: Permission denied");
}

} // namespace
} // namespace laser
