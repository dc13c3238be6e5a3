/*
 * Tests the project file format end to end: Project::save and load go through ProjectFile::encode
 * and decode. The tests pin the written text byte for byte, the round trip of every field, and
 * each refusal. A load fault surfaces as a LaserError carrying a line and column or a dotted field
 * path, never as a library exception. Save refuses values it cannot write and leaves the old file
 * intact, yet it writes structures that load rejects.
 */
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Model/Project.hpp"
#include "LaserCore/Model/ProjectFile.hpp"
#include "Support/TestData.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>

#include <locale.h>

using namespace laser;
using laser::test::dataPath;
using laser::test::readFile;
using laser::test::TemporaryDirectory;
using laser::test::writeFile;
using Json = nlohmann::json;

namespace {

// Dereferences the parse result unchecked, so the text must be a valid UUID.
Uuid uuid(std::string_view text)
{
    return *Uuid::fromString(text);
}

// Every field present somewhere, with values that trip naive writers: signed zero, the
// extremes of the double range, slashes and control characters in text, base64 with "/" and "+".
Project fullProject()
{
    Project project;
    project.machine.width = 400.5;
    // Negative zero compares equal to zero, hence the separate signbit check after loading.
    project.machine.height = -0.0;
    project.machine.maxFeed = 1e-300;
    // The int64 maximum is not exactly representable as a double, so its exact round trip shows
    // integers are written as integers.
    project.machine.maxPWM = std::numeric_limits<std::int64_t>::max();
    project.machine.laser = LaserModel::sculpfunS30ProMax;
    project.machine.customModel = "Мой/лазер \"2\"\\\t\u0001";
    project.machine.customWatts = 0.1;
    // Present but empty, which must stay distinct from an absent material under equality.
    project.machine.material = "";
    project.machine.thickness = 3;

    // The third point holds the smallest subnormal and the largest finite double, and the second
    // contour is empty.
    Layer photo("Фото 😀", 50, 40, {Contour{{{0, 0}, {1, 0.5}, {5e-324, 1.7976931348623157e308}}, true}, Contour{}},
        Raster{2, 2, {0xFB, 0xFF, 0xBF, 0x00}});
    photo.id = uuid("0a1b2c3d-4e5f-4071-8293-a4b5c6d7e8f9");
    photo.enabled = false;
    photo.position = {-12.25, 1e22};
    photo.lettering = Lettering{"Две\nстроки", "Helvetica-Bold", true, false};
    photo.identificationCode = "KL-0001/A";
    ReliefOptions relief;
    relief.strength = 1.5;
    relief.invertDepth = true;
    relief.whiteBackground = false;
    relief.azimuth = 123456789012345680000.0;
    photo.relief = relief;
    photo.depth = Raster{3, 1, {1, 2, 3}};
    // A 0 × 0 mask must come back as present, not be dropped.
    photo.mask = Raster{0, 0, {}};
    photo.operation = Operation::bayer;
    photo.feed = 1234.5678;
    photo.power = 100;
    photo.passes = std::numeric_limits<std::int64_t>::min();
    photo.interval = 0.07;
    photo.threshold = 0;
    photo.brightness = -255;
    photo.contrast = 2.5e-8;
    photo.invert = true;

    Layer plain("", 0, 0, {});
    plain.id = uuid("FFFFFFFF-0000-4000-8000-000000000001");

    Calibration test;
    test.id = uuid("00000000-0000-0000-0000-000000000000");
    test.model = "SCULPFUN S30";
    test.watts = 5;
    test.material = "Фанера";
    test.thickness = 4;
    test.operation = Operation::fill;
    test.darkness = 0.3333333333333333;
    test.interval = 0.1;
    test.feed = 3000;
    test.power = 80;
    test.passes = 2;

    project.layers = {photo, plain};
    project.calibration = std::vector<Calibration>{test};
    project.jobAnchor = JobAnchor::topRight;
    return project;
}

// Every object of the text lists its keys in ascending order.
void expectKeysAscending(const nlohmann::ordered_json& value, const std::string& where = "")
{
    // ordered_json keeps keys in file order, unlike json, which sorts them itself, so the check
    // sees the order the writer chose. EXPECT_LT also fails on a repeated key.
    if (value.is_object()) {
        std::string previous;
        for (const auto& [key, item] : value.items()) {
            EXPECT_LT(previous, key) << where;
            previous = key;
            expectKeysAscending(item, where + "." + key);
        }
    } else if (value.is_array()) {
        // Arrays are walked too, marked with "[]" in the reported path.
        for (const auto& item : value)
            expectKeysAscending(item, where + "[]");
    }
}

// A small valid document to break one field at a time.
Json validDocument()
{
    return Json::parse(R"({"layers":[{"brightness":0,"contours":[],"contrast":1,"enabled":true,"feed":800,
        "height":20,"id":"6E1B7C3A-2F4D-4B8E-9A1C-0D2E3F405162","interval":0.2,"invert":false,"name":"a",
        "operation":"line","passes":1,"position":{"x":5,"y":5},"power":10,"threshold":128,"width":30}],
        "machine":{"height":200,"maxFeed":3000,"maxPWM":1000,"width":300},"version":1})");
}

