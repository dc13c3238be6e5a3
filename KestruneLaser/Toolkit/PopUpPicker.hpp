#pragma once

#include <QComboBox>

class QStyleOptionComboBox;

namespace kestrune {

// The pop-up picker of every panel and sheet: a combo box whose current entry ends in "…" where
// it does not fit, like the labels (Qt's own cuts it off mid-letter). Only the drawing is cut:
// currentText() and the accessible text stay whole. Main thread only.
class PopUpPicker : public QComboBox {
    Q_OBJECT

public:
    explicit PopUpPicker(QWidget* parent = nullptr);

    // What the closed picker shows: its current entry (or placeholder), elided to the room the
    // style leaves for it at the picker's present size.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool showsPlaceholder() const;
    // The shown text for a style option initialised for the picker as it is now.
    QString elided(const QStyleOptionComboBox& option) const;
};

} // namespace kestrune
