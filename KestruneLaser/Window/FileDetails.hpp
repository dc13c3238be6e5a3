#pragma once

#include <QIdentityProxyModel>
#include <QLocale>

class QDateTime;
class QFileInfo;

namespace kestrune {

// The rows of Qt's own file panel with the size, the type and the modification date written in
// Russian. Qt's file model writes them in the system's or the default locale's language (and Qt's
// Russian translation lacks the word for a folder); here the words are the studio's language and
// the sizes' numbers follow the default locale, like every other number of the window. Main
// thread only.
class FileDetails : public QIdentityProxyModel {
    Q_OBJECT

public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The Russian name of a listed file's type, by its name: "Проект Kestrune Laser" for the
    // studio's projects whether or not this machine's MIME database knows their type, else
    // typeName() of the type the database gives the name.
    static QString typeOf(const QFileInfo& file);
    // The name the studio's MIME package gives its project type.
    static QString projectTypeName();
    // The Russian name of a file type from the shared MIME database ("Изображение PNG", "Папка"),
    // "Файл" when it has none.
    static QString typeName(const QString& mimeType);
    // "17.12.2026 15:04"
    static QString date(const QDateTime& time);
    // "512 байт", "2,5 КБ", "1,0 ГБ" (base 1024), the number written in `numbers`.
    static QString size(qint64 bytes, const QLocale& numbers = QLocale());
};

} // namespace kestrune
