/*
 * A modal sheet that composes lettering, either as a new design with a preset, frame, ornament and
 * an optional product mark, or as an edit of one layer's lettering with only the text, font and
 * two switches. Controls write into draft_, and refresh() shows draft_ in the controls with their
 * signals blocked, so showing never writes back. Lettering edits tell thumbnailTask_, which calls
 * startThumbnail; work_ renders the text outlines away from the main thread and applies the result
 * while it still matches. Saving composes layers from draft_ and hands them to a SaveAction, which
 * the store constructors bind to adding a design or replacing the edited layer's lettering.
 */
#include "KestruneLaser/Sheets/EngravingSheet.hpp"

#include "KestruneLaser/Sheets/InstalledFonts.hpp"
#include "KestruneLaser/Store/ErrorMessage.hpp"
#include "KestruneLaser/Store/StudioStore.hpp"
#include "KestruneLaser/Toolkit/ContourPreview.hpp"
#include "KestruneLaser/Toolkit/PanelLayout.hpp"
#include "KestruneLaser/Toolkit/PopUpPicker.hpp"
#include "KestruneLaser/Toolkit/TextField.hpp"
#include "KestruneLaser/Toolkit/Theme.hpp"

#include "LaserCore/Artwork/Artwork.hpp"
#include "LaserCore/Base/LaserError.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace kestrune {

