/*
 * Lays out every relief setting from four static row tables, each row pairing an object name, a
 * title and a pointer to a member of laser::ReliefOptions, so one loop per table builds the
 * controls. The constructor places the numbers before the radii, then the radii in their own
 * nested group, then the numbers after them and the two switches, all inside one collapsible
 * group. Each control writes its member into the bound layer's relief through
 * LayerBinding::update, and edits are dropped while the layer has no relief. refresh() shows the
 * layer's values again; while there is no relief, the record's defaults are shown.
 */
#include "KestruneLaser/Panels/ReliefForm.hpp"

#include "KestruneLaser/Toolkit/PanelLayout.hpp"
#include "KestruneLaser/Toolkit/DisclosureGroup.hpp"
#include "KestruneLaser/Toolkit/NumberField.hpp"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrune {

namespace {

using laser::ReliefOptions;

// Gap between rows in both stacks; the radii stack also uses it as its top margin, so its first
// row sits apart from the group's header.
constexpr int formSpacing = 7;
constexpr int formMargin = 7; // above and below the stack
constexpr int nestedIndent = 14; // the radii group's rows, so they read as its content

} // namespace

const std::vector<ReliefForm::NumberRow>& ReliefForm::numbersBeforeRadii()
{
    // A function-local static is built once on first call and lives for the whole program, so the
    // returned reference stays valid; the rows' order here is their order on screen.
    static const std::vector<NumberRow> rows{
        {"strength", QStringLiteral("Выраженность"), &ReliefOptions::strength},
        {"primary", QStringLiteral("Крупные формы"), &ReliefOptions::primary},
        {"secondary", QStringLiteral("Средние формы"), &ReliefOptions::secondary},
        {"detail", QStringLiteral("Детали"), &ReliefOptions::detail},
        {"micro", QStringLiteral("Микрорельеф глубины"), &ReliefOptions::micro},
        {"imageDetail", QStringLiteral("Детали изображения"), &ReliefOptions::imageDetail},
        {"fineDetail", QStringLiteral("Тонкие детали"), &ReliefOptions::fineDetail},
        {"microTexture", QStringLiteral("Микрофактура изображения"), &ReliefOptions::microTexture},
        {"localContrast", QStringLiteral("Локальный контраст"), &ReliefOptions::localContrast},
        {"noiseGate", QStringLiteral("Порог шума"), &ReliefOptions::noiseGate},
        {"compression", QStringLiteral("Сжатие глубины"), &ReliefOptions::compression},
        {"gamma", QStringLiteral("Гамма глубины"), &ReliefOptions::gamma},
        {"depthBlack", QStringLiteral("Нижний уровень глубины"), &ReliefOptions::depthBlack},
        {"depthWhite", QStringLiteral("Верхний уровень глубины"), &ReliefOptions::depthWhite},
    };
    return rows;
}

const std::vector<ReliefForm::NumberRow>& ReliefForm::radii()
{
    // Titles are short because the nested group's own title already says these are detail radii.
    static const std::vector<NumberRow> rows{
        {"primaryRadius", QStringLiteral("Крупные"), &ReliefOptions::primaryRadius},
        {"secondaryRadius", QStringLiteral("Средние"), &ReliefOptions::secondaryRadius},
        {"detailRadius", QStringLiteral("Мелкие"), &ReliefOptions::detailRadius},
        {"fineRadius", QStringLiteral("Тонкие"), &ReliefOptions::fineRadius},
    };
    return rows;
}

const std::vector<ReliefForm::NumberRow>& ReliefForm::numbersAfterRadii()
{
    static const std::vector<NumberRow> rows{
        {"lightStrength", QStringLiteral("Интенсивность света"), &ReliefOptions::lightStrength},
        {"elevation", QStringLiteral("Высота света, °"), &ReliefOptions::elevation},
        {"azimuth", QStringLiteral("Азимут, °"), &ReliefOptions::azimuth},
        {"maskFeather", QStringLiteral("Растушёвка маски"), &ReliefOptions::maskFeather},
        {"maskBlack", QStringLiteral("Чёрная точка маски"), &ReliefOptions::maskBlack},
        {"maskWhite", QStringLiteral("Белая точка маски"), &ReliefOptions::maskWhite},
        {"maskGamma", QStringLiteral("Гамма маски"), &ReliefOptions::maskGamma},
    };
    return rows;
}

