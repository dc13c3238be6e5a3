/*
 * Gathers the studio's fixed colours, its fonts for each text role, and its palette helpers. A
 * font takes the application font's family and only sets a pixel size, plus boldness for headline.
 * palette writes the accent into base's highlight roles, and install applies that to the
 * application. setForeground sets the text roles of the active and inactive groups only, and
 * setSecondary combines it with a role font.
 */
#include "KestruneLaser/Toolkit/Theme.hpp"

#include <QFontDatabase>
#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace kestrune::Theme {

namespace {

QColor rgb(int red, int green, int blue) { return QColor(red, green, blue); }

// Pixel sizes of the text roles, the desktop's usual ladder around a 13-pixel body.
int pixelSize(TextRole role)
{
    // The return after the switch covers a value cast into the enum that names no role; such a
    // value gets the body size.
    switch (role) {
    case TextRole::caption2: return 10;
    case TextRole::caption: return 11;
    case TextRole::footnote: return 11;
    case TextRole::subheadline: return 12;
    case TextRole::callout: return 12;
    case TextRole::body: return 13;
    case TextRole::headline: return 13;
    case TextRole::title3: return 15;
    case TextRole::title2: return 17;
    case TextRole::title: return 22;
    }
    return 13;
}

} // namespace

QColor accent() { return QColor::fromRgbF(0.17f, 0.68f, 0.64f, 1.0f); }
QColor mutedAccent()
{
    // Example for red: 0.3 × 0.17 + 0.7 × 236/255 ≈ 0.051 + 0.648 ≈ 0.699, and green and blue are
    // mixed the same way.
    constexpr float share = 0.3f; // of the accent over the window background
    const QColor over = accent();
    const QColor under = windowBackground();
    return QColor::fromRgbF(share * over.redF() + (1 - share) * under.redF(),
        share * over.greenF() + (1 - share) * under.greenF(), share * over.blueF() + (1 - share) * under.blueF());
}

QColor gray() { return rgb(142, 142, 147); }
QColor black() { return rgb(0, 0, 0); }
QColor white() { return rgb(255, 255, 255); }
QColor orange() { return rgb(255, 149, 0); }
QColor blue() { return rgb(0, 122, 255); }
QColor green() { return rgb(40, 205, 65); }
QColor teal() { return rgb(48, 176, 199); }
QColor red() { return rgb(255, 59, 48); }
QColor windowBackground() { return rgb(236, 236, 236); }

QColor grey(double level, double opacity)
{
    // One level goes to all three channels, so the result is always a neutral grey.
    const auto value = static_cast<float>(level);
    return QColor::fromRgbF(value, value, value, static_cast<float>(opacity));
}

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

// The alphas are out of 255: 217 ≈ 85%, 128 ≈ 50%, 66 ≈ 26% and 26 ≈ 10% black.
QColor primaryText() { return QColor(0, 0, 0, 217); }
QColor secondaryText() { return QColor(0, 0, 0, 128); }
QColor tertiaryText() { return QColor(0, 0, 0, 66); }
QColor quaternaryText() { return QColor(0, 0, 0, 26); }

QFont font(TextRole role)
{
    QFont result = QGuiApplication::font();
    result.setPixelSize(pixelSize(role));
    // Every role other than headline is set explicitly not bold, even if the application font is
    // bold.
    result.setBold(role == TextRole::headline);
    return result;
}

QFont boldFont(TextRole role)
{
    QFont result = font(role);
    result.setBold(true);
    return result;
}

QFont monospacedFont(TextRole role)
{
    // The system's fixed-pitch font gives the family; like font(), only the pixel size is set,
    // with no bold for headline.
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    result.setPixelSize(pixelSize(role));
    return result;
}

QFont monospacedDigitsFont(TextRole role) { return font(role); }

QPalette palette(QPalette base)
{
    // The active and inactive groups get the full accent. The disabled group gets the muted
    // accent, and its highlighted text uses the disabled text colour.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        base.setColor(group, QPalette::Highlight, accent());
        base.setColor(group, QPalette::HighlightedText, white());
    }
    base.setColor(QPalette::Disabled, QPalette::Highlight, mutedAccent());
    base.setColor(QPalette::Disabled, QPalette::HighlightedText, base.color(QPalette::Disabled, QPalette::Text));
    return base;
}

// Starting from the current application palette keeps every desktop colour except the highlight
// roles.
void install() { QApplication::setPalette(palette(QApplication::palette())); }

void setSecondary(QWidget* widget, TextRole role)
{
    widget->setFont(font(role));
    setForeground(widget, secondaryText());
}

void setForeground(QWidget* widget, QColor colour)
{
    // Active and inactive only: a disabled widget keeps the style's dimmed text, so a caption or
    // button disabled while the machine is busy still looks disabled.
    QPalette palette = widget->palette();
    // WindowText, Text and ButtonText together cover labels, editors and buttons.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, colour);
        palette.setColor(group, QPalette::Text, colour);
        palette.setColor(group, QPalette::ButtonText, colour);
    }
    widget->setPalette(palette);
}

} // namespace kestrune::Theme
