#pragma once

#include "KestruneLaser/Toolkit/Binding.hpp"

#include "LaserCore/Model/Operation.hpp"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

class QComboBox;

namespace kestrune {

class NumberField;
class Stepper;

// How one layer will be engraved: the operation picker, feed, power, the passes stepper and the
// fill interval (hidden for a contour). The layer inspector edits a layer with it and the tracing
// sheet the layer it will create; each names the fields as its own text says.
//
// Every edit goes at once to its binding; numbers are never clamped, and the stepper keeps a
// stored pass count outside 1…25 until the user steps. refresh() shows the bound values without
// writing back. Main thread only.
class LaserSettingsForm : public QWidget {
    Q_OBJECT

public:
    struct Titles {
        QString operation;
        QString feed;
        QString interval;
    };
    struct Bindings {
        Binding<laser::Operation> operation;
        Binding<double> feed;
        Binding<double> power;
        Binding<std::int64_t> passes;
        Binding<double> interval;
    };
    enum class Arrangement {
        stacked,
        feedBesidePower, // one row for the two, where the form is wide
    };

    LaserSettingsForm(const Titles& titles, Bindings bindings, Arrangement arrangement, QWidget* parent = nullptr);

    // The operations the picker offers, in this order; rebuilt only when they differ.
    void setOperations(const std::vector<laser::Operation>& operations);
    void refresh();

private:
    Bindings bindings_;
    std::vector<laser::Operation> operations_;
    QComboBox* operation_;
    NumberField* feed_;
    NumberField* power_;
    Stepper* passes_;
    NumberField* interval_;
};

} // namespace kestrune
