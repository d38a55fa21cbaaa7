#pragma once
// The chrome of the client's frameless windows (the main window, the playback window and the
// e-map window): the logo strip and the title strip with the window buttons at its right edge
// (minimise, maximise and restore), the status bar's skin; in the page windows also the row of
// page buttons shown by the user's rights with the current one bold and checked, and full
// screen, where the top bar and the side area hide when the mouse leaves them and come back when
// it reaches the window's top edge or the side area's edge (the skin puts the side area left or
// right). Dragging the window by its title strip is the strip's own (CTopMoveWiget).
//
// Each window keeps its form (the skin's style sheets and the tests find the parts by name) and
// what is its own; it hands the frame the parts of the chrome. The frame watches the window for
// mouse moves, the title strip for resizes and, while in full screen, the top bar and the side
// area for the mouse leaving them. GUI thread only.
#include <QObject>
#include <QRect>

#include <functional>

class CPictureButton;
class QToolButton;
class QWidget;

class CPageFrame : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPageButtons = 6;

    struct Parts
    {
        QWidget *topBar = nullptr;     // the bar over the pages: title strip and page buttons
        QWidget *titleStrip = nullptr; // holds the window buttons at its right edge
        QWidget *windowButtons = nullptr;
        CPictureButton *minimise = nullptr;
        CPictureButton *maximise = nullptr;
        CPictureButton *close = nullptr; // skinned here; what closing means is the window's
        QWidget *logo = nullptr;         // the logo strip left of the title strip
        QWidget *statusBar = nullptr;    // skinned here
        // Page windows only (the calls about pages and full screen are theirs alone):
        QWidget *tabRow = nullptr; // the row of page buttons, skinned here
        QToolButton *fullScreen = nullptr;
        QToolButton *pages[kPageButtons] = {}; // in the order of MainPageButton
        QWidget *side = nullptr;               // the side area, hidden in full screen

        // The parts every window's form names alike: the bar, the title and logo strips, the
        // window buttons and the status bar.
        template <class Form> static Parts WindowFromForm(Form *ui)
        {
            Parts parts;
            parts.topBar = ui->topWiget;
            parts.titleStrip = ui->m_topWidget;
            parts.windowButtons = ui->sysButton;
            parts.minimise = ui->Minibtn;
            parts.maximise = ui->maxBtn;
            parts.close = ui->closeBtn;
            parts.logo = ui->TextLogoWidget;
            parts.statusBar = ui->statusBar;
            return parts;
        }
        // And the page buttons, named alike in the page windows' forms; the tab row, the
        // full-screen button and the side area stay the caller's to set.
        template <class Form> static Parts FromForm(Form *ui)
        {
            Parts parts = WindowFromForm(ui);
            QToolButton *pageButtons[kPageButtons] = {
                ui->tabpage_Monitor,   ui->tabpage_PlayBack,       ui->tabpage_PersonnelManage,
                ui->tabpage_DevManage, ui->tabpage_BusinessManage, ui->tabpage_SystemManage};
            for (int i = 0; i < kPageButtons; ++i)
                parts.pages[i] = pageButtons[i];
            return parts;
        }
    };

    // Connects the minimise and maximise buttons; the window's geometry before maximising is
    // its normal geometry until it is first maximised.
    CPageFrame(QWidget *window, const Parts &parts);

    // The window buttons' pictures and sizes, the title strip's background and the styles of
    // the top bar, the tab row and the status bar from the skin.
    void ApplySkin();
    // What the logo strip does when its picture cannot be read.
    enum class MissingLogo {
        KeepSize, // the form's sizes stay
        Collapse, // the logo strip and the title strip shrink to the missing picture's size
    };
    // The logo strip shows the picture once and not tiled: the strip is as large as the
    // picture and the title strip as high.
    void ApplyLogo(const QString &picture, MissingLogo missing);
    // Shows the page buttons of the pages the user may open.
    void ShowPageButtonsByRights();
    QToolButton *PageButton(int page) const;

    // The current page's button is bold and checked (when checkable); the previous one normal
    // and unchecked. Nothing for null.
    void SetCurrentPageButton(QToolButton *button);
    QToolButton *CurrentPageButton() const { return m_pCurrentPageButton; }
    // The bold font of the current button again (after the texts changed their fonts).
    void RefreshPageButtonFonts();

    // Maximised: the primary screen's available area; restored: the geometry before.
    void SetMaximised(bool on);
    // The maximise button's checked look without changing the geometry.
    void SetMaximiseChecked(bool checked);
    void SetNormalGeometry(const QRect &geometry) { m_normalGeometry = geometry; }

    // Where the window stands, so that another page window shown in its stead can stand there
    // too: its geometry, the geometry its restore button goes back to and whether it is
    // maximised. The user moves between the main window and the playback window as between
    // pages of one window, whose place they choose once.
    struct Place
    {
        QRect geometry;
        QRect normal;
        bool maximised = false;
    };
    Place CurrentPlace() const;
    // Takes the place: the geometry, the restore button's geometry and the maximise button's
    // state. Nothing in full screen, which is a place of its own.
    void TakePlace(const Place &place);

    // Full screen on or off: the button's state and text, the side area hidden on entry and
    // shown again on leaving when the window wants it, the top bar shown on leaving.
    void SetFullScreen(bool on);
    bool IsFullScreen() const { return m_bFullScreen; }
    // The full-screen button's text for the current state.
    QString FullScreenText() const;
    // Whether the side area belongs to what the window shows now (always when unset).
    void SetSideWanted(std::function<bool()> wanted) { m_sideWanted = std::move(wanted); }

protected:
    // The maximise button's tool tip for its state (maximise, or restore when checked).
    void RefreshMaximiseTip();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool SideWanted() const { return !m_sideWanted || m_sideWanted(); }

    QWidget *m_pWindow;
    Parts m_parts;
    QToolButton *m_pCurrentPageButton = nullptr;
    std::function<bool()> m_sideWanted;
    QRect m_normalGeometry;
    bool m_bFullScreen = false;
};
