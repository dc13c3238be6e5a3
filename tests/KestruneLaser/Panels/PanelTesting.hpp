#pragma once

#include "KestruneLaser/Store/ScriptedPrompts.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Support/FieldSpy.hpp"
#include "KestruneLaser/Support/LocaleScope.hpp"
#include "KestruneLaser/Support/QtPrinting.hpp"
#include "KestruneLaser/Support/TestControllerLink.hpp"
#include "KestruneLaser/Toolkit/NumberField.hpp"

#include "LaserCore/Model/Layer.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>

namespace kestrune::test {

// A store with scripted prompts and the test link, which never picks a port by itself.
struct ScriptedStore {
    ScriptedStore() { link->setAutomaticChoice(false); }

    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<TestControllerLink> link = std::make_shared<TestControllerLink>();
    StudioStore store{prompts, link};
};

template <class Condition> bool eventually(Condition condition) { return QTest::qWaitFor(condition, 20'000); }

// Reads and approves a scripted controller on one USB port: the machine is ready then, and its
// manual actions end at once unless the link holds them.
void approveUSB(ScriptedStore& bench);

template <class Widget> Widget* child(const QWidget& parent, const char* name)
{
    auto* found = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Shown as far as the widget itself decides: visible within its parents up to `top`.
inline bool shown(const QWidget* widget, const QWidget& top) { return widget != nullptr && widget->isVisibleTo(&top); }

// Replaces a field's text as the user would: select all, then type.
inline void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Backspace);
        return;
    }
    // Key by key with the typed text, Cyrillic included (QTest's key clicks take ASCII only).
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &release);
    }
}
inline void typeInto(NumberField* field, const QString& text) { typeInto(field->field(), text); }

// Picks the entry with this title as the user would (the pop-up's activation).
inline void choose(QComboBox* picker, const QString& title)
{
    const int index = picker->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    picker->setCurrentIndex(index);
    emit picker->activated(index);
}

inline QStringList entries(const QComboBox* picker)
{
    QStringList titles;
    for (int index = 0; index < picker->count(); ++index)
        titles << picker->itemText(index);
    return titles;
}

// A raster of columns × rows pixels with a dark square in its middle on white.
laser::Raster squareRaster(std::int64_t columns, std::int64_t rows);
laser::Layer rasterLayer(std::int64_t columns = 16, std::int64_t rows = 16);

} // namespace kestrune::test
