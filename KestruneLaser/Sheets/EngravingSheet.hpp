#pragma once

#include "KestruneLaser/Sheets/EngravingPreset.hpp"
#include "KestruneLaser/Sheets/LetteringLayout.hpp"
#include "KestruneLaser/Store/BackgroundWork.hpp"
#include "KestruneLaser/Store/KeyedTask.hpp"
#include "KestruneLaser/Toolkit/Sheet.hpp"

#include "LaserCore/Artwork/DesignShape.hpp"
#include "LaserCore/Model/Layer.hpp"
#include "LaserCore/Model/Lettering.hpp"

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace kestrune {

class ContourPreview;
class StudioStore;

// The window-modal sheet in which the user composes lettering with its font, drop cap and
// centring, a frame, a small ornament and a product mark, and hands the laid-out layers to a
// save action; or, in editing mode, changes the text and font of one lettering layer.
//
// While the user types, a thumbnail of the lettering alone is rendered on a worker thread after
// the text has rested for 0.16 s; a render for a text that has changed since is never shown.
// Everything else runs on the main thread. The sheet does not delete itself when it closes:
// whoever opens it with open() sets Qt::WA_DeleteOnClose or owns it.
class EngravingSheet : public Sheet {
    Q_OBJECT

public:
    // Receives the composed layers in their final order and positions; reports a refusal by
    // throwing (laser::LaserError, whose message the sheet shows in red while it stays open).
    using SaveAction = std::function<void(std::vector<laser::Layer>)>;

    // PostScript names offered first in the font picker.
    static constexpr std::array<std::string_view, 10> featured{"Georgia", "Georgia-Italic", "TimesNewRomanPSMT",
        "Didot", "Palatino-Roman", "Baskerville", "Copperplate", "SnellRoundhand", "Menlo", "Helvetica"};
    static constexpr int thumbnailSettleMilliseconds = 160;

    // A new design with the preset's defaults, or with `existing` the editing of that lettering.
    EngravingSheet(EngravingPreset preset, std::optional<laser::Lettering> existing, SaveAction save,
        QWidget* parent = nullptr);
    // New design layers added to the store's project (StudioStore::addDesign).
    explicit EngravingSheet(StudioStore& store, QWidget* parent = nullptr);
    EngravingSheet(StudioStore& store, EngravingPreset preset, QWidget* parent = nullptr);
    // The lettering of `editing` changed in place (StudioStore::editLettering with its id).
    EngravingSheet(StudioStore& store, const laser::Layer& editing, QWidget* parent = nullptr);
    ~EngravingSheet() override;

    // The installed fonts offered after the featured ones: those not featured and not hidden
    // (a leading "."), in the given order, then `current` when it is neither featured nor
    // installed, so a lettering in a missing font still shows its font.
    static std::vector<std::string> extraFonts(const std::vector<std::string>& installed, const std::string& current);

    EngravingPreset preset() const { return draft_.preset; }
    const LetteringLayout::Draft& draft() const { return draft_; }
    const std::optional<laser::Layer>& preview() const { return preview_; }
    const QString& error() const { return error_; }
    bool editing() const { return editing_; }

signals:
    // The thumbnail took a new render's result (a layer, or none when the generator refused).
    void previewChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void build();
    QWidget* buildForm();
    QWidget* buildPreview();
    void refresh();
    void refreshFonts();
    void letteringEdited();
    void pickPreset(EngravingPreset preset);
    void insert();
    void startThumbnail(const laser::Lettering& lettering, std::stop_token stop);

    SaveAction save_;
    const bool editing_;
    LetteringLayout::Draft draft_;
    std::optional<laser::Layer> preview_;
    QString error_;
    std::vector<std::string> installedFonts_;

    QComboBox* presetPicker_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QComboBox* fontPicker_ = nullptr;
    QCheckBox* dropCap_ = nullptr;
    QCheckBox* centered_ = nullptr;
    QComboBox* framePicker_ = nullptr;
    QComboBox* ornamentPicker_ = nullptr;
    QCheckBox* includeMark_ = nullptr;
    QWidget* markFields_ = nullptr;
    QLineEdit* code_ = nullptr;
    QLineEdit* productURL_ = nullptr;
    ContourPreview* thumbnail_ = nullptr;
    QLabel* errorLine_ = nullptr;

    // Renders are short; two at once keep fast typing from queueing behind a slow font.
    BackgroundWork work_{this, 2};
    KeyedTask<laser::Lettering> thumbnailTask_;
};

} // namespace kestrune
