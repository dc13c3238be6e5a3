/*
 * Edits a raster layer's tone, relief, depth map and mask through a LayerBinding, and shows an
 * engraving preview when the store has one made for exactly this layer and machine. Each control
 * writes through layer_.update or a store call. refresh reads the layer back into every control,
 * with the toggles' signals blocked, so redrawing never writes. refresh also creates and destroys
 * the relief form as the layer gains or loses relief options. Two flows wait on the store: image
 * replacement, guarded by a QPointer, and background removal, which keeps segmenting_ set until
 * its callback returns.
 */
#include "KestruneLaser/Panels/RasterSection.hpp"

#include "KestruneLaser/Panels/EngravingThumbnail.hpp"
#include "KestruneLaser/Toolkit/PanelLayout.hpp"
#include "KestruneLaser/Panels/ReliefForm.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/GreyImage.hpp"
#include "KestruneLaser/Toolkit/NumberField.hpp"
#include "KestruneLaser/Toolkit/PreviewDuration.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"


#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>


namespace kestrune {

namespace {

using laser::Layer;
using laser::Operation;

// Turns an operation's title, given as bytes with a size and read as UTF-8, into a QString for the
// preview caption.
QString operationTitle(Operation operation)
{
    const auto title = operation.title();
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

} // namespace

// The three number fields are bound straight to layer members and redraw themselves when refresh
// calls their refresh.
RasterSection::RasterSection(LayerBinding layer, QWidget* parent)
    : QWidget(parent), layer_(std::move(layer)),
      brightness_(new NumberField(QStringLiteral("Яркость"), layer_.field(&Layer::brightness), this)),
      contrast_(new NumberField(QStringLiteral("Контраст"), layer_.field(&Layer::contrast), this)),
      threshold_(new NumberField(QStringLiteral("Порог (0–255)"), layer_.field(&Layer::threshold), this)),
      invert_(new QCheckBox(QStringLiteral("Инвертировать тон"), this)),
      relief_(new QCheckBox(QStringLiteral("Светотеневой рельеф"), this)), reliefPart_(new QWidget(this)),
      reliefLayout_(PanelLayout::stack(reliefPart_, Theme::Metrics::sectionSpacing)),
      depth_(new QPushButton(reliefPart_)),
      removeDepth_(new QPushButton(QStringLiteral("Удалить карту глубины"), reliefPart_)),
      removeBackground_(new QPushButton(this)), resetMask_(new QPushButton(QStringLiteral("Сбросить маску"), this)),
      thumbnail_(new EngravingThumbnail(this)), thumbnailCaption_(PanelLayout::caption(QString(), this))
{
    auto* layout = PanelLayout::stack(this, Theme::Metrics::sectionSpacing);
    layout->addWidget(PanelLayout::divider(this));
    layout->addWidget(PanelLayout::headline(QStringLiteral("Растр и рельеф"), this));

    auto* trace = new QPushButton(QStringLiteral("Векторизовать изображение…"), this);
    trace->setObjectName(QStringLiteral("trace"));
    // Tracing is only announced through the traceRequested signal; this section does no tracing
    // itself.
    connect(trace, &QPushButton::clicked, this, &RasterSection::traceRequested);
    layout->addWidget(trace, 0, Qt::AlignLeft);

    brightness_->setObjectName(QStringLiteral("brightness"));
    contrast_->setObjectName(QStringLiteral("contrast"));
    threshold_->setObjectName(QStringLiteral("threshold"));
    layout->addWidget(brightness_);
    layout->addWidget(contrast_);
    layout->addWidget(threshold_);

    invert_->setObjectName(QStringLiteral("invert"));
    connect(invert_, &QCheckBox::toggled, this,
        [this](bool on) { layer_.update([&](Layer& edited) { edited.invert = on; }); });
    layout->addWidget(invert_);

    // On stores fresh defaults, off drops the settings; the depth map and the mask stay either way.
    relief_->setObjectName(QStringLiteral("relief"));
    connect(relief_, &QCheckBox::toggled, this, [this](bool on) {
        layer_.update([&](Layer& edited) {
            edited.relief = on ? std::optional<laser::ReliefOptions>(laser::ReliefOptions()) : std::nullopt;
        });
    });
    layout->addWidget(relief_);

    reliefPart_->setObjectName(QStringLiteral("reliefPart"));
    depth_->setObjectName(QStringLiteral("depth"));
    // Depth import and mask import share replaceImage and differ only in which image kind the
    // store replaces.
    connect(depth_, &QPushButton::clicked, this, [this] { replaceImage(StudioStore::LayerImage::depth); });
    reliefLayout_->addWidget(depth_, 0, Qt::AlignLeft);
    removeDepth_->setObjectName(QStringLiteral("removeDepth"));
    connect(removeDepth_, &QPushButton::clicked, this,
        [this] { layer_.update([](Layer& edited) { edited.depth = std::nullopt; }); });
    reliefLayout_->addWidget(removeDepth_, 0, Qt::AlignLeft);
    layout->addWidget(reliefPart_);

    auto* maskRow = new QWidget(this);
    auto* maskButtons = new QHBoxLayout(maskRow);
    maskButtons->setContentsMargins(0, 0, 0, 0);
    auto* maskFromFile = new QPushButton(QStringLiteral("Маска из файла…"), maskRow);
    maskFromFile->setObjectName(QStringLiteral("maskFromFile"));
    connect(maskFromFile, &QPushButton::clicked, this, [this] { replaceImage(StudioStore::LayerImage::mask); });
    maskButtons->addWidget(maskFromFile);
    removeBackground_->setObjectName(QStringLiteral("removeBackground"));
    // This button was built with the section as parent in the initialiser list, then is moved into
    // the mask row before being laid out.
    removeBackground_->setParent(maskRow);
    connect(removeBackground_, &QPushButton::clicked, this, &RasterSection::autoMask);
    maskButtons->addWidget(removeBackground_);
    maskButtons->addStretch(1);
    layout->addWidget(maskRow);

    resetMask_->setObjectName(QStringLiteral("resetMask"));
    connect(resetMask_, &QPushButton::clicked, this,
        [this] { layer_.update([](Layer& edited) { edited.mask = std::nullopt; }); });
    layout->addWidget(resetMask_, 0, Qt::AlignLeft);

    thumbnail_->setObjectName(QStringLiteral("thumbnail"));
    layout->addWidget(thumbnail_);
    thumbnailCaption_->setObjectName(QStringLiteral("thumbnailCaption"));
    thumbnailCaption_->setToolTip(PreviewDuration::exposure());
    layout->addWidget(thumbnailCaption_);
    refresh();
}

void RasterSection::replaceImage(StudioStore::LayerImage which)
{
    // A modal panel: the store keeps working underneath, and this section may be gone afterwards.
    const QPointer<RasterSection> alive(this);
    layer_.store().replaceImage(layer_.id(), which);
    if (alive)
        refresh();
}

void RasterSection::autoMask()
{
    // With no raster there is nothing to segment, and a run already in progress blocks a second
    // one.
    if (!layer_.layer().raster || segmenting_)
        return;
    segmenting_ = true;
    // Refreshing before the call shows the busy text and disables the button at once.
    refresh();
    // The callback holds a QPointer, so a section deleted before the store finishes is simply
    // skipped.
    layer_.store().removeBackground(layer_.id(), [section = QPointer<RasterSection>(this)] {
        if (section)
            section->finishSegmenting();
    });
}

void RasterSection::finishSegmenting()
{
    segmenting_ = false;
    refresh();
}

void RasterSection::refresh()
{
    const StudioStore& store = layer_.store();
    const Layer& layer = layer_.layer();
    brightness_->refresh();
    contrast_->refresh();
    threshold_->refresh();
    // The threshold field hides for grayscale and shows for every other operation.
    threshold_->setVisible(layer.operation != Operation::grayscale);
    {
        // The signal is blocked so that setting the box from the layer does not fire toggled and
        // write the same value back.
        const QSignalBlocker blocker(invert_);
        invert_->setChecked(layer.invert);
    }
    {
        // Without the blocker, relief turned on elsewhere would fire toggled here and overwrite
        // its options with fresh defaults.
        const QSignalBlocker blocker(relief_);
        relief_->setChecked(layer.relief.has_value());
    }

    // The relief form is built anew each time the relief is switched on, so it starts folded
    // with the fresh defaults.
    if (layer.relief && reliefForm_ == nullptr) {
        reliefForm_ = new ReliefForm(layer_, reliefPart_);
        reliefForm_->setObjectName(QStringLiteral("reliefForm"));
        reliefLayout_->insertWidget(0, reliefForm_);
    } else if (!layer.relief && reliefForm_ != nullptr) {
        // Deleting the form also removes it from reliefLayout_, and the null pointer lets the next
        // switch-on build it again.
        delete reliefForm_;
        reliefForm_ = nullptr;
    }
    if (reliefForm_ != nullptr)
        reliefForm_->refresh();
    reliefPart_->setVisible(layer.relief.has_value());
    // The button's text says import or replace, depending on whether a depth map exists.
    depth_->setText(layer.depth ? QStringLiteral("Заменить карту глубины…") : QStringLiteral("Импорт карты глубины…"));
    removeDepth_->setVisible(layer.depth.has_value());

    // While segmenting_ is set, the button shows the busy text and stays disabled until
    // finishSegmenting.
    removeBackground_->setText(segmenting_ ? QStringLiteral("Выделяю…") : QStringLiteral("Убрать фон"));
    removeBackground_->setEnabled(!segmenting_);
    resetMask_->setVisible(layer.mask.has_value());

    // The preview belongs to this layer only while it was computed for exactly these settings and
    // this machine profile.
    QImage image;
    const auto& preview = store.engravingPreview();
    // The layer and the machine are compared by value against the request that produced the
    // preview; a preview without a raster yields a null image.
    if (preview && preview->request.layer == layer && preview->request.machine == store.project().machine
        && preview->raster)
        image = GreyImage::image(*preview->raster);
    thumbnail_->setImage(image);
    // A null image hides both the thumbnail and its caption.
    thumbnail_->setVisible(!image.isNull());
    thumbnailCaption_->setText(QStringLiteral("Предпросмотр · ") + operationTitle(layer.operation));
    thumbnailCaption_->setVisible(!image.isNull());
}

} // namespace kestrune