namespace {

// points
constexpr int columnsSpacing = 16;
// The form column has a fixed width; the preview box beside it has a fixed size.
constexpr int formWidth = 340;
constexpr int formSpacing = 10;
constexpr int previewSpacing = 6;
constexpr int bodyHeight = 116;
constexpr int thumbnailWidth = 255;
constexpr int thumbnailHeight = 195;
// Grey level passed to Theme::grey for the thumbnail box's background.
constexpr double thumbnailBackground = 0.96; // sRGB grey level
constexpr int thumbnailCornerRadius = 6;

// First entry of both shape pickers; its data is -1, which shapeOf reads back as no shape.
const QString noShape = QStringLiteral("Без добавления");

// Uses the view's explicit length, so views without a terminating zero convert correctly.
QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// The editor's text with its paragraph separators as line feeds; unlike toPlainText() this keeps
// non-breaking spaces, which lettering sets as they are.
std::string editorText(const QPlainTextEdit* editor)
{
    // The raw text separates blocks with QChar::ParagraphSeparator; two lines "a" and "b" come out
    // as "a\nb".
    QString raw = editor->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw.toStdString();
}

QLabel* caption(const QString& title, QWidget* parent)
{
    auto* label = new QLabel(title, parent);
    label->setFont(Theme::font(Theme::TextRole::caption));
    return label;
}

// A titled pop-up picker: the title on the left, the pop-up filling the rest of the row.
QComboBox* picker(const QString& title, const QString& objectName, QWidget* parent, QVBoxLayout* into)
{
    auto* row = new QWidget(parent);
    // The row is named after its picker, so "preset" gives "presetRow".
    row->setObjectName(objectName + QStringLiteral("Row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title, row);
    // Every picker's title shares this object name, which is how alignPickerTitles finds them.
    label->setObjectName(QStringLiteral("pickerTitle"));
    auto* box = new PopUpPicker(row);
    box->setObjectName(objectName);
    box->setAccessibleName(title);
    // The buddy lets the title's mnemonic move focus to the pop-up.
    label->setBuddy(box);
    layout->addWidget(label);
    // Stretch factor 1 gives the pop-up all width the title leaves.
    layout->addWidget(box, 1);
    into->addWidget(row);
    return box;
}

// One width for the titles of the form's pickers, so their pop-ups line up.
void alignPickerTitles(QWidget* form)
{
    // The search runs over all descendants of the form, so every picker's title in the form is
    // found.
    const QList<QLabel*> titles = form->findChildren<QLabel*>(QStringLiteral("pickerTitle"));
    int width = 0;
    // The widest title wins: titles of 80 and 120 wide both get a minimum of 120.
    for (const QLabel* title : titles)
        width = std::max(width, title->sizeHint().width());
    for (QLabel* title : titles)
        title->setMinimumWidth(width);
}

QLineEdit* textField(const QString& title, const QString& objectName, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    boundToProjectText(field);
    // The title serves as placeholder and accessible name; the field has no separate label.
    field->setPlaceholderText(title);
    field->setAccessibleName(title);
    field->setClearButtonEnabled(false);
    return field;
}

// The combo entry whose data is `value`, or -1.
int indexOf(const QComboBox* box, const QVariant& value)
{
    // Entries are matched by their data; -1 makes setCurrentIndex show no selection.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i) == value)
            return i;
    return -1;
}

QVariant shapeData(const std::optional<laser::DesignShape>& shape)
{
    // No shape maps to -1, the noShape entry's data; a shape maps to its enum value as an int.
    return shape ? QVariant(static_cast<int>(laser::DesignShape::Value(*shape))) : QVariant(-1);
}

std::optional<laser::DesignShape> shapeOf(const QVariant& data)
{
    const int value = data.toInt();
    // -1 and any value outside allCases give no shape, so the noShape entry reads back as none.
    if (value < 0 || value >= static_cast<int>(laser::DesignShape::allCases.size()))
        return std::nullopt;
    return laser::DesignShape::allCases[static_cast<std::size_t>(value)];
}

} // namespace

// Editing is decided by whether an existing lettering was passed in. The draft starts from that
// lettering or from the preset's, and frame and ornament always come from the preset. The
// thumbnail task is given the draft's lettering as its key and startThumbnail as the way to render
// it. build() must come before refresh(), which writes into the controls.
EngravingSheet::EngravingSheet(EngravingPreset preset, std::optional<laser::Lettering> existing, SaveAction save,
    QWidget* parent)
    : Sheet(Theme::Metrics::sheetPadding, Theme::Metrics::sheetSpacing, parent), save_(std::move(save)),
      editing_(existing.has_value()),
      thumbnailTask_([this] { return draft_.lettering; },
          [this](const laser::Lettering& lettering, std::stop_token stop) { startThumbnail(lettering, stop); })
{
    draft_.preset = preset;
    draft_.lettering = existing.value_or(preset.lettering());
    draft_.frame = preset.frame();
    draft_.ornament = preset.ornament();
    // The font list is read once per sheet and is not updated while it is open.
    installedFonts_ = InstalledFonts::postScriptNames();
    build();
    refresh();
}

// A new design starts from the inscription preset.
EngravingSheet::EngravingSheet(StudioStore& store, QWidget* parent)
    : EngravingSheet(store, EngravingPreset::inscription, parent)
{
}

EngravingSheet::EngravingSheet(StudioStore& store, EngravingPreset preset, QWidget* parent)
    : EngravingSheet(
          preset, std::nullopt, [&store](std::vector<laser::Layer> layers) { store.addDesign(std::move(layers)); },
          parent)
{
}

EngravingSheet::EngravingSheet(StudioStore& store, const laser::Layer& editing, QWidget* parent)
    : EngravingSheet(EngravingPreset::inscription,
          editing.lettering.value_or(EngravingPreset(EngravingPreset::inscription).lettering()),
          [&store, id = editing.id](std::vector<laser::Layer> layers) {
              // Only the first composed layer replaces the edited layer's lettering, matched by
              // its id; an empty result saves nothing.
              if (!layers.empty())
                  store.editLettering(layers.front(), id);
          },
          parent)
{
}

EngravingSheet::~EngravingSheet()
{
    // Renders running now end at their next stop test; the work waits for them and drops their results.
    thumbnailTask_.stop();
}

std::vector<std::string> EngravingSheet::extraFonts(const std::vector<std::string>& installed,
    const std::string& current)
{
    // Fonts in the featured list are left out here because refreshFonts lists them separately
    // above the separator.
    const auto isFeatured = [](const std::string& name) {
        return std::find(featured.begin(), featured.end(), name) != featured.end();
    };
    std::vector<std::string> fonts;
    for (const std::string& name : installed)
        if (!isFeatured(name) && !name.starts_with('.'))
            fonts.push_back(name);
    // The current font gets an entry when it is neither featured nor installed, so refreshFonts
    // can always select it: installed {A, .B} with current C gives {A, C}.
    if (!isFeatured(current) && std::find(fonts.begin(), fonts.end(), current) == fonts.end())
        fonts.push_back(current);
    return fonts;
}

void EngravingSheet::build()
{
    setObjectName(QStringLiteral("EngravingSheet"));
    // Window-modal: it blocks only the window it belongs to.
    setWindowModality(Qt::WindowModal);
    const QString title = editing_ ? QStringLiteral("Изменить надпись") : QStringLiteral("Надписи и маркировка");
    setWindowTitle(title);

    QVBoxLayout* sheet = content();

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    heading->setFont(Theme::boldFont(Theme::TextRole::title3));
    sheet->addWidget(heading);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(columnsSpacing);
    // Form and preview sit side by side, both aligned to the top.
    columns->addWidget(buildForm(), 0, Qt::AlignTop);
    columns->addWidget(buildPreview(), 0, Qt::AlignTop);
    sheet->addLayout(columns);

    errorLine_ = new QLabel(this);
    errorLine_->setObjectName(QStringLiteral("error"));
    errorLine_->setTextFormat(Qt::PlainText);
    errorLine_->setWordWrap(true);
    errorLine_->setFont(Theme::font(Theme::TextRole::caption));
    Theme::setForeground(errorLine_, Theme::red());
    // Hidden until a save is refused.
    errorLine_->hide();
    sheet->addWidget(errorLine_);

    QHBoxLayout* buttons = buttonRow();
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Only the save button is the default, so Enter saves rather than cancels.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* save = new QPushButton(editing_ ? QStringLiteral("Сохранить надпись") : QStringLiteral("Добавить в проект"), this);
    save->setObjectName(QStringLiteral("save"));
    save->setDefault(true);
    // insert() closes the sheet only when saving succeeds.
    connect(save, &QPushButton::clicked, this, &EngravingSheet::insert);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(save);
}

QWidget* EngravingSheet::buildForm()
{
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("form"));
    form->setFixedWidth(formWidth);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(formSpacing);

    // Preset, frame, ornament and mark controls exist only for a new design.
    if (!editing_) {
        presetPicker_ = picker(QStringLiteral("Заготовка"), QStringLiteral("preset"), form, layout);
        for (EngravingPreset preset : EngravingPreset::allCases)
            presetPicker_->addItem(text(preset.rawValue()), static_cast<int>(EngravingPreset::Value(preset)));
        connect(presetPicker_, &QComboBox::activated, this, [this](int index) {
            // The data indexes allCases directly, which relies on allCases[i] having Value i.
            pickPreset(EngravingPreset::allCases[static_cast<std::size_t>(presetPicker_->itemData(index).toInt())]);
        });
    }

    layout->addWidget(caption(QStringLiteral("Текст надписи"), form));
    body_ = new QPlainTextEdit(form);
    body_->setObjectName(QStringLiteral("body"));
    body_->setAccessibleName(QStringLiteral("Текст надписи"));
    body_->setFont(Theme::font(Theme::TextRole::body));
    body_->setFixedHeight(bodyHeight);
    // Tab moves focus instead of typing a tab into the text.
    body_->setTabChangesFocus(true);
    body_->setFrameShape(QFrame::NoFrame);
    const QColor border = Theme::quaternaryText();
    // The border takes the theme colour with its alpha as an rgba() style sheet value.
    body_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(%1, %2, %3, %4); }")
            .arg(border.red())
            .arg(border.green())
            .arg(border.blue())
            .arg(border.alpha()));
    // Each change of the text updates the draft and asks for a new thumbnail.
    connect(body_, &QPlainTextEdit::textChanged, this, [this] {
        draft_.lettering.body = editorText(body_);
        letteringEdited();
    });
    layout->addWidget(body_);

    fontPicker_ = picker(QStringLiteral("Шрифт"), QStringLiteral("font"), form, layout);
    connect(fontPicker_, &QComboBox::activated, this, [this](int index) {
        // Entry data holds the PostScript name, which is what the lettering stores.
        draft_.lettering.font = fontPicker_->itemData(index).toString().toStdString();
        // The list is rebuilt because a font that was only kept as the current one leaves the
        // extra list once another is picked.
        refreshFonts();
        letteringEdited();
    });

    dropCap_ = new QCheckBox(QStringLiteral("Буквица"), form);
    dropCap_->setObjectName(QStringLiteral("dropCap"));
    connect(dropCap_, &QCheckBox::toggled, this, [this](bool on) {
        draft_.lettering.dropCap = on;
        letteringEdited();
    });
    layout->addWidget(dropCap_);

    centered_ = new QCheckBox(QStringLiteral("Выравнивание по центру"), form);
    centered_->setObjectName(QStringLiteral("centered"));
    connect(centered_, &QCheckBox::toggled, this, [this](bool on) {
        draft_.lettering.centered = on;
        letteringEdited();
    });
    layout->addWidget(centered_);

    // Editing ends the form here; refresh() returns before it reaches the controls that are not
    // built.
    if (editing_) {
        layout->addStretch(1);
        alignPickerTitles(form);
        return form;
    }

    framePicker_ = picker(QStringLiteral("Фигурная рамка"), QStringLiteral("frame"), form, layout);
    ornamentPicker_ = picker(QStringLiteral("Маленький рисунок"), QStringLiteral("ornament"), form, layout);
    // Frame shapes go to the frame picker, the rest to the ornament picker, each after the noShape
    // entry.
    for (auto [box, isFrame] : {std::pair{framePicker_, true}, std::pair{ornamentPicker_, false}}) {
        box->addItem(noShape, -1);
        for (laser::DesignShape shape : laser::DesignShape::allCases)
            if (shape.isFrame() == isFrame)
                box->addItem(text(shape.rawValue()), shapeData(shape));
    }
    // Frame and ornament picks change only the draft; the thumbnail renders lettering alone, so
    // they do not restart it.
    connect(framePicker_, &QComboBox::activated, this,
        [this](int index) { draft_.frame = shapeOf(framePicker_->itemData(index)); });
    connect(ornamentPicker_, &QComboBox::activated, this,
        [this](int index) { draft_.ornament = shapeOf(ornamentPicker_->itemData(index)); });

    includeMark_ = new QCheckBox(QStringLiteral("Добавить маркировку изделия"), form);
    includeMark_->setObjectName(QStringLiteral("includeMark"));
    // Refreshing shows or hides the mark fields to match the switch.
    connect(includeMark_, &QCheckBox::toggled, this, [this](bool on) {
        draft_.includeMark = on;
        refresh();
    });
    layout->addWidget(includeMark_);

    markFields_ = new QWidget(form);
    markFields_->setObjectName(QStringLiteral("mark"));
    auto* mark = new QVBoxLayout(markFields_);
    mark->setContentsMargins(0, 0, 0, 0);
    mark->setSpacing(formSpacing);
    mark->addWidget(PanelLayout::divider(markFields_));
    code_ = textField(QStringLiteral("Код из карточки изделия"), QStringLiteral("code"), markFields_);
    // The code and link are kept as UTF-8 in the draft on every keystroke.
    connect(code_, &QLineEdit::textChanged, this, [this](const QString& value) { draft_.code = value.toStdString(); });
    mark->addWidget(code_);
    productURL_ = textField(
        QStringLiteral("Ссылка на карточку для QR (необязательно)"), QStringLiteral("productURL"), markFields_);
    connect(productURL_, &QLineEdit::textChanged, this,
        [this](const QString& value) { draft_.productURL = value.toStdString(); });
    mark->addWidget(productURL_);
    auto* hint = new QLabel(
        QStringLiteral("Код берётся из каталога. QR открывает карточку, где код можно проверить."), markFields_);
    hint->setWordWrap(true);
    Theme::setSecondary(hint, Theme::TextRole::caption);
    mark->addWidget(hint);
    layout->addWidget(markFields_);
    layout->addStretch(1);
    alignPickerTitles(form);
    return form;
}

