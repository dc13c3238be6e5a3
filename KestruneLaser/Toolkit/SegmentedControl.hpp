#pragma once

#include <QIcon>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

namespace kestrune {

// A row of mutually exclusive segments, each standing for a tagged value. The control's label is
// not shown; it is the control's accessible name. Each segment is a checkable tool button whose
// text (its visible title) is its accessible name, reachable with Tab and chosen with Space.
//
// `chosen` fires only when the user picks a segment other than the current one; setValue never
// fires it, so refreshing the control from the store cannot write back. Main thread only.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(const QString& label, QWidget* parent = nullptr);

    // Appends a segment; returns its index.
    int addSegment(const QString& title, const QVariant& tag, const QIcon& icon = {});
    int count() const { return static_cast<int>(tags_.size()); }
    QToolButton* segment(int index) const;

    // The tag of the checked segment, or an invalid QVariant when none is.
    QVariant value() const;
    // Checks the segment with this tag, or none when no segment has it. Emits nothing.
    void setValue(const QVariant& tag);

signals:
    void chosen(const QVariant& tag);

private:
    void clicked(int index);

    QHBoxLayout* layout_;
    QButtonGroup* group_;
    std::vector<QToolButton*> buttons_;
    std::vector<QVariant> tags_;
    int current_ = -1;
};

} // namespace kestrune
