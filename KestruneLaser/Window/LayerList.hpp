#pragma once

#include <QWidget>

class QListWidget;
class QToolButton;

namespace kestrune {

class StudioStore;

// The layer list at the window's left edge: the project's layers in the order of work with their
// enable checkboxes, the selection shared with the rest of the window, and the buttons that move,
// duplicate and delete the selected layer. Every edit goes to the store at once. Main thread only.
class LayerList : public QWidget {
    Q_OBJECT

public:
    explicit LayerList(StudioStore& store, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }

    // The footer's actions on the selected layer; each does nothing without a selection.
    void moveUp();
    void moveDown();
    void duplicate();
    void remove();

private:
    void refresh();
    void rowChosen();
    void swapWithNext(std::size_t first);

    StudioStore& store_;
    QListWidget* list_;
    QWidget* footer_;
};

} // namespace kestrune
