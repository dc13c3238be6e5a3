#pragma once

#include <QIcon>
#include <QString>
#include <QVariant>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace kestrune {

class ChoiceGroup;

// A row of mutually exclusive segments, each standing for a tagged value. The control's label is
// not shown; it is the control's accessible name. Each segment is a checkable tool button whose
// text (its visible title) is its accessible name, reachable with Tab and chosen with Space.
//
// The segments form a ChoiceGroup: `chosen` fires for a click, a key or assistive technology's
// Toggle alike, and setValue stays silent. Main thread only.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(const QString& label, QWidget* parent = nullptr);

    // Appends a segment; returns its index.
    int addSegment(const QString& title, const QVariant& tag, const QIcon& icon = {});
    int count() const;
    QToolButton* segment(int index) const;

    // The tag of the checked segment, or an invalid QVariant when none is.
    QVariant value() const;
    // Checks the segment with this tag, or none when no segment has it. Emits nothing.
    void setValue(const QVariant& tag);

signals:
    void chosen(const QVariant& tag);

private:
    QHBoxLayout* layout_;
    ChoiceGroup* choice_;
};

} // namespace kestrune
