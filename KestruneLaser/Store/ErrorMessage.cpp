/*
 * Turns an exception caught on any thread into the text the window shows. errorMessage rethrows
 * the stored exception and picks a wording by its type: the core's own description; a filesystem
 * or system error code worded through described, with the file's name added for filesystem errors;
 * a fixed text for exhausted memory; or the exception's what(). An empty what(), one the library
 * itself produced, a foreign exception and a null pointer all read as the unknown-error text.
 */
#include "KestruneLaser/Store/ErrorMessage.hpp"

#include "LaserCore/Base/LaserError.hpp"

#include <QFile>

#include <cerrno>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>

namespace kestrune {

namespace {

// Russian wording of the errno values a file operation commonly ends with.
QString describedErrno(int code)
{
    // Codes not listed here give an empty string, which described takes as having no wording.
    switch (code) {
    case ENOENT: return QStringLiteral("Нет такого файла или папки");
    case EACCES: return QStringLiteral("Отказано в доступе");
    case EPERM: return QStringLiteral("Операция не разрешена");
    case ENOSPC: return QStringLiteral("На диске не осталось места");
    case EDQUOT: return QStringLiteral("Превышена дисковая квота");
    case EROFS: return QStringLiteral("Диск доступен только для чтения");
    case EISDIR: return QStringLiteral("Это папка, а не файл");
    case ENOTDIR: return QStringLiteral("Часть пути не является папкой");
    case EEXIST: return QStringLiteral("Файл уже существует");
    case EIO: return QStringLiteral("Ошибка ввода-вывода");
    case ENAMETOOLONG: return QStringLiteral("Слишком длинное имя файла");
    case EMFILE:
    case ENFILE: return QStringLiteral("Открыто слишком много файлов");
    case ENOMEM: return QStringLiteral("Недостаточно памяти");
    case EXDEV: return QStringLiteral("Файл нельзя переместить на другой диск");
    case EBUSY: return QStringLiteral("Файл или устройство заняты");
    case ELOOP: return QStringLiteral("Слишком много символических ссылок");
    case EFBIG: return QStringLiteral("Файл слишком велик");
    case EINVAL: return QStringLiteral("Недопустимый аргумент");
    default: return {};
    }
}

QString described(const std::error_code& code)
{
    // Only these two categories are looked up in the errno table; codes of other categories, and
    // unlisted codes, fall through to the platform's message.
    if (code.category() == std::generic_category() || code.category() == std::system_category()) {
        if (QString text = describedErrno(code.value()); !text.isEmpty())
            return text;
    }
    const std::string platform = code.message();
    if (!platform.empty())
        return QString::fromStdString(platform);
    // Last resort when the platform has no message: code 5, for example, becomes the numbered text
    // with 5 in it.
    return QStringLiteral("Системная ошибка %1").arg(code.value());
}

// The name a file error is about: its last component, or the whole path when it has none.
QString shownPath(const std::filesystem::path& path)
{
    const std::filesystem::path name = path.filename();
    // For "/home/u/a.svg" this shows "a.svg"; a path ending in a separator has an empty filename,
    // so the whole path is shown.
    return QFile::decodeName((name.empty() ? path : name).native().c_str());
}

} // namespace

QString errorMessage(std::exception_ptr error)
{
    const QString unknown = QStringLiteral("Неизвестная ошибка");
    // A null exception_ptr cannot be rethrown, so it is answered before the try.
    if (!error)
        return unknown;
    try {
        // The catch clauses below pick the wording by type, in order: filesystem_error derives
        // from system_error, which derives from std::exception, so each more specific clause must
        // stay above the general ones.
        std::rethrow_exception(error);
    } catch (const laser::LaserError& failure) {
        const std::string& text = failure.errorDescription();
        // An empty description becomes the unknown-error text rather than a blank message.
        return text.empty() ? unknown : QString::fromStdString(text);
    } catch (const std::filesystem::filesystem_error& failure) {
        const QString text = described(failure.code());
        // With no first path in the error, only the reason is shown, without the ": name" suffix.
        if (failure.path1().empty())
            return text;
        return text + QStringLiteral(": ") + shownPath(failure.path1());
    } catch (const std::system_error& failure) {
        return described(failure.code());
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Недостаточно памяти");
    } catch (const std::exception& failure) {
        // A null what() is turned into an empty view, which the check below reports as unknown.
        const std::string_view text = failure.what() ? failure.what() : "";
        // The standard library's own errors (std::bad_cast and the like) describe themselves by
        // their type's name, and the JSON library's in English: neither tells the user anything.
        // The core words the project file's faults itself.
        if (text.empty() || text.starts_with("std::") || text.starts_with("bad_") || text.starts_with("[json."))
            return unknown;
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    } catch (...) {
        return unknown;
    }
}

} // namespace kestrune
