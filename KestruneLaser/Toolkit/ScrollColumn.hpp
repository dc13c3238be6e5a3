#pragma once

#include <QScrollArea>

namespace kestrune {

// A vertically scrolling column of fixed width (the side panel). Its scroll bar shows only while
// the content is taller than the column, and the content keeps one width either way: while the
// bar is hidden its place stays free, so nothing moves sideways when a taller content shows it.
// Main thread only.
class ScrollColumn : public QScrollArea {
    Q_OBJECT

public:
    explicit ScrollColumn(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepContentWidth();
};

} // namespace kestrune
