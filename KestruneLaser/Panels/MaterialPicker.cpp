/*
 * Edits an optional material name held in a binding, shown as a pop-up of categories between an
 * empty entry and a custom entry, plus a free-text field for the custom case. The pop-up's
 * activation goes to setSelection, and typing writes the binding directly; both then call refresh,
 * which reads the binding back and sets the pop-up, the field and the plastic warning from it.
 * Besides the binding, only enteringCustom_ is kept: it keeps the custom entry chosen while the
 * typed name is empty or spells a category.
 */
#include "KestruneLaser/Panels/MaterialPicker.hpp"

#include "KestruneLaser/Toolkit/PanelLayout.hpp"
#include "KestruneLaser/Toolkit/PopUpPicker.hpp"
#include "KestruneLaser/Toolkit/TextField.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrune {

namespace {

constexpr int pickerSpacing = 5;

} // namespace

MaterialPicker::MaterialPicker(Binding<std::optional<std::string>> material, QStringList categories, QWidget* parent)
    : QWidget(parent), material_(std::move(material)), categories_(std::move(categories)),
      picker_(new PopUpPicker), name_(new QLineEdit(this)),
      warning_(PanelLayout::caption(
          QStringLiteral("Проверьте точный состав перед прожигом. ПВХ для лазерной обработки не подходит."), this))
{
    auto* layout = PanelLayout::stack(this, pickerSpacing);

    // Each item's data is what selection() can return: a null text for none, each category's own
    // text, and custom last. This lets refresh find the index with findData.
    picker_->addItem(QStringLiteral("Выберите материал"), QString());
    for (const QString& category : categories_)
        picker_->addItem(category, category);
    picker_->addItem(QStringLiteral("Свой материал…"), custom);
    layout->addWidget(PanelLayout::labelledRow(QStringLiteral("Материал для пробы"), picker_, this));

    const QString nameTitle = QStringLiteral("Точное название материала");
    boundToProjectText(name_);
    name_->setPlaceholderText(nameTitle);
    name_->setAccessibleName(nameTitle);
    name_->setToolTip(nameTitle);
    layout->addWidget(name_);
    layout->addWidget(warning_);

    connect(picker_, &QComboBox::activated, this,
        [this](int index) { setSelection(picker_->itemData(index).toString()); });
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // An emptied field stores an empty string, not nullopt; storedMaterial reads both as
        // empty.
        optionalText(material_).set(text.toStdString());
        refresh();
    });
    refresh();
}

QStringList MaterialPicker::defaultCategories()
{
    return {QStringLiteral("Дерево"), QStringLiteral("МДФ"), QStringLiteral("Фанера"), QStringLiteral("Пластик"),
        QStringLiteral("Акрил"), QStringLiteral("Металл"), QStringLiteral("Кожа"), QStringLiteral("Бумага"),
        QStringLiteral("Стекло"), QStringLiteral("Камень")};
}

QString MaterialPicker::storedMaterial() const
{
    return QString::fromStdString(material_.get().value_or(std::string()));
}

QString MaterialPicker::selection() const
{
    if (enteringCustom_)
        return custom;
    const QString material = storedMaterial();
    if (material.isEmpty())
        return QString();
    for (const QString& category : categories_) {
        if (category.compare(material, Qt::CaseInsensitive) == 0)
            return category;
    }
    return custom;
}

void MaterialPicker::setSelection(const QString& value)
{
    enteringCustom_ = value == custom;
    if (enteringCustom_) {
        // A category starts the user's own name from empty; a name of their own stays.
        const auto material = material_.get();
        // This check matches exact letter case, so a stored category text is cleared, while a name
        // that matches a category only when case is ignored is kept.
        if (material && categories_.contains(QString::fromStdString(*material), Qt::CaseSensitive))
            material_.set(std::nullopt);
    } else if (value.isEmpty()) {
        material_.set(std::nullopt);
    } else {
        material_.set(value.toStdString());
    }
    refresh();
}

void MaterialPicker::refresh()
{
    const QString current = selection();
    {
        const QSignalBlocker blocker(picker_);
        picker_->setCurrentIndex(picker_->findData(current));
    }
    const bool customShown = current == custom;
    name_->setVisible(customShown);
    const QString material = storedMaterial();
    // The text is written only when it differs, and with signals blocked, so the field's own edits
    // don't loop back through textChanged into the binding.
    if (name_->text() != material) {
        const QSignalBlocker blocker(name_);
        name_->setText(material);
    }
    // The warning shows only when the selection equals this exact category text, so a category
    // list without it never shows the warning.
    warning_->setVisible(current == QStringLiteral("Пластик"));
}

} // namespace kestrune
