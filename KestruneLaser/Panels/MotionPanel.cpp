/*
 * Builds a panel of three sections (carriage commands, jogging and job placement) that turns
 * clicks into machine actions for the store and redraws from the store's state. Each button
 * captures what it sends. A carriage button holds an action factory. A jog button holds a
 * direction plus the panel's step_ and feed_, read at click time. An anchor button holds an
 * anchor's raw value, routed through a ChoiceGroup. refresh is the one place that reads the store;
 * it runs at construction and on connection, run and document changes, gates the machine controls
 * on readiness and shows the anchor grid only while the project has an anchor.
 */
#include "KestruneLaser/Panels/MotionPanel.hpp"

#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/ChoiceGroup.hpp"
#include "KestruneLaser/Toolkit/DisplayNumber.hpp"
#include "KestruneLaser/Toolkit/Icons.hpp"
#include "KestruneLaser/Toolkit/NumberField.hpp"
#include "KestruneLaser/Toolkit/PanelLayout.hpp"
#include "KestruneLaser/Toolkit/SegmentedControl.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace kestrune {

namespace {

using laser::JobAnchor;
using laser::JogDirection;
using laser::MachineAction;

// The jog grid as the bed is seen from above: right is +X, up is +Y. The middle cell is the
// crosshair, not a button.
constexpr std::array<std::array<std::optional<JogDirection::Value>, 3>, 3> jogRows{{
    {JogDirection::northwest, JogDirection::north, JogDirection::northeast},
    {JogDirection::west, std::nullopt, JogDirection::east},
    {JogDirection::southwest, JogDirection::south, JogDirection::southeast},
}};

// The anchor grid, top row first so that it matches the corners of the layout.
constexpr std::array<std::array<JobAnchor::Value, 3>, 3> anchorRows{{
    {JobAnchor::topLeft, JobAnchor::top, JobAnchor::topRight},
    {JobAnchor::left, JobAnchor::center, JobAnchor::right},
    {JobAnchor::bottomLeft, JobAnchor::bottom, JobAnchor::bottomRight},
}};

// This array is indexed by the direction converted to a number, not by grid position, so its order
// must follow that conversion; the crosshair has no entry, leaving eight.
constexpr std::array<const char*, 8> jogNames{
    "northwest", "north", "northeast", "west", "east", "southwest", "south", "southeast"};
// This array is indexed by the anchor's raw value, so its order follows the raw values rather than
// anchorRows, which lists the top row first.
constexpr std::array<const char*, 9> anchorNames{
    "bottomLeft", "bottom", "bottomRight", "left", "center", "right", "topLeft", "top", "topRight"};

// The crosshair in the middle of the jog grid: a picture only, no control and nothing to read out.
class Crosshair : public QWidget {
public:
    // The crosshair is sized like a jog button so the grid's columns stay even; it takes no focus
    // and lets mouse events pass through, since it is not a control.
    explicit Crosshair(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(Theme::Metrics::jogCellWidth, Theme::Metrics::jogCellHeight);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The scope icon is drawn in a square two units larger than the theme's icon size, centred
        // in the cell, in the palette's text colour.
        const double side = Theme::Metrics::iconSize + 2;
        const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
        Icons::draw(painter, Icons::Name::scope, box, palette().color(QPalette::WindowText));
    }
};

// Wraps the content in a margin-free row with equal stretch on both sides, which keeps a
// fixed-size grid centred however wide the panel is.
QWidget* centred(QWidget* content, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(content);
    layout->addStretch(1);
    return row;
}

// An anchor's title comes as bytes with an explicit size, read as UTF-8, so it needs no
// terminating zero.
QString jobAnchorTitle(JobAnchor anchor) { return QString::fromUtf8(anchor.title().data(), static_cast<qsizetype>(anchor.title().size())); }

} // namespace

MotionPanel::MotionPanel(StudioStore& store, QWidget* parent) : QWidget(parent), store_(store)
{
    // All three sections must be built before refresh runs, because refresh touches widgets that
    // each builder stores in members.
    auto* layout = PanelLayout::stack(this, Theme::Metrics::sectionSpacing);
    layout->addWidget(buildCarriage());
    layout->addWidget(PanelLayout::divider(this));
    layout->addWidget(buildJog());
    layout->addWidget(PanelLayout::divider(this));
    layout->addWidget(buildAnchor());

    // Readiness (the connection and the run's busy), the carriage and the project's job anchor.
    connect(&store_, &StudioStore::connectionChanged, this, &MotionPanel::refresh);
    connect(&store_, &StudioStore::runChanged, this, &MotionPanel::refresh);
    connect(&store_, &StudioStore::documentChanged, this, &MotionPanel::refresh);
    // This first refresh fills the panel before any store signal arrives.
    refresh();
}

