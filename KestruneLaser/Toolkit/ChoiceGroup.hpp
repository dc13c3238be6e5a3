#pragma once

#include <QObject>
#include <QVariant>

#include <vector>

class QAbstractButton;
class QButtonGroup;

namespace kestrune {

// Checkable buttons of which at most one is checked, each standing for a tagged value: the
// segments of a segmented control, the cells of the job-anchor grid.
//
// `chosen` fires when a button other than the current one becomes checked, whether by a click, a
// key or assistive technology's Toggle action; the checked button cannot be unchecked by the user.
// setValue never fires it, so refreshing the buttons from the store cannot write back. Main thread
// only.
class ChoiceGroup : public QObject {
    Q_OBJECT

public:
    explicit ChoiceGroup(QObject* parent = nullptr);

    // Makes the button checkable and adds it; returns its index.
    int add(QAbstractButton* button, const QVariant& tag);
    int count() const { return static_cast<int>(tags_.size()); }
    QAbstractButton* button(int index) const;

    // The tag of the checked button, or an invalid QVariant when none is.
    QVariant value() const;
    // Checks the button with this tag, or none when no button has it. Emits nothing.
    void setValue(const QVariant& tag);

signals:
    void chosen(const QVariant& tag);

private:
    void toggled(int index, bool checked);

    QButtonGroup* group_;
    std::vector<QAbstractButton*> buttons_;
    std::vector<QVariant> tags_;
    int current_ = -1;
};

} // namespace kestrune
