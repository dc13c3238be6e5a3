#include "KestruneLaser/Toolkit/MessageLabel.hpp"

#include <QWidget>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(MessageLabelTest, LongWordsAndLongTextsEndInAnEllipsis)
{
    QWidget canvas;
    canvas.resize(600, 400);
    MessageLabel label(&canvas);
    canvas.show(); // a hidden widget learns of its new size only when shown
    const int lineHeight = label.fontMetrics().lineSpacing();

    const QString fits = QStringLiteral("Для заливки замкните все контуры слоя «Сетка»");
    label.setMessage(fits);
    EXPECT_EQ(label.text(), fits);

    // A layer's name of the largest length, without a space to wrap at.
    const QString name(4096, QChar(0x0416));
    label.setMessage(QStringLiteral("Слой «") + name + QStringLiteral("» выходит за рабочее поле"));
    EXPECT_EQ(label.message().size(), 4096 + 31);
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("Слой «ЖЖЖ")));
    EXPECT_TRUE(label.text().contains(QStringLiteral("Ж…» выходит за рабочее поле"))) << label.text().toStdString();
    EXPECT_LE(label.sizeHint().width(), 600 - 2 * MessageLabel::canvasMargin);
    EXPECT_LE(label.sizeHint().height(), (MessageLabel::maximumLines + 1) * lineHeight);

    // As long, with spaces: a few lines, the last ending in "…".
    QString words;
    for (int index = 0; index < 800; ++index)
        words += QStringLiteral("слово ");
    label.setMessage(words);
    EXPECT_TRUE(label.text().endsWith(QStringLiteral("…")));
    EXPECT_LE(label.sizeHint().height(), (MessageLabel::maximumLines + 1) * lineHeight);

    // A wider canvas keeps more of the name.
    label.setMessage(QStringLiteral("«") + name + QStringLiteral("»"));
    const qsizetype narrow = label.text().size();
    canvas.resize(1200, 400);
    EXPECT_GT(label.text().size(), narrow);
    EXPECT_TRUE(label.text().endsWith(QStringLiteral("…»")));
}

} // namespace
} // namespace kestrune