QWidget* EngravingSheet::buildPreview()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(previewSpacing);
    auto* heading = new QLabel(QStringLiteral("Контуры текста"), column);
    heading->setFont(Theme::boldFont(Theme::TextRole::caption));
    layout->addWidget(heading);

    auto* box = new QFrame(column);
    box->setObjectName(QStringLiteral("thumbnailBox"));
    // Fixed size with a grey, rounded background from the style sheet; the preview fills it.
    box->setFixedSize(thumbnailWidth, thumbnailHeight);
    const QColor background = Theme::grey(thumbnailBackground);
    box->setStyleSheet(QStringLiteral("QFrame#thumbnailBox { background: %1; border-radius: %2px; }")
            .arg(background.name())
            .arg(thumbnailCornerRadius));
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(0, 0, 0, 0);
    thumbnail_ = new ContourPreview(box);
    thumbnail_->setObjectName(QStringLiteral("preview"));
    // Glyphs are shown filled, not as outlines only.
    thumbnail_->setOutlineOnly(false);
    thumbnail_->setInk(Theme::black());
    inside->addWidget(thumbnail_);
    layout->addWidget(box);
    layout->addStretch(1);
    return column;
}

// Shows the sheet's values in its controls without writing anything back.
void EngravingSheet::refresh()
{
    const laser::Lettering& lettering = draft_.lettering;
    {
        const QSignalBlocker blocker(body_);
        // The editor is reset only when its text differs, since setPlainText moves the cursor and
        // clears the undo history.
        if (editorText(body_) != lettering.body)
            body_->setPlainText(QString::fromStdString(lettering.body));
    }
    refreshFonts();
    {
        const QSignalBlocker dropCapBlocker(dropCap_);
        const QSignalBlocker centeredBlocker(centered_);
        dropCap_->setChecked(lettering.dropCap);
        centered_->setChecked(lettering.centered);
    }
    if (editing_)
        return;

    // The reverse preset hides the mark switch and always shows the mark fields.
    const bool reverse = draft_.preset == EngravingPreset::reverse;
    const QSignalBlocker presetBlocker(presetPicker_);
    const QSignalBlocker frameBlocker(framePicker_);
    const QSignalBlocker ornamentBlocker(ornamentPicker_);
    const QSignalBlocker markBlocker(includeMark_);
    // Pickers are selected by entry data, not by position.
    presetPicker_->setCurrentIndex(indexOf(presetPicker_, static_cast<int>(EngravingPreset::Value(draft_.preset))));
    framePicker_->setCurrentIndex(indexOf(framePicker_, shapeData(draft_.frame)));
    ornamentPicker_->setCurrentIndex(indexOf(ornamentPicker_, shapeData(draft_.ornament)));
    includeMark_->setChecked(draft_.includeMark);
    includeMark_->setVisible(!reverse);
    // The mark fields show for the reverse preset or when the mark is included.
    markFields_->setVisible(reverse || draft_.includeMark);
    const QSignalBlocker codeBlocker(code_);
    const QSignalBlocker productURLBlocker(productURL_);
    // The fields are set only when they differ, which keeps the cursor of a field being typed in.
    if (code_->text().toStdString() != draft_.code)
        code_->setText(QString::fromStdString(draft_.code));
    if (productURL_->text().toStdString() != draft_.productURL)
        productURL_->setText(QString::fromStdString(draft_.productURL));
}