// The exact text of a default Project: three keys, no white space, 91 characters.
std::string emptyProjectText = R"({"layers":[],"machine":{"height":200,"maxFeed":3000,"maxPWM":1000,"width":300},"version":1})";

template <class Error>
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "(no error of the expected type)";
}

} // namespace

TEST(ProjectFileTest, NewProjectIsWrittenAsThreeKeysWithoutWhiteSpace)
{
    const TemporaryDirectory folder;
    // Calibration and jobAnchor are left out at their defaults, so only three keys are written.
    Project().save(folder / "new.kslaser");
    EXPECT_EQ(readFile(folder / "new.kslaser"), emptyProjectText);
    EXPECT_EQ(Project::load(folder / "new.kslaser"), Project());
}

TEST(ProjectFileTest, EveryFieldRoundTripsThroughTheGoldenFile)
{
    const TemporaryDirectory folder;
    const Project project = fullProject();
    project.save(folder / "full.kslaser");
    // The golden file is compared byte for byte, so any change in key order, number formatting or
    // escaping shows up here.
    const std::string golden = readFile(dataPath("project/full.kslaser"));
    EXPECT_EQ(readFile(folder / "full.kslaser"), golden);
    expectKeysAscending(nlohmann::ordered_json::parse(golden));

    const Project loaded = Project::load(dataPath("project/full.kslaser"));
    EXPECT_EQ(loaded, project);
    EXPECT_TRUE(std::signbit(loaded.machine.height));
    EXPECT_EQ(loaded.layers[0].position.y, 1e22);
}

TEST(ProjectFileTest, AbsentAndEmptyListsStayApart)
{
    Project project;
    // Without a calibration list no key is written, and the decoded list is absent.
    EXPECT_FALSE(ProjectFile::decode(ProjectFile::encode(project)).calibration);
    project.calibration = std::vector<Calibration>{};
    const std::string text = ProjectFile::encode(project);
    // An empty list is written, and because "calibration" sorts before "layers" it leads the text.
    EXPECT_EQ(text.substr(0, 22), R"({"calibration":[],"lay)");
    EXPECT_EQ(ProjectFile::decode(text), project);
}

TEST(ProjectFileTest, DoublesReadBackBitForBit)
{
    // A fixed seed makes every run test the same values.
    std::mt19937_64 random(20240611);
    Contour contour;
    while (contour.points.size() < 20'000) {
        const double x = std::bit_cast<double>(random());
        // x takes any bit pattern; y's pattern is shifted right by 0 to 63 bits, which clears high
        // bits so that many values are tiny or subnormal.
        const double y = std::bit_cast<double>(random() >> (random() % 64));
        // Infinities and NaNs are skipped because save refuses them.
        if (std::isfinite(x) && std::isfinite(y))
            contour.points.push_back({x, y});
    }
    Project project;
    project.layers.push_back(Layer("точки", 1, 1, {contour}));
    const Project loaded = ProjectFile::decode(ProjectFile::encode(project));
    ASSERT_EQ(loaded.layers.size(), 1u);
    const auto& points = loaded.layers[0].contours[0].points;
    ASSERT_EQ(points.size(), contour.points.size());
    for (std::size_t index = 0; index < points.size(); ++index) {
        // Comparing bits also catches a lost sign of zero, which == would miss.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(points[index].x), std::bit_cast<std::uint64_t>(contour.points[index].x));
        ASSERT_EQ(std::bit_cast<std::uint64_t>(points[index].y), std::bit_cast<std::uint64_t>(contour.points[index].y));
    }
}

