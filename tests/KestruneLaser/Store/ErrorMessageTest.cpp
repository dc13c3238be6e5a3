/*
 * Checks that errorMessage turns any captured exception into user-facing text, including a null
 * pointer and thrown values that are not exceptions. Core errors and non-empty messages pass
 * through as they are, while anything without usable text becomes the generic unknown-error
 * string.
 */
#include "KestruneLaser/Store/ErrorMessage.hpp"

#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Model/Project.hpp"

#include "Support/TestData.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

using kestrune::errorMessage;

TEST(ErrorMessageTest, EveryFailureBecomesReadableText)
{
    namespace fs = std::filesystem;
    // The expected text keeps only the file name: "/tmp/x/height.png" becomes "height.png", after
    // the text for the error code.
    const auto missing = std::make_exception_ptr(fs::filesystem_error("cannot open file", fs::path("/tmp/x/height.png"),
        std::error_code(ENOENT, std::generic_category())));
    const auto denied = std::make_exception_ptr(
        fs::filesystem_error("cannot write file", fs::path("/root/Проект.kslaser"), std::make_error_code(std::errc::permission_denied)));
    // Each case pairs a captured exception with the exact string errorMessage must return for it.
    const struct {
        std::exception_ptr error;
        QString text;
    } cases[] = {
        {std::make_exception_ptr(laser::LaserError::invalid("Выберите обычный файл")), QStringLiteral("Выберите обычный файл")},
        {std::make_exception_ptr(laser::LaserError::limit()),
            QStringLiteral("Превышен допустимый размер файла или объём траекторий")},
        {missing, QStringLiteral("Нет такого файла или папки: height.png")},
        {denied, QStringLiteral("Отказано в доступе: Проект.kslaser")},
        {std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category())),
            QStringLiteral("На диске не осталось места")},
        {std::make_exception_ptr(std::bad_alloc()), QStringLiteral("Недостаточно памяти")},
        {std::make_exception_ptr(std::bad_cast()), QStringLiteral("Неизвестная ошибка")},
        {std::make_exception_ptr(std::runtime_error("")), QStringLiteral("Неизвестная ошибка")},
        {std::make_exception_ptr(std::runtime_error("libvips: out of order read")),
            QStringLiteral("libvips: out of order read")},
        {std::make_exception_ptr(42), QStringLiteral("Неизвестная ошибка")},
        {nullptr, QStringLiteral("Неизвестная ошибка")},
    };
    // Each case runs independently, so one mismatch does not hide the others.
    for (const auto& c : cases)
        EXPECT_EQ(errorMessage(c.error), c.text);
}

TEST(ErrorMessageTest, ProjectDecodingErrorIsTheCoresRussianText)
{
    laser::test::TemporaryDirectory folder;
    // "machine" is a string where an object is expected, so load throws a core decoding error
    // rather than an I/O one.
    laser::test::writeFile(folder / "bad.kslaser", R"({"version":1,"machine":"nope","layers":[]})");
    std::exception_ptr error;
    try {
        laser::Project::load(folder / "bad.kslaser");
    } catch (...) {
        error = std::current_exception();
    }
    // If load did not throw, the file was accepted and nothing below means anything.
    ASSERT_TRUE(error);
    const QString text = errorMessage(error);
    // The expected text names the field that failed, "machine", after the core's project-data
    // prefix.
    EXPECT_EQ(text, QStringLiteral("Ошибка в данных проекта: machine: ожидается объект, а в файле строка"));
}
