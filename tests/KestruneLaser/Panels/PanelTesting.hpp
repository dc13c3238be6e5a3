#pragma once

#include "KestruneLaser/Store/ControllerLink.hpp"
#include "KestruneLaser/Store/ScriptedPrompts.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/NumberField.hpp"
#include "KestruneLaser/Support/LocaleScope.hpp"
#include "KestruneLaser/Support/QtPrinting.hpp"
#include "KestruneLaser/Support/FieldSpy.hpp"

#include "LaserCore/Model/Layer.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>

#include <ostream>


namespace kestrune::test {

// The controller link of the panel tests. USB paths are answered from a scripted report, and a
// manual action on a USB port ends at once at the work zero; both are held back while `hold` is
// set, so a reading or a motion can be watched in progress. TCP endpoints reach a simulated
// controller through the core's reading and sessions with short waits. Readings and sessions may
// run on the store's threads after the test's store is gone.
class PanelLink final : public ControllerLink, public std::enable_shared_from_this<PanelLink> {
public:
    void setDevices(std::vector<laser::USBDevice> devices);
    // What a USB reading returns (its endpoint set to the one read); none makes it fail.
    void setUSBReport(std::optional<laser::ControllerReport> report);
    void hold();
    void release();
    int readings() const;
    // Blocks the calling thread while held (the store's reading or session thread).
    void waitWhileHeld();

    std::vector<laser::USBDevice> devices() override;
    // Never picks a device by itself: the tests choose ports as the user would.
    std::optional<laser::USBDevice> automaticDevice(const std::vector<laser::USBDevice>&,
        const std::optional<std::vector<laser::USBDevice>>&) override
    {
        return std::nullopt;
    }
    laser::ControllerReport inspect(const laser::Endpoint& endpoint, const std::optional<laser::USBDevice>& usb) override;
    std::shared_ptr<ControllerSession> session() override;

private:
    mutable std::mutex lock_;
    std::condition_variable released_;
    std::vector<laser::USBDevice> devices_;
    std::optional<laser::ControllerReport> usbReport_;
    bool held_ = false;
    int readings_ = 0;
};

// A store with scripted prompts and the panel link.
struct StoreBench {
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<PanelLink> link = std::make_shared<PanelLink>();
    StudioStore store{prompts, link};
};


template <class Condition> bool eventually(Condition condition) { return QTest::qWaitFor(condition, 20'000); }

// Reads and approves a scripted controller on one USB port: the machine is ready then, and its
// manual actions end at once unless the link holds them.
void approveUSB(StoreBench& bench);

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