// The application takes the user's locale; the numbers of the file must not follow it. The
// locales are built on the spot, since a system may hold none but "C".
TEST(ProjectFileTest, NumbersReadTheSameUnderAnyDecimalSign)
{
    const TemporaryDirectory folder;
    struct Case {
        std::string name;
        const char* symbol; // as the locale's source writes it
        std::string_view sign;
    };
    const Case cases[] = {{"comma", "<U002C>", ","}, {"arabic", "<U066B>", "\u066B"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / c.name,
            "LC_NUMERIC\ndecimal_point \"" + std::string(c.symbol) + "\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n");
        const std::string locale = c.name + ".UTF-8";
        // localedef warns of the categories left out and says so in its status.
        const std::string command = "localedef -c -i '" + (folder / c.name).string() + "' -f UTF-8 '"
            + (folder / locale).string() + "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());
        // Success is judged by the compiled category on disk. GTEST_SKIP ends the whole test, so
        // the later cases are skipped too.
        if (!std::filesystem::exists(folder / locale / "LC_NUMERIC"))
            GTEST_SKIP() << "localedef cannot build a locale here";

        // Process-wide, as the application sets it.
        ASSERT_EQ(setenv("LOCPATH", folder.path().c_str(), 1), 0);
        // LOCPATH points setlocale at the folder, and it is removed right after so nothing else
        // reads it.
        const bool set = std::setlocale(LC_NUMERIC, locale.c_str()) != nullptr;
        unsetenv("LOCPATH");
        ASSERT_TRUE(set);
        // Confirms the locale really took effect before decoding.
        EXPECT_EQ(std::string_view(std::localeconv()->decimal_point), c.sign);

        // Decoding runs while the process-wide numeric locale uses a different decimal sign.
        const Project project = ProjectFile::decode(
            R"({"layers":[],"machine":{"height":200.5,"maxFeed":3000,"maxPWM":1000,"width":0.25},"version":1})");
        // decode must leave the thread on the global locale, without a thread-local locale of its
        // own.
        EXPECT_EQ(uselocale(nullptr), LC_GLOBAL_LOCALE);
        // Restored to C before the next case or test runs.
        std::setlocale(LC_NUMERIC, "C");
        EXPECT_EQ(project.machine.height, 200.5);
        EXPECT_EQ(project.machine.width, 0.25);
    }
}

TEST(ProjectFileTest, NullOptionalsAndUnknownKeysAreDroppedOnTheNextSave)
{
    const TemporaryDirectory folder;
    const Project loaded = Project::load(dataPath("project/extras.kslaser"));
    Layer expected("a/b", 30, 20, {Contour{{{0.5, 1}}, false}});
    expected.id = uuid("6E1B7C3A-2F4D-4B8E-9A1C-0D2E3F405162");
    expected.position = {5, 5};
    Project project;
    project.layers = {expected};
    // The file loads as this single plain layer; nothing else it holds becomes part of the
    // project.
    EXPECT_EQ(loaded, project);

    loaded.save(folder / "again.kslaser");
    // The saved text equals the encoding of the plain project, so nothing extra that was read is
    // carried into the file.
    EXPECT_EQ(readFile(folder / "again.kslaser"), ProjectFile::encode(project));
}