void EngravingSheet::refreshFonts()
{
    const QSignalBlocker blocker(fontPicker_);
    // The list is cleared and rebuilt on every call, with signals blocked while entries change.
    fontPicker_->clear();
    for (std::string_view name : featured) {
        const std::string postScriptName(name);
        // The readable name is shown when the PostScript name resolves to one; otherwise the
        // PostScript name itself is shown.
        const std::optional<std::string> display = InstalledFonts::displayName(postScriptName);
        fontPicker_->addItem(QString::fromStdString(display.value_or(postScriptName)), QString::fromStdString(postScriptName));
    }
    // The separator divides the featured fonts from the rest.
    fontPicker_->insertSeparator(fontPicker_->count());
    for (const std::string& name : extraFonts(installedFonts_, draft_.lettering.font))
        fontPicker_->addItem(QString::fromStdString(name), QString::fromStdString(name));
    // The current font always has an entry, either featured or added by extraFonts.
    fontPicker_->setCurrentIndex(indexOf(fontPicker_, QString::fromStdString(draft_.lettering.font)));
}

// The render restarts in the next turn of the event loop, once for a burst of edits; the outline
// shown stays meanwhile. A render landing before then is dropped, its text no longer the one typed.
void EngravingSheet::letteringEdited() { thumbnailTask_.keyMayHaveChanged(); }

