#pragma once

#include "KestruneLaser/Window/PreviewMode.hpp"

#include <QObject>
#include <QString>

#include <array>

namespace kestrune {

// The side panel's tabs, in the order of the tab picker's segments.
enum class SideTab { layer, machine, motion };

inline constexpr std::array<SideTab, 3> allSideTabs{SideTab::layer, SideTab::machine, SideTab::motion};

// The tab's title on its segment.
QString sideTabText(SideTab tab);

// What the window shows that is not the document's: the canvas mode, the toolpath simulation's
// position and whether it plays, the original-image switch and the side panel's tab. Held once,
// by the main window's content (Studio), which alone writes it and applies the reactions that
// follow a change; the canvas, the preview strip and the side panel read it. Each setter signals
// only a real change. Main thread only.
class ViewState : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    PreviewMode mode() const { return mode_; }
    double fraction() const { return fraction_; } // 0 to 1
    bool playing() const { return playing_; }
    bool showOriginal() const { return showOriginal_; }
    SideTab tab() const { return tab_; }

    void setMode(PreviewMode mode);
    void setFraction(double fraction);
    void setPlaying(bool playing);
    void setShowOriginal(bool showOriginal);
    void setTab(SideTab tab);

signals:
    void modeChanged();
    void fractionChanged();
    void playingChanged();
    void showOriginalChanged();
    void tabChanged();

private:
    PreviewMode mode_ = PreviewMode::artwork;
    double fraction_ = 1;
    bool playing_ = false;
    bool showOriginal_ = false;
    SideTab tab_ = SideTab::layer;
};

} // namespace kestrune
