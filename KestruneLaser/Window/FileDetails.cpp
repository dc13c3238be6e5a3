#include "KestruneLaser/Window/FileDetails.hpp"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <array>

namespace kestrune {

namespace {

// The columns of QFileSystemModel.
constexpr int sizeColumn = 1;
constexpr int typeColumn = 2;
constexpr int timeColumn = 3;
constexpr const char* projectSuffix = "kslaser";

// The Russian comment of a type's own file in the shared MIME database (mime/TYPE.xml), or none.
QString russianComment(const QString& mimeType)
{
    const QString path
        = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime/%1.xml").arg(mimeType));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("comment")
            && xml.attributes().value(QStringLiteral("xml:lang")) == QLatin1String("ru"))
            return xml.readElementText();
    }
    return {};
}

} // namespace

QVariant FileDetails::data(const QModelIndex& index, int role) const
{
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr || !index.isValid())
        return QIdentityProxyModel::data(index, role);
    const QModelIndex file = mapToSource(index);
    if (index.column() == timeColumn)
        return date(files->lastModified(file));
    if (index.column() == typeColumn)
        return typeOf(files->fileInfo(file));
    // A folder's size is left empty, as Qt leaves it.
    if (index.column() == sizeColumn && !files->isDir(file))
        return size(files->size(file));
    return QIdentityProxyModel::data(index, role);
}

QString FileDetails::typeOf(const QFileInfo& file)
{
    // The studio's own projects by their suffix, matched without regard to case as the MIME
    // database's globs are: run from a build tree the type is not installed, and would read
    // "Неизвестно".
    if (!file.isDir() && file.suffix().compare(QLatin1String(projectSuffix), Qt::CaseInsensitive) == 0)
        return projectTypeName();
    // By the name alone: reading every listed file's content would hold the main thread.
    static const QMimeDatabase types;
    return typeName(types.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name());
}

QString FileDetails::projectTypeName() { return QStringLiteral("Проект Kestrune Laser"); }

QString FileDetails::typeName(const QString& mimeType)
{
    static QHash<QString, QString> names; // the few types a folder holds; main thread
    auto found = names.find(mimeType);
    if (found == names.end()) {
        QString name = russianComment(mimeType);
        found = names.insert(mimeType, name.isEmpty() ? QStringLiteral("Файл") : name);
    }
    return *found;
}

QString FileDetails::date(const QDateTime& time)
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(time, QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString FileDetails::size(qint64 bytes, const QLocale& numbers)
{
    static const std::array units{QStringLiteral("КБ"), QStringLiteral("МБ"), QStringLiteral("ГБ"), QStringLiteral("ТБ")};
    constexpr double step = 1024;
    if (bytes < step)
        return numbers.toString(bytes) + QStringLiteral(" байт");
    double value = static_cast<double>(bytes) / step;
    std::size_t unit = 0;
    while (value >= step && unit + 1 < units.size()) {
        value /= step;
        ++unit;
    }
    return numbers.toString(value, 'f', 1) + QLatin1Char(' ') + units[unit];
}

} // namespace kestrune
