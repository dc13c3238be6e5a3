/*
 * Checks the Russian setup of the desktop program. It covers the Qt translation that
 * DesktopApplication::qtTranslation loads, the default locale that useLocale sets from an
 * environment locale, and the texts FileDetails gives for file types, dates and sizes. The open
 * panel test runs in child processes: OpenPanelIsRussianInEveryLocale starts this same test binary
 * with one locale variable set and only the disabled panel test selected. It passes the expected
 * number text in KESTRUNE_EXPECTED_NUMBER, because Qt reads the system locale from the environment
 * once per process. The child's exit code and its PASSED line decide each row.
 */
#include "KestruneLaser/Window/DesktopApplication.hpp"

#include "KestruneLaser/Support/LocaleScope.hpp"
#include "KestruneLaser/Window/FileDetails.hpp"
#include "KestruneLaser/Window/WidgetPrompts.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace kestrune {
namespace {

// Qt's own texts are Russian, the studio's language, whatever the user's locale.
TEST(DesktopApplicationTest, QtTextsAreRussian)
{
    // The function returns null when Qt's translation files are absent. The assertion reports that
    // instead of failing on a null dereference.
    const std::unique_ptr<QTranslator> translation = DesktopApplication::qtTranslation();
    ASSERT_TRUE(translation) << "Qt's translations are not installed";
    const struct {
        const char* context;
        const char* text;
        const char* russian;
    } cases[] = {
        {"QPlatformTheme", "Cancel", "Отмена"},
        {"QFileDialog", "Open", "Открыть"},
        {"QFileDialog", "File &name:", "&Имя файла:"},
    };
    // Each text is looked up in its own Qt context, the way Qt's classes translate their texts.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(translation->translate(c.context, c.text), QString::fromUtf8(c.russian));
    }
}

// What the default locale, and with it every number of the window, becomes for the locale the
// environment names (LANG or LC_ALL; Qt reads the name as QLocale(name) does): a locale that names
// no language writes numbers the Russian way, like the Russian texts around them.
TEST(DesktopApplicationTest, NumbersAreWrittenInTheUsersLocaleAndTheRussianWayWithoutOne)
{
    // Locales that name no language (C, POSIX and empty) give ru_RU. Locales that name one keep
    // it, so English groups thousands with a comma and German with a dot.
    const struct {
        const char* environment;
        const char* locale;
        const char* number;
    } cases[] = {
        {"ru_RU.UTF-8", "ru_RU", "6\u00a0000,5"},
        {"C.UTF-8", "ru_RU", "6\u00a0000,5"},
        {"C", "ru_RU", "6\u00a0000,5"},
        {"POSIX", "ru_RU", "6\u00a0000,5"},
        {"", "ru_RU", "6\u00a0000,5"}, // no locale set
        {"en_US.UTF-8", "en_US", "6,000.5"},
        {"de_DE.UTF-8", "de_DE", "6.000,5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        // Each row starts from an English default, so a Russian result can only come from
        // useLocale. The scope object undoes the change when the row ends.
        const test::LocaleScope restored(test::english);
        DesktopApplication::useLocale(QLocale(QString::fromLatin1(c.environment)));
        EXPECT_EQ(QLocale().name(), QString::fromLatin1(c.locale));
        // 6000.5 shows both the group separator and the decimal mark. Russian groups with a
        // no-break space and uses a comma as the decimal mark.
        EXPECT_EQ(QLocale().toString(6000.5), QString::fromUtf8(c.number));
    }
}

TEST(DesktopApplicationTest, FileDetailsAreWrittenInRussianWithTheUsersNumbers)
{
    // shared-mime-info's own types, and a type the database does not know.
    EXPECT_EQ(FileDetails::typeName(QStringLiteral("inode/directory")), QStringLiteral("Папка"));
    EXPECT_EQ(FileDetails::typeName(QStringLiteral("image/png")), QStringLiteral("Изображение PNG"));
    // A type the database does not know gets the generic name.
    EXPECT_EQ(FileDetails::typeName(QStringLiteral("application/x-no-such-type")), QStringLiteral("Файл"));
    // Dates are written as day.month.year hours:minutes with leading zeros.
    EXPECT_EQ(FileDetails::date(QDateTime(QDate(2026, 12, 17), QTime(15, 4))), QStringLiteral("17.12.2026 15:04"));
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Sizes under 1024 are whole bytes. Each further factor of 1024 moves to the next unit with
    // one decimal: 2560 / 1024 gives 2.5 КБ, and 5767168 bytes give 5,5 МБ. Beyond ТБ there is no
    // larger unit, so 2048 ТБ is grouped like any number. The numbers follow the given locale,
    // while the unit words stay Russian.
    const struct {
        qint64 bytes;
        QLocale numbers;
        const char* text;
    } cases[] = {
        {0, russian, "0 байт"},
        {1023, russian, "1\u00a0023 байт"},
        {1023, english, "1,023 байт"},
        {1024, russian, "1,0 КБ"},
        {2560, english, "2.5 КБ"},
        {5 * 1024 * 1024 + 1024 * 1024 / 2, russian, "5,5 МБ"},
        {qint64(3) << 30, english, "3.0 ГБ"},
        {qint64(2048) << 40, russian, "2\u00a0048,0 ТБ"}, // the largest unit goes on counting
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FileDetails::size(c.bytes, c.numbers), QString::fromUtf8(c.text));
    }
}

