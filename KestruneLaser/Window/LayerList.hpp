#pragma once

#include <QWidget>

class QListWidget;
class QToolButton;

namespace kestrune {

class LayerRow;
class StudioStore;

// The layer list at the window's left edge: the project's layers in the order of work with their
// enable switches (in the Tab order right after the list, in list order), the selection shared
// with the rest of the window, and the buttons that move, duplicate and delete the selected
// layer. Every edit is a store command. Main thread only.
class LayerList : public QWidget {
    Q_OBJECT

public:
    explicit LayerList(StudioStore& store, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }

private:
    void refresh();
    LayerRow* row(int index) const;
    void rowChosen();

    StudioStore& store_;
    QListWidget* list_;
    QWidget* footer_;
};

} // namespace kestrune
