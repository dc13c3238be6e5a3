/*
 * Builds a laser settings column: an operation picker, feed and power fields, a passes stepper and
 * an interval field. The picker and stepper write their Bindings directly, and the NumberFields
 * are given their Bindings. refresh() pulls every value back from the bindings. setOperations must
 * fill the picker first, because the picker's indices map into operations_.
 */
#include "KestruneLaser/Toolkit/LaserSettingsForm.hpp"

#include "KestruneLaser/Toolkit/NumberField.hpp"
#include "KestruneLaser/Toolkit/PanelLayout.hpp"
#include "KestruneLaser/Toolkit/PopUpPicker.hpp"
#include "KestruneLaser/Toolkit/Stepper.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include "LaserCore/Model/Layer.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrune {

LaserSettingsForm::LaserSettingsForm(const Titles& titles, Bindings bindings, Arrangement arrangement, QWidget* parent)
    : QWidget(parent), bindings_(std::move(bindings)), operation_(new PopUpPicker),
      feed_(new NumberField(titles.feed, bindings_.feed, this)),
      power_(new NumberField(QStringLiteral("Мощность, % PWM"), bindings_.power, this)),
      passes_(new Stepper(QStringLiteral("Проходы · "), laser::Layer::passesRange.lowest, laser::Layer::passesRange.highest, 1, this)),
      interval_(new NumberField(titles.interval, bindings_.interval, this))
{
    auto* layout = PanelLayout::stack(this, Theme::Metrics::sectionSpacing);
    operation_->setObjectName(QStringLiteral("operation"));
    // activated is emitted only for a choice the user makes, not for setCurrentIndex, so the index
    // always points into the operations_ the items were built from. refresh() then updates the
    // fields, including whether the interval is visible.
    connect(operation_, &QComboBox::activated, this, [this](int index) {
        bindings_.operation.set(operations_[static_cast<std::size_t>(index)]);
        refresh();
    });
    layout->addWidget(PanelLayout::labelledRow(titles.operation, operation_, this));

    feed_->setObjectName(QStringLiteral("feed"));
    power_->setObjectName(QStringLiteral("power"));
    // The arrangement only changes whether feed and power share one row or stack. The order of the
    // widgets stays the same.
    if (arrangement == Arrangement::feedBesidePower) {
        auto* row = new QHBoxLayout;
        row->addWidget(feed_);
        row->addWidget(power_);
        layout->addLayout(row);
    } else {
        layout->addWidget(feed_);
        layout->addWidget(power_);
    }

    passes_->setObjectName(QStringLiteral("passes"));
    // The stepper's range is Layer::passesRange with a step of 1.
    connect(passes_, &Stepper::stepped, this, [this](std::int64_t passes) { bindings_.passes.set(passes); });
    layout->addWidget(passes_);

    interval_->setObjectName(QStringLiteral("interval"));
    layout->addWidget(interval_);
}

void LaserSettingsForm::setOperations(const std::vector<laser::Operation>& operations)
{
    // An equal list keeps the existing items and skips refresh().
    if (operations == operations_)
        return;
    operations_ = operations;
    // Blocked while the items are rebuilt, so clearing and adding items never reaches the
    // activated handler or other listeners.
    const QSignalBlocker blocker(operation_);
    operation_->clear();
    for (const laser::Operation operation : operations_) {
        const auto title = operation.title();
        operation_->addItem(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
            static_cast<int>(laser::Operation::Value(operation)));
    }
    refresh();
}

void LaserSettingsForm::refresh()
{
    const laser::Operation operation = bindings_.operation.get();
    {
        const QSignalBlocker blocker(operation_);
        // An operation missing from the list makes findData return -1, which leaves the picker
        // with no current item.
        operation_->setCurrentIndex(operation_->findData(static_cast<int>(laser::Operation::Value(operation))));
    }
    feed_->refresh();
    power_->refresh();
    passes_->setValue(bindings_.passes.get());
    interval_->refresh();
    // A contour has no fill lines; its stored interval stays and shows again for a fill.
    interval_->setVisible(operation != laser::Operation::line);
}

} // namespace kestrune
