/*
 * Builds the window's top row: a symbol and two title labels on the left, a stretch, then the
 * command buttons and menus on the right. The import, shape and frame items and the file commands
 * call the store directly. The lettering menu only emits designRequested, leaving the window to
 * open the engraving sheet. The export action follows the store's plan: it is enabled only while
 * there is a plan with at least one move, and it is re-checked on every planningChanged.
 */
#include "KestruneLaser/Window/Toolbar.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/Icons.hpp"
#include "KestruneLaser/Toolkit/MenuButton.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include "LaserCore/Artwork/DesignShape.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// Converts using the view's explicit size, since a string_view need not end in a null byte.
QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Button defaults to QPushButton; MenuButton is passed for the drop-down menus, so it must take
// the same (title, parent) constructor. With no icon, the button shows only its title.
template <typename Button = QPushButton>
Button* button(const QString& title, const char* name, std::optional<Icons::Name> icon, QWidget* parent)
{
    auto* result = new Button(title, parent);
    result->setObjectName(QString::fromLatin1(name));
    if (icon)
        result->setIcon(Icons::icon(*icon));
    return result;
}

} // namespace

Toolbar::Toolbar(StudioStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Theme::Metrics::toolbarPadding, Theme::Metrics::toolbarPadding,
        Theme::Metrics::toolbarPadding, Theme::Metrics::toolbarPadding);
    row->setSpacing(Theme::Metrics::toolbarSpacing);

    const QFont titleFont = Theme::font(Theme::TextRole::title2);
    auto* symbol = new QLabel(this);
    // The symbol is a square as tall as one line of the title2 font.
    const int symbolSize = QFontMetrics(titleFont).height();
    symbol->setPixmap(Icons::icon(Icons::Name::scope, Theme::accent()).pixmap(symbolSize, symbolSize));
    // The symbol decorates the title beside it and says nothing of its own.
    symbol->setAccessibleName(QString());
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Kestrune Laser"), this);
    title->setFont(Theme::font(Theme::TextRole::headline));
    auto* subtitle = new QLabel(QStringLiteral("Подготовка гравировки"), this);
    Theme::setSecondary(subtitle, Theme::TextRole::caption);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles);
    // The stretch pushes every button after it to the right edge.
    row->addStretch(1);

    auto* importButton = button(QStringLiteral("Импорт"), "import", Icons::Name::squareAndArrowDown, this);
    connect(importButton, &QPushButton::clicked, this, [this] { store_.importArtwork(); });
    row->addWidget(importButton);
    auto* rectangle = button(QStringLiteral("Прямоугольник"), "rectangle", Icons::Name::rectangle, this);
    connect(rectangle, &QPushButton::clicked, this, [this] { store_.add(laser::Layer::rectangle()); });
    row->addWidget(rectangle);
    auto* ellipse = button(QStringLiteral("Эллипс"), "ellipse", Icons::Name::circle, this);
    connect(ellipse, &QPushButton::clicked, this, [this] { store_.add(laser::Layer::ellipse()); });
    row->addWidget(ellipse);

    auto* lettering = button<MenuButton>(QStringLiteral("Надписи"), "lettering", Icons::Name::textformat, this);
    for (const EngravingPreset preset : EngravingPreset::allCases) {
        QAction* item = lettering->menu()->addAction(text(preset.rawValue()) + QStringLiteral("…"));
        // The plain Value is captured by copy, so the lambda stays valid after the loop variable
        // is gone.
        const EngravingPreset::Value value = preset;
        connect(item, &QAction::triggered, this, [this, value] { emit designRequested(value); });
    }
    row->addWidget(lettering);

    auto* shapes = button<MenuButton>(QStringLiteral("Рамки и рисунки"), "shapes", std::nullopt, this);
    for (const laser::DesignShape shape : laser::DesignShape::allCases) {
        QAction* item = shapes->menu()->addAction(text(shape.rawValue()));
        // shape.layer() is called on each trigger, so each choice adds a new layer built from the
        // shape.
        connect(item, &QAction::triggered, this, [this, shape] { store_.add(shape.layer()); });
    }
    row->addWidget(shapes);

    auto* file = button<MenuButton>(QStringLiteral("Файл"), "file", std::nullopt, this);
    connect(file->menu()->addAction(QStringLiteral("Новый проект")), &QAction::triggered, this, [this] { store_.newProject(); });
    connect(file->menu()->addAction(QStringLiteral("Открыть…")), &QAction::triggered, this, [this] { store_.openProject(); });
    connect(file->menu()->addAction(QStringLiteral("Сохранить…")), &QAction::triggered, this, [this] { store_.save(); });
    connect(file->menu()->addAction(QStringLiteral("Импорт карт STL Telvar…")), &QAction::triggered, this,
        [this] { store_.importTelvarMaps(); });
    // The action is kept as a member so that updateExport can enable and disable it.
    export_ = file->menu()->addAction(QStringLiteral("Экспорт G-code…"));
    export_->setObjectName(QStringLiteral("exportGCode"));
    connect(export_, &QAction::triggered, this, [this] { store_.exportGCode(); });
    row->addWidget(file);

    connect(&store_, &StudioStore::planningChanged, this, &Toolbar::updateExport);
    // Called once here so the action starts in the right state before any planning signal arrives.
    updateExport();
}

void Toolbar::updateExport()
{
    const auto& plan = store_.plan();
    // Disabled in two cases: when there is no plan, and when the plan has an empty move list. For
    // example, a plan with zero moves leaves export disabled.
    export_->setEnabled(plan && !plan->moves.empty());
}

} // namespace kestrune
