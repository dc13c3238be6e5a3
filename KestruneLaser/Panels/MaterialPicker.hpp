#pragma once

#include "KestruneLaser/Toolkit/Binding.hpp"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;

namespace kestrune {

// The test material of the machine profile: a pop-up of material categories with an entry for a
// name of the user's own. Used by the machine panel only. Main thread only.
class MaterialPicker : public QWidget {
    Q_OBJECT

public:
    // The picker's value standing for "a name of the user's own".
    static inline const QString custom = QStringLiteral("custom");

    MaterialPicker(Binding<std::optional<std::string>> material, QStringList categories, QWidget* parent = nullptr);

    // The ten categories of the machine panel, in display order.
    static QStringList defaultCategories();

    // The picker's value: "custom" while the user types a name of their own or when the material
    // matches no category; the empty text without a material; else the category it names (letter
    // case ignored, the first match).
    QString selection() const;
    // A user's choice: a category, the empty text, or "custom".
    void setSelection(const QString& value);

    // Shows the bound material again (the store's change signal).
    void refresh();

    QComboBox* picker() const { return picker_; }
    QLineEdit* nameField() const { return name_; }
    QLabel* plasticWarning() const { return warning_; }

private:
    QString storedMaterial() const;

    Binding<std::optional<std::string>> material_;
    QStringList categories_;
    bool enteringCustom_ = false; // the user chose the custom entry and types a name of their own
    QComboBox* picker_;
    QLineEdit* name_;
    QLabel* warning_;
};

} // namespace kestrune
