/*
 * Builds the layer tab once, for the layer selected at construction. Every control gets a getter
 * and setter that reach that layer through a LayerBinding, so each edit goes by id through the
 * store. refresh pulls the current layer back into the controls after any document or planning
 * change. The constructor calls refresh last because refresh dereferences every widget created
 * before it. With no selection the tab stays empty, and once the layer is deleted refresh leaves
 * the controls as they were.
 */
#include "KestruneLaser/Panels/LayerInspector.hpp"

#include "KestruneLaser/Panels/LayerBinding.hpp"
#include "KestruneLaser/Toolkit/PanelLayout.hpp"
#include "KestruneLaser/Panels/PowerBlock.hpp"
#include "KestruneLaser/Panels/RasterSection.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/LaserSettingsForm.hpp"
#include "KestruneLaser/Toolkit/NumberField.hpp"
#include "KestruneLaser/Toolkit/TextField.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrune {

namespace {

using laser::Layer;
using laser::Operation;

} // namespace

// id_ is set only when the store reports a selected index; otherwise it stays empty and the whole
// tab is left blank.
LayerInspector::LayerInspector(StudioStore& store, QWidget* parent)
    : QWidget(parent), store_(store), id_(store.selectedIndex() ? store.selected() : std::nullopt)
{
    auto* layout = PanelLayout::stack(this, Theme::Metrics::sectionSpacing);
    // Without a layer only the empty stack exists and every widget pointer stays null, which is
    // why refresh returns early on an empty id_.
    if (!id_)
        return;
    // Copied by value into each lambda below. It holds only the store pointer and the id, so the
    // lambdas stay usable after this constructor returns.
    const LayerBinding layer(store_, *id_);

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("name"));
    boundToProjectText(name_);
    const QString nameTitle = QStringLiteral("Имя слоя");
    name_->setPlaceholderText(nameTitle);
    name_->setAccessibleName(nameTitle);
    name_->setToolTip(nameTitle);
    name_->setFont(Theme::font(Theme::TextRole::headline));
    // Any text is stored as typed, the empty text included.
    connect(name_, &QLineEdit::textChanged, this,
        [layer](const QString& text) { layer.update([&](Layer& edited) { edited.name = text.toStdString(); }); });
    layout->addWidget(name_);

    editText_ = new QPushButton(QStringLiteral("Изменить текст и шрифт…"), this);
    editText_->setObjectName(QStringLiteral("editText"));
    // id_ always holds a value here, because the button is only created after the early return for
    // an empty id_.
    connect(editText_, &QPushButton::clicked, this, [this] { emit editLetteringRequested(*id_); });
    layout->addWidget(editText_, 0, Qt::AlignLeft);

    layout->addWidget(PanelLayout::heading(QStringLiteral("Размер и положение"), this));
    // Width and height bind whole layer fields through field(). The position's x and y sit inside
    // a nested member, so they get hand-written getters and setters.
    const struct {
        const char* name;
        QString title;
        Binding<double> value;
    } boxFields[] = {
        {"width", QStringLiteral("Ширина, мм"), layer.field(&Layer::width)},
        {"height", QStringLiteral("Высота, мм"), layer.field(&Layer::height)},
        {"positionX", QStringLiteral("X от начала поля, мм"),
            {[layer] { return layer.layer().position.x; },
                [layer](double x) { layer.update([&](Layer& edited) { edited.position.x = x; }); }}},
        {"positionY", QStringLiteral("Y от начала поля, мм"),
            {[layer] { return layer.layer().position.y; },
                [layer](double y) { layer.update([&](Layer& edited) { edited.position.y = y; }); }}},
    };
    // Each field is kept in numbers_ so that refresh can make it re-read its value.
    for (const auto& entry : boxFields) {
        auto* field = new NumberField(entry.title, entry.value, this);
        field->setObjectName(QString::fromLatin1(entry.name));
        numbers_.push_back(field);
        layout->addWidget(field);
    }

    layout->addWidget(PanelLayout::divider(this));
    layout->addWidget(PanelLayout::heading(QStringLiteral("Параметры обработки"), this));

    laserSettings_ = new LaserSettingsForm(
        {QStringLiteral("Операция"), QStringLiteral("Скорость, мм/мин"), QStringLiteral("Шаг, мм")},
        {layer.field(&Layer::operation), layer.field(&Layer::feed), layer.field(&Layer::power),
            layer.field(&Layer::passes), layer.field(&Layer::interval)},
        LaserSettingsForm::Arrangement::stacked, this);
    laserSettings_->setObjectName(QStringLiteral("laserSettings"));
    layout->addWidget(laserSettings_);

    raster_ = new RasterSection(layer, this);
    raster_->setObjectName(QStringLiteral("rasterSection"));
    connect(raster_, &RasterSection::traceRequested, this, [this] { emit traceRequested(*id_); });
    layout->addWidget(raster_);

    layout->addWidget(PanelLayout::divider(this));
    power_ = new PowerBlock(layer, this);
    power_->setObjectName(QStringLiteral("powerBlock"));
    layout->addWidget(power_);

    // What the inspector shows: the project (the layer, the machine, the saved tests), the plan
    // (relief previews) and the engraving preview. Nothing else needs a refresh.
    connect(&store_, &StudioStore::documentChanged, this, &LayerInspector::refresh);
    connect(&store_, &StudioStore::planningChanged, this, &LayerInspector::refresh);
    refresh();
}

void LayerInspector::refresh()
{
    if (!id_)
        return;
    const LayerBinding binding(store_, *id_);
    const Layer* layer = binding.find();
    if (layer == nullptr)
        return; // deleted: the window replaces this inspector
    const QString name = QString::fromStdString(layer->name);
    // The text is replaced only when it differs, and with signals blocked. This keeps the cursor
    // where it is and stops textChanged from writing the shown name back.
    if (name_->text() != name) {
        const QSignalBlocker blocker(name_);
        name_->setText(name);
    }
    // The lettering editor is offered only for a layer that has lettering and has no
    // identification code.
    editText_->setVisible(layer->lettering.has_value() && !layer->identificationCode.has_value());
    for (NumberField* field : numbers_)
        field->refresh();
    // A raster layer is engraved by its tones, any other by its contours.
    std::vector<Operation> operations;
    // Example: for a raster layer, only the operations whose isRaster() is true remain; for any
    // other layer, only those where it is false.
    for (const Operation operation : Operation::allCases) {
        if (operation.isRaster() == layer->raster.has_value())
            operations.push_back(operation);
    }
    laserSettings_->setOperations(operations);
    laserSettings_->refresh();
    raster_->setVisible(layer->raster.has_value());
    // The raster section is refreshed only when the layer has a raster, the same condition that
    // makes it visible.
    if (layer->raster)
        raster_->refresh();
    power_->refresh();
}

} // namespace kestrune