void EngravingSheet::pickPreset(EngravingPreset preset)
{
    // Only another preset resets the frame and ornament the user may have chosen since.
    if (preset == draft_.preset)
        return;
    // The lettering changes only as letteringOnPick allows; the frame and ornament always take the
    // new preset's.
    draft_.preset = preset;
    draft_.lettering = preset.letteringOnPick(draft_.lettering);
    draft_.frame = preset.frame();
    draft_.ornament = preset.ornament();
    refresh();
    // The preset may have replaced the lettering, so a new thumbnail is requested.
    letteringEdited();
}

void EngravingSheet::insert()
{
    // Any exception from composing the layers or from the save action is caught and shown.
    try {
        save_(LetteringLayout::compose(draft_));
        accept();
        return;
    } catch (...) {
        // The message is kept in error_ and then shown on the error line.
        error_ = errorMessage(std::current_exception());
    }
    // The line keeps the last refusal until a later one replaces it or a save succeeds.
    errorLine_->setText(error_);
    errorLine_->show();
}

void EngravingSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Starts only when not already running, so showing the sheet again after it closes restarts
    // the render task.
    if (!thumbnailTask_.running())
        thumbnailTask_.start();
}

// Closing, however it happens, stops the background work; showing the sheet again restarts it.
void EngravingSheet::done(int result)
{
    // The task is stopped before the dialog finishes, so no render result lands on a closed sheet.
    thumbnailTask_.stop();
    QDialog::done(result);
}

// The render runs on the pool after the lettering has rested; its result is applied only while
// this activity has not been stopped and the lettering still equals the one rendered.
void EngravingSheet::startThumbnail(const laser::Lettering& lettering, std::stop_token stop)
{
    // Arguments, in order: the settle delay, the stop token, a shared const copy of the lettering
    // to render, a getter for the current lettering, the render itself, and the step that applies
    // the result. The render lambda captures nothing and reads only its copy, so it never touches
    // the sheet's state.
    work_.start(
        thumbnailSettleMilliseconds, std::move(stop), std::make_shared<const laser::Lettering>(lettering),
        [this]() -> const laser::Lettering& { return draft_.lettering; },
        [](const laser::Lettering& rendered, std::stop_token rendering) { return laser::Artwork::text(rendered, rendering); },
        [this](const laser::Lettering&, JobOutcome<laser::Layer> outcome) {
            // A refused text leaves the thumbnail blank.
            preview_ = std::move(outcome.value);
            // The thumbnail shows preview_, the last layer rendered.
            thumbnail_->setLayer(preview_);
            // Listeners learn that preview_ changed, including when a refused text left it blank.
            emit previewChanged();
        });
}

} // namespace kestrune
