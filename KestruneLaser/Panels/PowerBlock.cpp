/*
 * Shows the advisor's calibration for the bound layer, the layer's tonal load when it is raster
 * work, and buttons to apply that calibration or save the layer as a new test. refresh works out
 * both from comparisonLayer and caches the recommendation. apply later sends that cached value to
 * the store, so apply acts on whatever the last refresh found.
 */
#include "KestruneLaser/Panels/PowerBlock.hpp"

#include "KestruneLaser/Toolkit/DisplayNumber.hpp"
#include "KestruneLaser/Toolkit/PanelLayout.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include "LaserCore/Model/Advisor.hpp"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

constexpr int blockSpacing = 8;

} // namespace

PowerBlock::PowerBlock(LayerBinding layer, QWidget* parent)
    : QWidget(parent), layer_(std::move(layer)), darkness_(PanelLayout::caption(QString(), this)),
      missing_(PanelLayout::caption(QStringLiteral("Добавьте удачную пробу для этой модели, материала, толщины и режима. "
                                                   "Для растра подбирается близкая тональная нагрузка."),
          this)),
      recommended_(new QLabel(this)), apply_(new QPushButton(QStringLiteral("Применить параметры пробы"), this))
{
    auto* layout = PanelLayout::stack(this, blockSpacing);
    layout->addWidget(PanelLayout::headline(QStringLiteral("Рекомендация мощности"), this));
    darkness_->setObjectName(QStringLiteral("darkness"));
    layout->addWidget(darkness_);
    missing_->setObjectName(QStringLiteral("noRecommendation"));
    layout->addWidget(missing_);
    recommended_->setObjectName(QStringLiteral("recommendation"));
    recommended_->setTextFormat(Qt::PlainText);
    recommended_->setWordWrap(true);
    recommended_->setFont(Theme::font(Theme::TextRole::body));
    layout->addWidget(recommended_);
    apply_->setObjectName(QStringLiteral("applyRecommendation"));
    connect(apply_, &QPushButton::clicked, this, &PowerBlock::apply);
    layout->addWidget(apply_, 0, Qt::AlignLeft);

    auto* save = new QPushButton(QStringLiteral("Сохранить параметры удачной пробы…"), this);
    save->setObjectName(QStringLiteral("saveCalibration"));
    // The store asks for confirmation, builds the test and reports in its notice.
    connect(save, &QPushButton::clicked, this, [this] { layer_.store().addCalibration(comparisonLayer()); });
    layout->addWidget(save, 0, Qt::AlignLeft);
    refresh();
}

laser::Layer PowerBlock::comparisonLayer() const
{
    // This is a copy of the layer; only its raster may be swapped below.
    laser::Layer layer = layer_.layer();
    // The plan itself, not its copy placed at the work zero: both hold the same previews.
    if (const auto& plan = layer_.store().plan()) {
        // The preview is looked up by the layer's id; without a plan or a matching entry, the
        // layer's own raster is compared.
        const auto preview = plan->reliefPreviews.find(layer.id);
        if (preview != plan->reliefPreviews.end())
            layer.raster = preview->second;
    }
    return layer;
}

QString PowerBlock::recommendationText(const laser::Calibration& test)
{
    // Passes are written as a whole number, while power and feed go through the shared decimal
    // formatter.
    return DisplayNumber::decimal(test.power) + QStringLiteral("% PWM · ") + DisplayNumber::decimal(test.feed)
        + QStringLiteral(" мм/мин · ") + QString::number(test.passes) + QStringLiteral(" прох.");
}

void PowerBlock::refresh()
{
    const laser::Layer layer = comparisonLayer();
    std::optional<double> darkness;
    // Tonal load is asked for only for raster operations, so vector layers hide that line.
    if (layer.operation.isRaster())
        darkness = laser::Advisor::darkness(layer);
    if (darkness)
        darkness_->setText(QStringLiteral("Тональная нагрузка ") + DisplayNumber::percent(*darkness));
    darkness_->setVisible(darkness.has_value());

    recommendation_ = laser::Advisor::recommend(layer_.store().project(), layer);
    // With no match, the hint shows and the result line and apply button hide; with a match, the
    // reverse holds.
    missing_->setVisible(!recommendation_);
    if (recommendation_)
        recommended_->setText(recommendationText(*recommendation_));
    recommended_->setVisible(recommendation_.has_value());
    apply_->setVisible(recommendation_.has_value());
}

void PowerBlock::apply()
{
    // Does nothing when the last refresh found no calibration.
    if (recommendation_)
        layer_.store().applyRecommendation(layer_.id(), *recommendation_);
}

} // namespace kestrune
