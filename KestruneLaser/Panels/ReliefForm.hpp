#pragma once

#include "KestruneLaser/Panels/LayerBinding.hpp"

#include "LaserCore/Model/ReliefOptions.hpp"

#include <QString>
#include <QWidget>

#include <array>
#include <vector>

class QCheckBox;

namespace kestrune {

class DisclosureGroup;
class NumberField;

// Every setting of a layer's relief in one collapsible form: 25 numbers and two switches, each
// written at once into the layer's relief. Nothing is checked or clamped here; the relief
// renderer judges the values when the job is planned. Both groups start collapsed whenever the
// form is built. Main thread only.
class ReliefForm : public QWidget {
    Q_OBJECT

public:
    struct NumberRow {
        const char* name; // the field's name, also the row's object name
        QString title;
        double laser::ReliefOptions::*member;
    };
    struct SwitchRow {
        const char* name;
        QString title;
        bool laser::ReliefOptions::*member;
    };

    // In screen order. The radii (the nested group) come after the depth levels and before the
    // light, which is not the order of the record's fields.
    static const std::vector<NumberRow>& numbersBeforeRadii();
    static const std::vector<NumberRow>& radii();
    static const std::vector<NumberRow>& numbersAfterRadii();
    static const std::vector<SwitchRow>& switches();

    explicit ReliefForm(LayerBinding layer, QWidget* parent = nullptr);

    void refresh();

    DisclosureGroup* group() const { return group_; }
    DisclosureGroup* radiiGroup() const { return radiiGroup_; }

private:
    NumberField* addNumber(const NumberRow& row, QWidget* parent);

    LayerBinding layer_;
    DisclosureGroup* group_;
    DisclosureGroup* radiiGroup_;
    std::vector<NumberField*> numbers_;
    std::vector<std::pair<bool laser::ReliefOptions::*, QCheckBox*>> switches_;
};

} // namespace kestrune
