// The commands on the document as a whole: new, open, save and the unsaved-changes question,
// the imports, the G-code export and the layer commands of the toolbar, the sheets and the
// inspector. Main thread; the prompts run nested event loops, so every command reads the store
// again after a prompt returns.

#include "KestruneLaser/Store/ErrorMessage.hpp"
#include "KestruneLaser/Store/MainThreadWork.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"

#include "KestruneLaser/Store/BackgroundWork.hpp"

#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Artwork/ImageDecoder.hpp"
#include "LaserCore/Base/AtomicWrite.hpp"
#include "LaserCore/Base/LaserError.hpp"
#include "LaserCore/Base/Text.hpp"
#include "LaserCore/Model/Advisor.hpp"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <set>

namespace kestrune {

namespace {

namespace fs = std::filesystem;

// Where an edited lettering goes: the new outline (`fresh`, as the generator made it) at the old
// layer's letter size, that is the old millimetres per typesetting unit on each axis, about the
// old layer's centre, so that editing a text and editing it back restores its place and size. A
// box larger than the bed is shrunk to fit it, and one that would cross an edge of the bed is
// moved inside; an edge the old layer already crossed is left to the user.
struct LetteringPlace {
    laser::Point position;
    double width = 0;
    double height = 0;
    bool shrunk = false;
    bool moved = false;
};

LetteringPlace letteringPlace(const laser::Layer& old, const laser::Layer& fresh, const laser::Machine& machine)
{
    LetteringPlace place{old.position, fresh.width, fresh.height};
    // When the old lettering no longer sets (its font is gone, the layer holds none), the new
    // outline keeps the size it was generated at.
    try {
        if (old.lettering && fresh.lettering) {
            const laser::Artwork::Extent before = laser::Artwork::textExtent(*old.lettering);
            const laser::Artwork::Extent after = laser::Artwork::textExtent(*fresh.lettering);
            // Ratio first: an unchanged text keeps its size exactly.
            const double width = old.width * (after.width / before.width);
            const double height = old.height * (after.height / before.height);
            if (std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0) {
                place.width = width;
                place.height = height;
            }
        }
    } catch (const laser::LaserError&) {
    }

    if (!(std::isfinite(old.position.x) && std::isfinite(old.position.y) && std::isfinite(old.width)
            && std::isfinite(old.height)))
        return place;
    constexpr double unbounded = std::numeric_limits<double>::infinity();
    const double left = old.position.x < 0 ? -unbounded : 0;
    const double bottom = old.position.y < 0 ? -unbounded : 0;
    const double right = old.position.x + old.width > machine.width ? unbounded : machine.width;
    const double top = old.position.y + old.height > machine.height ? unbounded : machine.height;
    const double scale = std::min({1.0, (right - left) / place.width, (top - bottom) / place.height});
    place.shrunk = scale < 1;
    place.width *= scale;
    place.height *= scale;
    const laser::Point centred{old.position.x + (old.width - place.width) / 2, old.position.y + (old.height - place.height) / 2};
    place.position = {std::max(left, std::min(centred.x, right - place.width)),
        std::max(bottom, std::min(centred.y, top - place.height))};
    place.moved = place.position != centred;
    return place;
}

QString limitMessage()
{
    return errorMessage(std::make_exception_ptr(laser::LaserError::limit()));
}

// The last component of a chosen path, as the user saw it in the panel.
QString shownName(const fs::path& path)
{
    return QFile::decodeName(path.filename().native().c_str());
}

// A path's extension with the dot, in lower case (ASCII).
std::string lowerExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return extension;
}

bool isSvg(const fs::path& path)
{
    return lowerExtension(path) == ".svg";
}

// Where a project saved under the chosen name goes. The open panel shows only ".kslaser" files,
// and a desktop tells a project by that ending first, so every project the studio writes has
// it: a name that does not end in it gets it added ("Заказ" and "Заказ.v2" become "Заказ.kslaser"
// and "Заказ.v2.kslaser"; "Заказ.KSLASER" stays as it is).
fs::path projectFile(fs::path chosen)
{
    constexpr const char* extension = ".kslaser";
    if (lowerExtension(chosen) != extension)
        chosen += extension;
    return chosen;
}

// What a save panel proposes: the project's own file once it has one, else this name in the
// working folder.
QString proposedPath(const std::optional<fs::path>& document, const fs::path& replacedExtension, const QString& name)
{
    if (!document)
        return name;
    fs::path proposed = *document;
    if (!replacedExtension.empty())
        proposed.replace_extension(replacedExtension);
    return QFile::decodeName(proposed.native().c_str());
}

bool fileExists(const fs::path& path)
{
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// A relief layer from the folder the depth-map tool leaves: the source image with its depth (or
// height) map and an optional mask, each decoded by the helper. Each step stops at its first
// error. Any thread.
laser::Layer telvarLayer(const laser::ImageDecoder& decoder, const fs::path& folder, const std::stop_token& stop)
{
    // Only the grey pixels of the maps count: a transparent area reads as white.
    const auto grey = [&](const fs::path& path) { return decoder.image(path, stop).raster; };
    laser::Layer layer = decoder.image(folder / "source.png", stop);
    const fs::path depth = folder / "depth.png";
    layer.depth = grey(fileExists(depth) ? depth : folder / "height.png");
    if (const fs::path mask = folder / "mask.png"; fileExists(mask))
        layer.mask = grey(mask);
    const fs::path name = folder.has_filename() ? folder.filename() : folder.parent_path().filename();
    layer.name = laser::validUtf8(name.string());
    layer.relief = laser::ReliefOptions();
    layer.operation = laser::Operation::grayscale;
    return layer;
}

// What the notice says while an image import runs, and when something is refused meanwhile.
QString importNotice(const QString& name)
{
    return QStringLiteral("Импорт «%1»…").arg(name);
}

QString duringImportNotice(const QString& name)
{
    return QStringLiteral("Идёт импорт «%1»: дождитесь его окончания или отмените его").arg(name);
}

} // namespace

std::optional<int> StudioStore::ask(Prompts::AlertStyle style, const QString& message, const QString& informativeText,
    const QStringList& buttons)
{
    if (!prompts_)
        return std::nullopt;
    return prompts_->alert(style, message, informativeText, buttons);
}

void StudioStore::refuseOverLimit()
{
    tellNotice(NoticeTopic::layerLimit, limitMessage());
}

void StudioStore::newProject()
{
    if (refusedDuringImport() || !canReplaceProject())
        return;
    replace(laser::Project());
    documentPath_.reset();
}

bool StudioStore::canReplaceProject()
{
    if (document_.project == checkpoint_)
        return true;
    const QStringList buttons{QStringLiteral("Продолжить редактирование"), QStringLiteral("Сохранить"),
        QStringLiteral("Закрыть без сохранения")};
    const auto answer = ask(Prompts::AlertStyle::warning, QStringLiteral("В проекте есть несохранённые изменения"),
        QString(), buttons);
    if (answer == 1)
        return save();
    return answer == 2;
}

void StudioStore::openProject()
{
    if (refusedDuringImport() || !canReplaceProject() || !prompts_)
        return;
    const auto path = prompts_->openFile(Prompts::FileKind::project);
    if (!path || path->empty() || refusedDuringImport())
        return;
    load(*path);
}

void StudioStore::openProject(const std::filesystem::path& path)
{
    if (!refusedDuringImport() && canReplaceProject())
        load(path);
}

void StudioStore::load(const std::filesystem::path& path)
{
    laser::Project loaded;
    try {
        const MainThreadWork work(*this);
        loaded = laser::Project::load(path);
    } catch (...) {
        setNotice(errorMessage(std::current_exception()));
        return;
    }
    replace(std::move(loaded));
    documentPath_ = path;
}

bool StudioStore::save()
{
    if (!prompts_)
        return false;
    const auto chosen = prompts_->saveFile(proposedPath(documentPath_, {}, QStringLiteral("Проект.kslaser")));
    if (!chosen || chosen->empty())
        return false;
    // The panel asked before replacing the file it was given; a file under the completed name is
    // asked about here.
    const fs::path path = projectFile(*chosen);
    if (path != *chosen && fileExists(path)) {
        const auto answer = prompts_->alert(Prompts::AlertStyle::warning,
            QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(shownName(path)), QString(),
            {QStringLiteral("Отмена"), QStringLiteral("Заменить")});
        if (answer != 1)
            return false;
    }
    // The project as it is now, after the panel's event loop; the checkpoint is what was written.
    try {
        document_.project.save(path);
    } catch (...) {
        setNotice(errorMessage(std::current_exception()));
        return false;
    }
    ChangeBatch batch(*this);
    checkpoint_ = document_.project;
    documentPath_ = path;
    tellNotice(NoticeTopic::document, QStringLiteral("Сохранён ") + shownName(path));
    return true;
}

void StudioStore::importArtwork()
{
    if (refusedDuringImport() || !prompts_)
        return;
    // The helper starts up while the user chooses the file.
    decoder_->prepare();
    const auto path = prompts_->openFile(Prompts::FileKind::artwork);
    // An import may have started from elsewhere while the panel was open.
    if (!path || path->empty() || refusedDuringImport())
        return;
    if (!isSvg(*path)) {
        startImport({ImportRequest::Kind::artwork, *path, {}});
        return;
    }
    laser::Layer layer;
    try {
        const MainThreadWork work(*this);
        layer = laser::Artwork::svg(*path);
    } catch (...) {
        tellNotice(NoticeTopic::importArtwork, errorMessage(std::current_exception()));
        return;
    }
    endNotice(NoticeTopic::importArtwork);
    add(std::move(layer));
}

void StudioStore::importTelvarMaps()
{
    if (refusedDuringImport() || !prompts_)
        return;
    decoder_->prepare();
    const auto folder = prompts_->openFolder(
        QStringLiteral("Выберите папку с source.png, depth.png или height.png и необязательной mask.png из STL Telvar."));
    if (!folder || folder->empty() || refusedDuringImport())
        return;
    startImport({ImportRequest::Kind::telvarMaps, *folder, {}});
}

bool StudioStore::refusedDuringImport()
{
    if (document_.importing.isEmpty())
        return false;
    setNotice(duringImportNotice(document_.importing));
    return true;
}

void StudioStore::startImport(ImportRequest request)
{
    const QString name = shownName(request.path.has_filename() ? request.path : request.path.parent_path());
    {
        ChangeBatch batch(*this);
        noticeBeforeImport_ = {noticeTopic_, noticeState_.notice};
        assign(document_.importing, name);
        tellNotice(NoticeTopic::general, importNotice(name));
    }
    import_ = request;
    importStop_ = std::stop_source();
    imports_->start(
        0, importStop_.get_token(), std::make_shared<const ImportRequest>(std::move(request)),
        [this] { return import_.value_or(ImportRequest{ImportRequest::Kind::artwork, {}, {}}); },
        [decoder = decoder_](const ImportRequest& request, std::stop_token stop) {
            if (request.kind == ImportRequest::Kind::telvarMaps)
                return telvarLayer(*decoder, request.path, stop);
            return decoder->image(request.path, stop);
        },
        [this](const ImportRequest& request, JobOutcome<laser::Layer> outcome) {
            ChangeBatch batch(*this);
            endImport();
            const NoticeTopic topic = request.kind == ImportRequest::Kind::artwork  ? NoticeTopic::importArtwork
                : request.kind == ImportRequest::Kind::telvarMaps ? NoticeTopic::importMaps
                                                                  : NoticeTopic::layerImage;
            if (!outcome.value) {
                tellNotice(topic, outcome.error);
                return;
            }
            endNotice(topic);
            if (request.kind == ImportRequest::Kind::depth || request.kind == ImportRequest::Kind::mask) {
                std::optional<laser::Raster> raster = std::move(outcome.value->raster);
                updateLayer(request.layer, [&](laser::Layer& layer) {
                    (request.kind == ImportRequest::Kind::depth ? layer.depth : layer.mask) = std::move(raster);
                });
                return;
            }
            add(std::move(*outcome.value));
        },
        [this](JobEnd end) {
            // Stopped, or dropped as the store goes.
            if (end == JobEnd::cancelled) {
                ChangeBatch batch(*this);
                endImport();
            }
        });
}

void StudioStore::endImport()
{
    const QString& name = document_.importing;
    // The notice goes back to what it said before, unless something else has been said since.
    if (noticeState_.notice == importNotice(name) || noticeState_.notice == duringImportNotice(name))
        tellNotice(noticeBeforeImport_.first, noticeBeforeImport_.second);
    import_.reset();
    assign(document_.importing, QString());
}

void StudioStore::cancelImport()
{
    importStop_.request_stop();
}

void StudioStore::exportGCode()
{
    if (!planCurrent() || !prompts_)
        return;
    // What the user asked to export: an edit or a plan landing while the panel is open (a mask
    // from background removal, say) changes the plan on screen, not the one asked for.
    const PlanPointer exported = planning_.positionedPlan;
    const auto path = prompts_->saveFile(proposedPath(documentPath_, ".nc", QStringLiteral("Траектория.nc")));
    if (!path || path->empty())
        return;
    try {
        laser::writeAtomically(*path, exported->gcode());
    } catch (...) {
        setNotice(errorMessage(std::current_exception()));
        return;
    }
    tellNotice(NoticeTopic::exportedPlan, QStringLiteral("Экспортирован ") + shownName(*path));
}

void StudioStore::add(laser::Layer layer)
{
    if (document_.project.layers.size() >= laser::Project::maxLayers || !laser::Project::textsFit(layer)) {
        refuseOverLimit();
        return;
    }
    ChangeBatch batch(*this);
    endNotice(NoticeTopic::layerLimit);
    const laser::Uuid id = layer.id;
    document_.project.layers.push_back(std::move(layer));
    touch(document_.project);
    assign(document_.selected, std::optional<laser::Uuid>(id));
    assign(document_.previewRequest, laser::Uuid::random());
}

void StudioStore::addDesign(std::vector<laser::Layer> layers)
{
    if (layers.empty() || document_.project.layers.size() + layers.size() > laser::Project::maxLayers
        || !std::ranges::all_of(layers, [](const laser::Layer& layer) { return laser::Project::textsFit(layer); }))
        throw laser::LaserError::limit();
    std::set<std::string> codes;
    for (const auto& layer : document_.project.layers) {
        if (layer.identificationCode)
            codes.insert(*layer.identificationCode);
    }
    for (const auto& layer : layers) {
        if (layer.identificationCode && codes.contains(*layer.identificationCode))
            throw laser::LaserError::invalid("Этот код уже есть в текущем проекте.");
    }
    ChangeBatch batch(*this);
    const laser::Uuid first = layers.front().id;
    document_.project.layers.insert(document_.project.layers.end(), std::make_move_iterator(layers.begin()),
        std::make_move_iterator(layers.end()));
    touch(document_.project);
    assign(document_.selected, std::optional<laser::Uuid>(first));
}

void StudioStore::editLettering(const laser::Layer& layer, const laser::Uuid& id)
{
    laser::Layer* found = document_.project.find(id);
    if (!found || found->identificationCode)
        throw laser::LaserError::invalid("Выбранная надпись недоступна для редактирования.");
    laser::Layer edited = *found;
    edited.lettering = layer.lettering;
    edited.contours = layer.contours;
    const LetteringPlace place = letteringPlace(*found, layer, document_.project.machine);
    edited.position = place.position;
    edited.width = place.width;
    edited.height = place.height;
    if (edited == *found)
        return;
    ChangeBatch batch(*this);
    *found = std::move(edited);
    touch(document_.project);
    // Each edit says only what it did itself.
    if (place.shrunk)
        tellNotice(NoticeTopic::lettering, QStringLiteral("Надпись не помещалась на рабочем поле и уменьшена до его размеров."));
    else if (place.moved)
        tellNotice(NoticeTopic::lettering, QStringLiteral("Надпись сдвинута, чтобы не выходить за рабочее поле."));
    else
        endNotice(NoticeTopic::lettering);
}

void StudioStore::addTrace(laser::Layer layer, const laser::Uuid& source)
{
    if (document_.project.layers.size() >= laser::Project::maxLayers) {
        refuseOverLimit();
        return;
    }
    laser::Layer* found = document_.project.find(source);
    if (!found) {
        setNotice(QStringLiteral("Исходный слой удалён, контуры не добавлены."));
        return;
    }
    ChangeBatch batch(*this);
    if (found->enabled) {
        found->enabled = false;
        touch(document_.project);
    }
    add(std::move(layer));
    tellNotice(NoticeTopic::document, QStringLiteral("Контуры добавлены. Исходный растр выключен, чтобы не прожигать его дважды."));
}

void StudioStore::addCalibration(const laser::Layer& layer)
{
    const auto answer = ask(Prompts::AlertStyle::informational, QStringLiteral("Сохранить параметры удачной пробы?"),
        QStringLiteral("Подтвердите, что вы осмотрели результат на указанном материале."),
        {QStringLiteral("Отмена"), QStringLiteral("Сохранить пробу")});
    if (answer != 1)
        return;
    // Read after the alert: the project may have changed while it was open.
    std::vector<laser::Calibration> list;
    try {
        laser::Calibration sample = laser::Advisor::sample(document_.project, layer);
        list = document_.project.calibration.value_or(std::vector<laser::Calibration>());
        if (list.size() >= laser::Project::maxCalibrations)
            throw laser::LaserError::limit();
        list.push_back(std::move(sample));
    } catch (...) {
        setNotice(errorMessage(std::current_exception()));
        return;
    }
    ChangeBatch batch(*this);
    document_.project.calibration = std::move(list);
    touch(document_.project);
    tellNotice(NoticeTopic::document, QStringLiteral("Проба добавлена в проект"));
}

} // namespace kestrune