QWidget* MotionPanel::buildCarriage()
{
    auto* section = new QWidget(this);
    auto* layout = PanelLayout::stack(section, Theme::Metrics::sectionSpacing);
    layout->addWidget(PanelLayout::headline(QStringLiteral("Каретка"), section));
    notReady_ = PanelLayout::caption(QStringLiteral("Прочитайте и подтвердите контроллер во вкладке «Станок»."), section);
    notReady_->setObjectName(QStringLiteral("notReady"));
    layout->addWidget(notReady_);

    machineButtons_ = new QWidget(section);
    machineButtons_->setObjectName(QStringLiteral("machineButtons"));
    auto* buttons = PanelLayout::stack(machineButtons_, Theme::Metrics::buttonStackSpacing);
    // Each entry pairs a button's object name, text and icon with a factory for the action that
    // button sends.
    const struct {
        const char* name;
        QString title;
        Icons::Name icon;
        MachineAction (*action)();
    } actions[] = {
        {"home", QStringLiteral("Базирование по концевикам"), Icons::Name::house, &MachineAction::home},
        {"setOrigin", QStringLiteral("Задать рабочий ноль здесь"), Icons::Name::scope, &MachineAction::setOrigin},
        {"goToOrigin", QStringLiteral("В рабочий ноль"), Icons::Name::arrowUturnBackward, &MachineAction::goToOrigin},
    };
    for (const auto& entry : actions) {
        auto* button = new QPushButton(Icons::icon(entry.icon), entry.title, machineButtons_);
        button->setObjectName(QString::fromLatin1(entry.name));
        button->setIconSize(QSize(Theme::Metrics::iconSize, Theme::Metrics::iconSize));
        // The factory pointer is copied into the lambda and called on each click, so every press
        // sends a newly built action.
        const auto action = entry.action;
        connect(button, &QPushButton::clicked, this, [this, action] { store_.move(action()); });
        buttons->addWidget(button, 0, Qt::AlignLeft);
    }
    layout->addWidget(machineButtons_);
    layout->addWidget(PanelLayout::caption(
        QStringLiteral("Базирование ищет машинный ноль по концевикам. Рабочий ноль G54 — точка, выбранная на заготовке."),
        section));
    return section;
}

QWidget* MotionPanel::buildJog()
{
    auto* section = new QWidget(this);
    auto* layout = PanelLayout::stack(section, Theme::Metrics::sectionSpacing);
    layout->addWidget(PanelLayout::headline(QStringLiteral("Перемещение вручную"), section));

    // Getter and setter lambdas tie the field to step_, which the jog clicks read.
    auto* step = new NumberField(QStringLiteral("Шаг, мм"), {[this] { return step_; }, [this](double value) { step_ = value; }},
        section);
    step->setObjectName(QStringLiteral("step"));
    layout->addWidget(step);
    auto* feed = new NumberField(QStringLiteral("Подача, мм/мин"),
        {[this] { return feed_; }, [this](double value) { feed_ = value; }}, section);
    feed->setObjectName(QStringLiteral("feed"));
    layout->addWidget(feed);

    // The grid is made without a parent; adding it to the row's layout inside centred reparents
    // it.
    auto* grid = new QWidget;
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(Theme::Metrics::gridHorizontalSpacing);
    cells->setVerticalSpacing(Theme::Metrics::gridVerticalSpacing);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const auto direction = jogRows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            // Eight cells get jog buttons; the empty middle entry of jogRows gets the crosshair.
            QWidget* cell = direction ? static_cast<QWidget*>(jogButton(*direction, grid)) : new Crosshair(grid);
            cells->addWidget(cell, row, column, Qt::AlignCenter);
        }
    }
    jogGrid_ = centred(grid, section);
    jogGrid_->setObjectName(QStringLiteral("jogGrid"));
    layout->addWidget(jogGrid_);

    layout->addWidget(PanelLayout::caption(
        QStringLiteral("На схеме вправо — +X, вверх — +Y. Шаг по диагонали измеряется вдоль пути."), section));

    // The readout's text is set only by refresh, and only when the machine is ready and reports a
    // position.
    position_ = new QLabel(section);
    position_->setObjectName(QStringLiteral("position"));
    position_->setTextFormat(Qt::PlainText);
    position_->setFont(Theme::monospacedDigitsFont(Theme::TextRole::caption));
    Theme::setForeground(position_, Theme::primaryText());
    layout->addWidget(position_);
    return section;
}

QToolButton* MotionPanel::jogButton(JogDirection direction, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(jogNames[static_cast<std::size_t>(direction)]));
    button->setText(QString::fromUtf8(direction.arrow().data(), static_cast<qsizetype>(direction.arrow().size())));
    button->setFont(Theme::font(Theme::TextRole::title3));
    button->setFixedSize(Theme::Metrics::jogCellWidth, Theme::Metrics::jogCellHeight);
    // Strong focus lets each arrow be reached with Tab and pressed from the keyboard.
    button->setFocusPolicy(Qt::StrongFocus);
    const QString title = QString::fromUtf8(direction.title().data(), static_cast<qsizetype>(direction.title().size()));
    button->setAccessibleName(title);
    button->setToolTip(title);
    // The step and feed are read when the button is pressed, as typed; the controller refuses
    // values it cannot use with its own message.
    connect(button, &QToolButton::clicked, this,
        [this, direction] { store_.move(MachineAction::jog(direction, step_, feed_)); });
    return button;
}

