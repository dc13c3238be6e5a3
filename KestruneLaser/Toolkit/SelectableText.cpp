/*
 * A read-only, selectable text box whose height follows its text. fitHeight lays the document out
 * at the viewport width and fixes the widget's height to the result. It runs again on every
 * content change and every resize, and both size hints report that height.
 */
#include "KestruneLaser/Toolkit/SelectableText.hpp"

#include <QTextDocument>

#include <cmath>

namespace kestrune {

SelectableText::SelectableText(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    connect(document(), &QTextDocument::contentsChanged, this, &SelectableText::fitHeight);
}

void SelectableText::setText(const QString& text)
{
    // Leaving text that has not changed alone keeps the user's selection, which setPlainText would
    // clear.
    if (toPlainText() != text)
        setPlainText(text);
}

QSize SelectableText::sizeHint() const { return {QTextEdit::sizeHint().width(), height()}; }

QSize SelectableText::minimumSizeHint() const { return {0, height()}; }

void SelectableText::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void SelectableText::fitHeight()
{
    document()->setTextWidth(viewport()->width());
    // Example: a document 41.3 px tall gives 42 px plus the frame on both edges. Setting the
    // height causes a resize that calls this again, and the equality test below ends that loop.
    const int wanted = static_cast<int>(std::ceil(document()->size().height())) + 2 * frameWidth();
    if (wanted != height())
        setFixedHeight(wanted);
}

} // namespace kestrune
