#pragma once

#include <QString>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace kestrune {

// A titled header with an arrow that shows or hides its content; collapsed when created. The
// header is a checkable tool button whose text is the title (its accessible name), reachable with
// Tab and toggled with Space. The expansion is the control's own state; nothing stores it.
// Main thread only.
class DisclosureGroup : public QWidget {
    Q_OBJECT

public:
    explicit DisclosureGroup(const QString& title, QWidget* parent = nullptr);

    // Takes ownership of the content; a previous content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    QToolButton* header() const { return header_; }

    bool isExpanded() const;
    void setExpanded(bool expanded);

signals:
    void expandedChanged(bool expanded);

private:
    void apply(bool expanded);

    QVBoxLayout* layout_;
    QToolButton* header_;
    QWidget* content_ = nullptr;
};

} // namespace kestrune