QWidget* MotionPanel::buildAnchor()
{
    auto* section = new QWidget(this);
    auto* layout = PanelLayout::stack(section, Theme::Metrics::sectionSpacing);
    layout->addWidget(PanelLayout::headline(QStringLiteral("Начало задания"), section));

    placement_ = new SegmentedControl(QStringLiteral("Положение"), section);
    placement_->setObjectName(QStringLiteral("placement"));
    placement_->addSegment(QStringLiteral("Как на поле"), false);
    placement_->addSegment(QStringLiteral("От рабочего нуля"), true);
    connect(placement_, &SegmentedControl::chosen, this, [this](const QVariant& tag) {
        // Choosing the work-zero segment sets the anchor to bottom left, and choosing the field
        // segment clears it; refresh then shows or hides the anchor grid from the result.
        store_.setJobAnchor(tag.toBool() ? std::optional<JobAnchor>(JobAnchor::bottomLeft) : std::nullopt);
    });
    layout->addWidget(placement_);

    fieldCaption_ = PanelLayout::caption(
        QStringLiteral("Задание использует координаты слоёв на поле, отсчитанные от G54."), section);
    fieldCaption_->setObjectName(QStringLiteral("fieldCaption"));
    layout->addWidget(fieldCaption_);

    // The group maps each anchor button to its anchor's raw value and reports that value back as
    // the tag when the user makes a choice.
    anchorChoice_ = new ChoiceGroup(this);
    connect(anchorChoice_, &ChoiceGroup::chosen, this,
        [this](const QVariant& tag) { store_.setJobAnchor(static_cast<JobAnchor::Value>(tag.toInt())); });
    auto* grid = new QWidget;
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setHorizontalSpacing(Theme::Metrics::gridHorizontalSpacing);
    cells->setVerticalSpacing(Theme::Metrics::gridVerticalSpacing);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const JobAnchor anchor = anchorRows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            auto* button = anchorButton(anchor, grid);
            // The pairs are kept so that refresh can swap each button's icon between filled and
            // empty.
            anchors_.emplace_back(anchor, button);
            cells->addWidget(button, row, column, Qt::AlignCenter);
        }
    }
    anchorGrid_ = centred(grid, section);
    anchorGrid_->setObjectName(QStringLiteral("anchorGrid"));
    layout->addWidget(anchorGrid_);

    // The caption's text is set in refresh from the chosen anchor's title.
    anchorCaption_ = PanelLayout::caption(QString(), section);
    anchorCaption_->setObjectName(QStringLiteral("anchorCaption"));
    layout->addWidget(anchorCaption_);
    return section;
}

QToolButton* MotionPanel::anchorButton(JobAnchor anchor, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(anchorNames[static_cast<std::size_t>(anchor.rawValue())]));
    button->setFixedSize(Theme::Metrics::anchorCellWidth, Theme::Metrics::anchorCellHeight);
    button->setIconSize(QSize(Theme::Metrics::iconSize, Theme::Metrics::iconSize));
    button->setFocusPolicy(Qt::StrongFocus);
    const QString title = jobAnchorTitle(anchor);
    button->setAccessibleName(title);
    button->setToolTip(title);
    // Checked stands for the selected anchor, so assistive technology reads which one it is and
    // can choose another with Toggle.
    anchorChoice_->add(button, static_cast<int>(anchor.rawValue()));
    return button;
}

void MotionPanel::refresh()
{
    // Readiness gates only the carriage buttons and the jog grid; the placement controls stay
    // usable without a machine.
    const bool ready = store_.machineReady();
    notReady_->setVisible(!ready);
    machineButtons_->setEnabled(ready);
    jogGrid_->setEnabled(ready);

    const auto& position = store_.machinePosition();
    const bool showPosition = ready && position.has_value();
    // Without a position, the old text stays but is hidden.
    if (showPosition) {
        position_->setText(QStringLiteral("Каретка по G54: X ") + DisplayNumber::decimal(position->work.x)
            + QStringLiteral(" · Y ") + DisplayNumber::decimal(position->work.y) + QStringLiteral(" мм"));
    }
    position_->setVisible(showPosition);

    const auto& selected = store_.project().jobAnchor;
    // The segment, caption, grid and choice all follow one fact: whether the project has an
    // anchor. With no anchor, the choice gets a null value.
    placement_->setValue(selected.has_value());
    fieldCaption_->setVisible(!selected);
    anchorGrid_->setVisible(selected.has_value());
    anchorCaption_->setVisible(selected.has_value());
    anchorChoice_->setValue(selected ? QVariant(static_cast<int>(selected->rawValue())) : QVariant());
    for (const auto& [anchor, button] : anchors_)
        button->setIcon(Icons::icon(selected == anchor ? Icons::Name::circleInsetFilled : Icons::Name::circle));
    if (selected)
        anchorCaption_->setText(jobAnchorTitle(*selected) + QStringLiteral(" макета совпадёт с рабочим нулём G54."));
}

} // namespace kestrune