TEST(ProjectFileTest, LoadRefusesWhatItCannotUse)
{
    const TemporaryDirectory folder;
    // Version, layer-count and duplicate-id refusals all share this message.
    const std::string incompatible = "Несовместимая версия или структура проекта";
    // loads means no exception; invalid, a LaserError with the detail as its text; limit, the
    // size-cap error; decoding, the data-error prefix followed by the detail; fileError, a
    // filesystem_error.
    enum class Result { loads, invalid, limit, decoding, fileError };
    struct Case {
        const char* name;
        std::function<std::string()> document; // empty: the path itself is the case
        Result result;
        std::string detail; // the LaserError message, or a piece of the decoding error's text
    };
    // Builds the document only when the row runs, from the valid base with one edit, so each row
    // starts clean.
    const auto edited = [](std::function<void(Json&)> edit) {
        return [edit] {
            Json document = validDocument();
            edit(document);
            return document.dump();
        };
    };
    // Repeats the single layer count times with fresh ids, so only the count can cause a refusal.
    const auto layers = [](std::size_t count) {
        return [count] {
            Json document = validDocument();
            const Json layer = document["layers"][0];
            document["layers"] = Json::array();
            for (std::size_t index = 0; index < count; ++index) {
                Json copy = layer;
                copy["id"] = Uuid::random().string();
                document["layers"].push_back(copy);
            }
            return document.dump();
        };
    };
    // A layer name of that many Cyrillic letters, each one UTF-16 unit and two bytes.
    const auto named = [&edited](std::size_t length) {
        return edited([length](Json& d) {
            std::string name;
            for (std::size_t index = 0; index < length; ++index)
                name += "ж";
            d["layers"][0]["name"] = name;
        });
    };
    // Pads the empty project with trailing spaces, which JSON allows, up to an exact byte size.
    const auto padded = [](std::size_t size) {
        return [size] {
            std::string text = emptyProjectText;
            text.resize(size, ' ');
            return text;
        };
    };
    // The cap rows bracket maxFileBytes (33,554,432) by one byte, the layer rows bracket 256, and
    // jobAnchor accepts 0 to 8. Text bounds count UTF-16 units: 4096 Cyrillic letters (8192 bytes)
    // load, 4097 do not. Bounds apply only to declared fields, so a million-character note and
    // 100,000 nested brackets under an unknown key still load.
    const Case cases[] = {
        {"folder", nullptr, Result::invalid, "Выберите обычный файл"},
        {"missing", nullptr, Result::fileError, ""},
        {"exactly at the cap", padded(33'554'432), Result::loads, ""},
        {"one byte over the cap", padded(33'554'433), Result::limit, ""},
        {"valid", edited([](Json&) { }), Result::loads, ""},
        {"version 2", edited([](Json& d) { d["version"] = 2; }), Result::invalid, incompatible},
        {"version 1.0", edited([](Json& d) { d["version"] = 1.0; }), Result::decoding,
            "version: ожидается целое число, а в файле дробное число"},
        {"no version", edited([](Json& d) { d.erase("version"); }), Result::decoding,
            "version: нет обязательного поля"},
        {"256 layers", layers(256), Result::loads, ""},
        {"257 layers", layers(257), Result::invalid, incompatible},
        {"duplicate ids in other letter case", edited([](Json& d) {
             Json copy = d["layers"][0];
             // The same id in lower case: ids are compared without regard to letter case.
             copy["id"] = "6e1b7c3a-2f4d-4b8e-9a1c-0d2e3f405162";
             d["layers"].push_back(copy);
         }),
            Result::invalid, incompatible},
        {"operation floyd", edited([](Json& d) { d["layers"][0]["operation"] = "floyd"; }), Result::decoding,
            "layers[0].operation: неизвестное значение"},
        {"operation in other case", edited([](Json& d) { d["layers"][0]["operation"] = "Line"; }),
            Result::decoding, "layers[0].operation: неизвестное значение"},
        {"laser in other case", edited([](Json& d) { d["machine"]["laser"] = "SculpfunS30"; }), Result::decoding,
            "machine.laser: неизвестное значение"},
        {"anchor 8", edited([](Json& d) { d["jobAnchor"] = 8; }), Result::loads, ""},
        {"anchor 9", edited([](Json& d) { d["jobAnchor"] = 9; }), Result::decoding, "jobAnchor: значение вне 0…8"},
        {"anchor -1", edited([](Json& d) { d["jobAnchor"] = -1; }), Result::decoding, "jobAnchor: значение вне 0…8"},
        {"passes 1.5", edited([](Json& d) { d["layers"][0]["passes"] = 1.5; }), Result::decoding,
            "layers[0].passes: ожидается целое число, а в файле дробное число"},
        {"passes 2^63", edited([](Json& d) { d["layers"][0]["passes"] = std::uint64_t(1) << 63; }),
            Result::decoding, "layers[0].passes: целое число не умещается в 64 бита"},
        {"maxPWM as text", edited([](Json& d) { d["machine"]["maxPWM"] = "1000"; }), Result::decoding,
            "machine.maxPWM: ожидается целое число, а в файле строка"},
        {"enabled as 1", edited([](Json& d) { d["layers"][0]["enabled"] = 1; }), Result::decoding,
            "layers[0].enabled: ожидается true или false, а в файле целое число"},
        {"point without y", edited([](Json& d) { d["layers"][0]["contours"] = R"([{"closed":true,"points":[{"x":1}]}])"_json; }),
            Result::decoding, "layers[0].contours[0].points[0].y: нет обязательного поля"},
        {"required key null", edited([](Json& d) { d["layers"][0]["name"] = nullptr; }), Result::decoding,
            "layers[0].name: ожидается строка, а в файле null"},
        {"bad uuid", edited([](Json& d) { d["layers"][0]["id"] = "6E1B7C3A-2F4D-4B8E-9A1C-0D2E3F40516G"; }),
            Result::decoding, "layers[0].id: строка не является UUID"},
        {"pixels with a line break", edited([](Json& d) {
             // A line break inside the base64 text is refused, not skipped.
             d["layers"][0]["raster"] = {{"columns", 3}, {"rows", 2}, {"pixels", "AAAA\nAAAA"}};
         }),
            Result::decoding, "layers[0].raster.pixels: строка не является текстом base64"},
        {"pixels of the wrong size", edited([](Json& d) {
             // 68 base64 characters with one pad decode to 50 bytes against a 10 × 10 raster, and
             // the file still loads.
             d["layers"][0]["raster"] = {{"columns", 10}, {"rows", 10}, {"pixels", std::string(67, 'A') + "="}};
         }),
            Result::loads, ""},
        {"number too large", [] { return std::string(R"({"layers":[],"machine":{"height":1e400}})"); },
            Result::decoding, "строка 1, столбец 38: число вне допустимого диапазона"},
        {"not JSON", [] { return std::string("{\"layers\":["); }, Result::decoding,
            "строка 1, столбец 12: файл обрывается"},
        {"not UTF-8", [] { return std::string("{\"layers\":[],\"x\":\"\xC3\x28\"}"); }, Result::decoding,
            "строка 1, столбец 20: текст не в кодировке UTF-8"},
        {"an array", [] { return std::string("[]"); }, Result::decoding, "ожидается объект, а в файле массив"},
        {"empty file", [] { return std::string(); }, Result::decoding, "файл пуст"},
        {"only white space", [] { return std::string(" \n\t"); }, Result::decoding, "файл пуст"},
        {"an empty object", [] { return std::string("{}"); }, Result::decoding, "layers: нет обязательного поля"},
        {"cut in a key", [] { return emptyProjectText.substr(0, 30); }, Result::decoding,
            "строка 1, столбец 31: файл обрывается"},
        {"columns count characters", [] { return std::string("{\"layers\":[],\n\"имя\" 1}"); }, Result::decoding,
            "строка 2, столбец 7: нарушен синтаксис JSON"},
        {"text after the document", [] { return emptyProjectText + "x"; }, Result::decoding,
            "строка 1, столбец 92: нарушен синтаксис JSON"},
        {"name at the text bound", named(Project::maxTextLength), Result::loads, ""},
        {"name over the text bound", named(Project::maxTextLength + 1), Result::decoding,
            "layers[0].name: строка длиннее 4096 символов"},
        {"material over the text bound", edited([](Json& d) {
             d["machine"]["material"] = std::string(Project::maxTextLength + 1, 'm');
         }),
            Result::decoding, "machine.material: строка длиннее 4096 символов"},
        {"lettering of wide characters over the text bound", edited([](Json& d) {
             // Each emoji is two UTF-16 units, so 2049 of them make 4098 units, over the bound
             // even though they are fewer than 4096 code points.
             std::string body;
             for (std::size_t index = 0; index < Project::maxTextLength / 2 + 1; ++index)
                 body += "😀"; // two UTF-16 units each
             d["layers"][0]["lettering"] = {{"body", body}, {"font", "a"}, {"dropCap", false}, {"centered", false}};
         }),
            Result::decoding, "layers[0].lettering.body: строка длиннее 4096 символов"},
        {"long unknown text", edited([](Json& d) { d["note"] = std::string(1'000'000, 'n'); }), Result::loads, ""},
        {"deeply nested unknown key", [] {
             return "{\"deep\":" + std::string(100'000, '[') + std::string(100'000, ']') + ","
                 + emptyProjectText.substr(1);
         },
            Result::loads, ""},
        // Values under keys no record declares are checked as strictly as any other, and a fault
        // after them is placed in the file as it stands.
        {"unknown values of every kind", [] {
             // Every JSON escape, nested containers, a 23-digit integer and spaces around a colon
             // are accepted under unknown keys, and the declared fields after them still read.
             return std::string(R"({"a":"x\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00 Фото","b":[1,-0.5e+3,true,false,null,)")
                 + R"({"c":{"d":[]}},[],{}],"e":12345678901234567890123,"f" :  "g",)" + emptyProjectText.substr(1);
         },
            Result::loads, ""},
        {"fault after unknown text", [] { return std::string(R"({"note":"long text" "layers":[]})"); },
            Result::decoding, "строка 1, столбец 28: нарушен синтаксис JSON"},
        {"fault after a short unknown value", [] { return std::string(R"({"a":1,"layers":[]])"); }, Result::decoding,
            "строка 1, столбец 19: нарушен синтаксис JSON"},
        {"fault lines after unknown text", [] { return std::string("{\"note\":[\"x\",\n\"y\"],\n\"layers\":[] x}"); },
            Result::decoding, "строка 3, столбец 13: нарушен синтаксис JSON"},
        {"bad escape in unknown text", [] { return std::string(R"({"note":"bad \q escape","layers":[]})"); },
            Result::decoding, "строка 1, столбец 15: нарушен синтаксис JSON"},
        {"lone surrogate in unknown text", [] { return std::string(R"({"n":"\udc00","layers":[]})"); },
            Result::decoding, "строка 1, столбец 12: нарушен синтаксис JSON"},
        {"number too large under an unknown key", [] { return std::string(R"({"n":1e400,"layers":[]})"); },
            Result::decoding, "строка 1, столбец 10: число вне допустимого диапазона"},
        {"unknown text cut short", [] { return std::string(R"({"note":"abc)"); }, Result::decoding,
            "строка 1, столбец 13: файл обрывается"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows use the path itself, a folder and a file never written; every other row writes
        // its text first.
        std::filesystem::path path = folder / "case.kslaser";
        if (std::string_view(c.name) == "folder")
            path = folder.path();
        else if (std::string_view(c.name) == "missing")
            path = folder / "missing.kslaser";
        else
            writeFile(path, c.document());

        try {
            Project::load(path);
            // Reaching here means the load succeeded.
            EXPECT_EQ(c.result, Result::loads);
        } catch (const LaserError& error) {
            EXPECT_NE(c.result, Result::loads) << error.what();
            // The whole message is compared, so the location must match too. Columns count
            // characters: the 1 after the Cyrillic key is column 7 though it is byte 10, and text
            // after the 91-character empty project sits at column 92.
            EXPECT_EQ(error.what(),
                c.result == Result::limit          ? std::string(LaserError::limit().what())
                    : c.result == Result::decoding ? "Ошибка в данных проекта: " + c.detail
                                                   : c.detail);
        } catch (const Json::exception& error) {
            // Reaching here fails the row, since load must report every fault as a LaserError.
            ADD_FAILURE() << "the library's own text: " << error.what();
        } catch (const std::filesystem::filesystem_error& error) {
            // Only the missing file may fail as a file-system error, and only with no such file.
            EXPECT_EQ(c.result, Result::fileError) << error.what();
            EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        }
    }
}

TEST(ProjectFileTest, FailedSaveLeavesTheOldFileByteForByte)
{
    const TemporaryDirectory folder;
    const std::filesystem::path path = folder / "old.kslaser";
    // The old file holds the golden text, so any change to it is visible.
    const std::string old = readFile(dataPath("project/full.kslaser"));
    writeFile(path, old);

    // Seven full-size rasters of noise need about 39 MB of text.
    std::mt19937 random(7);
    Project huge;
    for (int index = 0; index < 7; ++index) {
        Raster raster{2048, 2048, std::vector<std::uint8_t>(2048 * 2048)};
        for (auto& pixel : raster.pixels.mutableBytes())
            pixel = static_cast<std::uint8_t>(random());
        huge.layers.push_back(Layer("шум", 10, 10, {}, std::move(raster)));
    }
    Project hugeWithNaN = huge;
    // This project is over the cap too, yet the expected message names the NaN, so an unwritable
    // value is reported ahead of the size limit.
    hugeWithNaN.layers.back().power = std::numeric_limits<double>::quiet_NaN();
    Project infinite;
    infinite.machine.customWatts = std::numeric_limits<double>::infinity();
    Project badText;
    // The byte 0xFF never occurs in UTF-8.
    badText.layers.push_back(Layer("a\xFF", 1, 1, {}));

    struct Case {
        const char* name;
        const Project* project;
        std::string error;
    };
    const Case cases[] = {
        {"over the cap", &huge, LaserError::limit().what()},
        {"NaN", &hugeWithNaN,
            "Ошибка в данных проекта: layers[6].power: бесконечность или NaN нельзя записать в файл"},
        {"infinity", &infinite,
            "Ошибка в данных проекта: machine.customWatts: бесконечность или NaN нельзя записать в файл"},
        {"invalid UTF-8", &badText, "Ошибка в данных проекта: layers[0].name: текст не в кодировке UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Catching std::exception takes the LaserError and any other failure alike, so a failure
        // of the wrong type still yields its message.
        EXPECT_EQ(messageOf<std::exception>([&] { c.project->save(path); }), c.error);
        // The old bytes stay and the folder still holds a single entry, so no temporary or partial
        // file is left behind.
        EXPECT_EQ(readFile(path), old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    }
}

TEST(ProjectFileTest, SaveAcceptsExactlyTheCap)
{
    Project project;
    project.layers.push_back(Layer("", 1, 1, {}, Raster{2048, 2048, std::vector<std::uint8_t>(2048 * 2048, 0xFF)}));
    const std::size_t base = ProjectFile::encode(project).size();
    // Each ASCII letter adds one byte, so filling the gap between the base size and the cap lands
    // exactly on it. The name far exceeds the 4096-character bound that load applies, and encoding
    // does not apply that bound.
    project.layers[0].name.assign(static_cast<std::size_t>(Project::maxFileBytes) - base, 'n');
    EXPECT_EQ(ProjectFile::encode(project).size(), static_cast<std::size_t>(Project::maxFileBytes));
    project.layers[0].name += 'n';
    EXPECT_THROW(ProjectFile::encode(project), LaserError);
}

// The text is built in a buffer sized for it, not for the 32 MiB cap.
TEST(ProjectFileTest, EncodingReservesAboutWhatTheTextNeeds)
{
    std::mt19937 random(3);
    std::vector<std::uint8_t> noise(512 * 512);
    for (std::uint8_t& pixel : noise)
        pixel = static_cast<std::uint8_t>(random());
    Project photo;
    photo.layers.push_back(Layer("Фото", 50, 50, {}, Raster{512, 512, std::move(noise)}));
    Project drawing;
    for (int index = 0; index < 20; ++index)
        drawing.layers.push_back(Layer::ellipse());

    for (const Project& project : {Project(), fullProject(), photo, drawing}) {
        const std::string text = ProjectFile::encode(project);
        // Across four very different projects, the reserved capacity stays within twice the text
        // length plus 4096 bytes.
        EXPECT_LE(text.capacity(), 2 * text.size() + 4096) << text.size();
    }
}

TEST(ProjectFileTest, SaveWritesWhatLoadRefusesAndLeavesCountsAlone)
{
    const TemporaryDirectory folder;
    const std::filesystem::path path = folder / "p.kslaser";
    Project newer;
    newer.version = 2;
    Project crowded;
    // 257 layers with distinct ids exceed the layer count, while assign copies one ellipse, so the
    // twins share an id.
    crowded.layers.assign(257, Layer::rectangle());
    for (Layer& layer : crowded.layers)
        layer.id = Uuid::random();
    Project twins;
    twins.layers.assign(2, Layer::ellipse());

    for (const Project* project : {&newer, &crowded, &twins}) {
        // Save writes each of them without complaint; only load refuses.
        project->save(path);
        EXPECT_EQ(messageOf<LaserError>([&] { Project::load(path); }), "Несовместимая версия или структура проекта");
    }

    Project tested;
    // 600 records, more than the 256 layer bound, still load: that bound does not extend to
    // calibration records.
    tested.calibration = std::vector<Calibration>(600);
    tested.save(path);
    EXPECT_EQ(Project::load(path), tested);
}