const std::vector<ReliefForm::SwitchRow>& ReliefForm::switches()
{
    static const std::vector<SwitchRow> rows{
        {"invertDepth", QStringLiteral("Инвертировать глубину"), &ReliefOptions::invertDepth},
        {"whiteBackground", QStringLiteral("Без прожига подложки"), &ReliefOptions::whiteBackground},
    };
    return rows;
}

ReliefForm::ReliefForm(LayerBinding layer, QWidget* parent)
    : QWidget(parent), layer_(std::move(layer)), group_(new DisclosureGroup(QStringLiteral("Форма, свет и маска"), this)),
      radiiGroup_(new DisclosureGroup(QStringLiteral("Радиусы деталей")))
{
    // The outer stack has zero spacing and holds only the collapsible group.
    auto* outer = PanelLayout::stack(this, 0);
    group_->setObjectName(QStringLiteral("reliefGroup"));
    outer->addWidget(group_);

    auto* content = new QWidget;
    auto* stack = PanelLayout::stack(content, formSpacing);
    // Only the top and bottom get a margin; rows keep the full width of the group.
    stack->setContentsMargins(0, formMargin, 0, formMargin);
    for (const NumberRow& row : numbersBeforeRadii())
        stack->addWidget(addNumber(row, content));

    radiiGroup_->setObjectName(QStringLiteral("radiiGroup"));
    auto* radiiContent = new QWidget;
    // The radii stack lives on its own content widget, so it can be handed to the nested group as
    // a unit.
    auto* radiiStack = PanelLayout::stack(radiiContent, formSpacing);
    // Left margin of nestedIndent and top margin of formSpacing, so the rows read as the nested
    // group's content.
    radiiStack->setContentsMargins(nestedIndent, formSpacing, 0, 0);
    for (const NumberRow& row : radii())
        radiiStack->addWidget(addNumber(row, radiiContent));
    radiiGroup_->setContent(radiiContent);
    // The nested group becomes one row of the main stack and is reparented onto its content widget
    // here; placed after "depthWhite" and before "lightStrength".
    stack->addWidget(radiiGroup_);

    for (const NumberRow& row : numbersAfterRadii())
        stack->addWidget(addNumber(row, content));

    for (const SwitchRow& row : switches()) {
        auto* box = new QCheckBox(row.title, content);
        box->setObjectName(QString::fromLatin1(row.name));
        // The member pointer is copied so the lambda holds a value, not a reference into the
        // static table row.
        const auto member = row.member;
        connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
            // With no relief on the layer the toggle changes nothing, and the next refresh puts
            // the box back to the default value.
            layer_.update([&](laser::Layer& edited) {
                if (edited.relief)
                    edited.relief.value().*member = on;
            });
        });
        // Kept so refresh() can show each switch's member without looking the table up again.
        switches_.emplace_back(member, box);
        stack->addWidget(box);
    }
    // The content is handed over only after every row is added, so the group receives the finished
    // stack.
    group_->setContent(content);
    // Fills every control from the layer before the form is first shown.
    refresh();
}

NumberField* ReliefForm::addNumber(const NumberRow& row, QWidget* parent)
{
    const auto member = row.member;
    // The getter and setter hold their own copies of the binding and the member pointer and never
    // capture `this`.
    const LayerBinding layer = layer_;
    auto* field = new NumberField(row.title,
        {
            [layer, member] {
                const auto& relief = layer.layer().relief;
                // A layer without relief shows the value of a default-constructed ReliefOptions
                // for this member.
                return relief ? (*relief).*member : ReliefOptions().*member;
            },
            [layer, member](double value) {
                layer.update([&](laser::Layer& edited) {
                    // Without a relief the typed value is dropped; it is not written into a new
                    // relief.
                    if (edited.relief)
                        edited.relief.value().*member = value;
                });
            },
        },
        parent);
    field->setObjectName(QString::fromLatin1(row.name));
    // Every field made here is listed, so refresh() reaches the numbers of both groups.
    numbers_.push_back(field);
    return field;
}

void ReliefForm::refresh()
{
    // Asks every number field, including the radii, to show its value again.
    for (NumberField* field : numbers_)
        field->refresh();
    const auto& relief = layer_.layer().relief;
    // A copy of the relief, or defaults when there is none, so the switches always have a value to
    // show.
    const ReliefOptions shown = relief.value_or(ReliefOptions());
    for (const auto& [member, box] : switches_) {
        // Blocks toggled while the box is set, or showing the value would write it straight back
        // through layer_.update.
        const QSignalBlocker blocker(box);
        box->setChecked(shown.*member);
    }
}

} // namespace kestrune