// The studio's projects are named by their suffix as the MIME package names them, where the
// package is not installed too (a build tree); other files by the MIME database.
TEST(DesktopApplicationTest, ProjectsAreNamedLikeTheInstalledTypeWhereverTheStudioRuns)
{
    // Reads the program's MIME package from the source tree, relative to the test data directory.
    QFile package(QStringLiteral(KESTRUNE_TEST_DATA "/../../KestruneLaser/Desktop/kestrune-laser.xml"));
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&package);
    QString russian;
    // Stops at the first comment element marked xml:lang ru, whose text is the expected project
    // type name.
    while (!xml.atEnd() && russian.isEmpty()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("comment")
            && xml.attributes().value(QStringLiteral("xml:lang")) == QLatin1String("ru"))
            russian = xml.readElementText();
    }
    // projectTypeName must equal the package's text, so a build tree without the installed package
    // shows the same name.
    EXPECT_EQ(FileDetails::projectTypeName(), russian);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The suffix is matched without regard to case, and only as the last suffix. KSLASER counts,
    // and so does a name with a second dot. A folder with that name stays a folder, a name ending
    // in .png is an image, and a file named just kslaser gets the name of the generic binary type.
    const struct {
        const char* name;
        bool isFolder;
        QString type;
    } cases[] = {
        {"Табличка.kslaser", false, russian},
        {"Заказ.KSLASER", false, russian},
        {"Заказ.v2.kslaser", false, russian},
        {"Эскизы.kslaser", true, QStringLiteral("Папка")},
        {"Табличка.kslaser.png", false, QStringLiteral("Изображение PNG")},
        {"kslaser", false, FileDetails::typeName(QStringLiteral("application/octet-stream"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromUtf8(c.name));
        if (c.isFolder) {
            ASSERT_TRUE(QDir().mkdir(path));
        } else {
            // Files are created empty; typeOf is asked about paths that exist.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(FileDetails::typeOf(QFileInfo(path)), c.type);
    }
}

// The open panel as the studio shows it, in this process's locale: run by the test below in a
// child process whose environment names the locale.
TEST(DesktopApplicationTest, DISABLED_OpenPanelInThisProcessLocale)
{
    // Applies the studio's locale and translations to this child process. The number check
    // confirms the child got the locale the parent set.
    DesktopApplication::setUp(*qApp);
    EXPECT_EQ(QLocale().toString(6000.5), qEnvironmentVariable("KESTRUNE_EXPECTED_NUMBER"));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Эскизы")));
    QFile project(folder.filePath(QStringLiteral("Табличка.kslaser")));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    // 2560 bytes makes the size column read 2.5 KB in this locale's notation.
    project.write(QByteArray(2560, 'x'));
    ASSERT_TRUE(project.flush());
    const QDateTime modified(QDate(2026, 12, 17), QTime(15, 4));
    // Fixing the modification time gives the date column a known text.
    ASSERT_TRUE(project.setFileTime(modified, QFileDevice::FileModificationTime));
    project.close();

    QFileDialog panel;
    WidgetPrompts::setUpOpenPanel(panel, Prompts::FileKind::project);
    // Detail view gives the name, size, type and date columns. The model fills in the background,
    // so the test waits up to 20 seconds for both entries.
    panel.setViewMode(QFileDialog::Detail);
    panel.setDirectory(folder.path());
    panel.open();
    auto* files = panel.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->model()->rowCount(files->rootIndex()) == 2; }, 20'000));

    // A missing label yields "(none)", so the failure message says what went wrong.
    auto text = [&](const char* name) {
        auto* label = panel.findChild<QLabel*>(QString::fromLatin1(name));
        return label != nullptr ? label->text() : QStringLiteral("(none)");
    };
    EXPECT_EQ(text("lookInLabel"), QStringLiteral("Перейти к:"));
    EXPECT_EQ(text("fileNameLabel"), QStringLiteral("&Имя файла:"));
    EXPECT_EQ(text("fileTypeLabel"), QStringLiteral("Типы файлов:"));
    auto* buttons = panel.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QStringList buttonTexts;
    for (QAbstractButton* button : buttons->buttons())
        buttonTexts << button->text();
    // Sorted because the order of the box's buttons depends on the platform's layout.
    buttonTexts.sort();
    EXPECT_EQ(buttonTexts, (QStringList{QStringLiteral("&Открыть"), QStringLiteral("Отмена")}));

    QStringList header;
    for (int column = 0; column < 4; ++column)
        header << files->model()->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(header, (QStringList{QStringLiteral("Имя"), QStringLiteral("Размер"), QStringLiteral("Тип"),
                          QStringLiteral("Дата изменения")}));
    // The folder is listed before the file, so row 0 is the folder and row 1 the project.
    const QModelIndex sketches = files->model()->index(0, 0, files->rootIndex());
    const QModelIndex plate = files->model()->index(1, 0, files->rootIndex());
    ASSERT_EQ(sketches.data().toString(), QStringLiteral("Эскизы"));
    ASSERT_EQ(plate.data().toString(), QStringLiteral("Табличка.kslaser"));
    EXPECT_EQ(sketches.siblingAtColumn(2).data().toString(), QStringLiteral("Папка"));
    // Whether or not the studio's MIME type is installed here.
    EXPECT_EQ(plate.siblingAtColumn(2).data().toString(), QStringLiteral("Проект Kestrune Laser"));
    EXPECT_EQ(plate.siblingAtColumn(3).data().toString(), QStringLiteral("17.12.2026 15:04"));
    // The decimal mark comes from this process's locale, since the size follows the locale while
    // the unit stays Russian.
    EXPECT_EQ(plate.siblingAtColumn(1).data().toString(),
        QStringLiteral("2") + QLocale().decimalPoint() + QStringLiteral("5 КБ"));
    panel.reject();
}

// Everything the user reads in a panel is Russian whatever the locale the environment names,
// while numbers follow it. Each locale runs in a process of its own: Qt reads the system locale
// from the environment once.
TEST(DesktopApplicationTest, OpenPanelIsRussianInEveryLocale)
{
    // Each row sets one locale variable and the number text the child must produce.
    const struct {
        const char* variable;
        const char* value;
        const char* number;
    } cases[] = {
        {"LANG", "ru_RU.UTF-8", "6\u00a0000,5"},
        {"LANG", "en_US.UTF-8", "6,000.5"},
        {"LANG", "de_DE.UTF-8", "6.000,5"},
        {"LANG", "C", "6\u00a0000,5"},
        {"LC_ALL", "en_US.UTF-8", "6,000.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removes every locale variable inherited from the parent, so only the one under test
        // decides the child's locale.
        for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LC_TIME"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QString::fromLatin1(c.variable), QString::fromLatin1(c.value));
        environment.insert(QStringLiteral("KESTRUNE_EXPECTED_NUMBER"), QString::fromUtf8(c.number));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Runs this test binary again with only the disabled panel test selected. The flag is
        // needed because the DISABLED_ prefix keeps that test out of normal runs.
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=DesktopApplicationTest.DISABLED_OpenPanelInThisProcessLocale"),
                QStringLiteral("--gtest_also_run_disabled_tests")});
        // A child that has not finished within two minutes fails the row.
        ASSERT_TRUE(child.waitForFinished(120'000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The PASSED line is also required, because a child that exits with 0 might have run no
        // test, as with a filter that matches nothing.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    }
}

} // namespace
} // namespace kestrune
