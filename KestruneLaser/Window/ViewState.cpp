/*
 * Provides the side tabs' titles and ViewState's setters. Every setter goes through one helper
 * that writes the field and emits its signal only when the new value differs.
 */
#include "KestruneLaser/Window/ViewState.hpp"

namespace kestrune {

QString sideTabText(SideTab tab)
{
    switch (tab) {
    case SideTab::layer: return QStringLiteral("Слой");
    case SideTab::machine: return QStringLiteral("Станок");
    case SideTab::motion: return QStringLiteral("Движение");
    }
    // Reached only for a value outside the enum's cases, which gets an empty title.
    return {};
}

namespace {

// The signal is passed as a pointer to member. Comparison is plain ==, so for doubles only an
// exactly equal value is skipped: setFraction(1) when already at 1 emits nothing.
template <typename T, typename Signal>
void assign(ViewState& state, T& field, T value, Signal changed)
{
    if (field == value)
        return;
    field = value;
    emit(state.*changed)();
}

} // namespace

void ViewState::setMode(PreviewMode mode) { assign(*this, mode_, mode, &ViewState::modeChanged); }
void ViewState::setFraction(double fraction) { assign(*this, fraction_, fraction, &ViewState::fractionChanged); }
void ViewState::setPlaying(bool playing) { assign(*this, playing_, playing, &ViewState::playingChanged); }
void ViewState::setShowOriginal(bool showOriginal)
{
    assign(*this, showOriginal_, showOriginal, &ViewState::showOriginalChanged);
}
void ViewState::setTab(SideTab tab) { assign(*this, tab_, tab, &ViewState::tabChanged); }

} // namespace kestrune
