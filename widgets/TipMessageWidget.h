#pragma once
// The corner notice: slides up at the bottom-right corner of the available desktop area over
// 2 seconds (steps of 100 ms), stays, and closes itself from 6 seconds on once the mouse is not
// over it; it deletes itself when it closes. The text is shown as a link; selecting in it
// opens the folder the client gave with SetOpenFolder (the folder of a file it wrote), never a
// path read from the text, and closes the notice; a folder the desktop cannot open is named in
// a notice of its own. GUI thread only.
//
// Notices shown together stack: show() places a notice itself (callers need not move it), and
// a new one rises out of the top of those still shown, as the first rises out of the bottom
// edge. Each closes on its own time; the ones above a closed notice move down into its place in
// steps, never over the one below. A notice that would leave the available area waits, hidden
// and with its time not yet running, until the notices below it have made room. A notice the
// operator drags by its title leaves the stack and stays where it was put.
//
// A notice under the pointer neither moves down nor closes, so the ones resting on it stay as
// well; it still finishes its rise. Once the pointer has left it, it closes at the next tick if
// its time is over, else it settles like the others. A notice is put in its place before it is
// shown and comes up as a tool window without being activated: the input, and any open menu or
// pop-up, stay where the operator has them.
#include "widgets/TitleDialog.h"

#include <QRect>
#include <QTimer>

namespace Ui {
class CTipMessageWidget;
}
class QTextEdit;

class CTipMessageWidget : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CTipMessageWidget(QWidget *parent = nullptr);
    ~CTipMessageWidget() override;

    void SetTipText(const QString &text);
    // The folder that a selection in the text opens; empty (the default): nothing is opened.
    void SetOpenFolder(const QString &folder);

    QTextEdit *TextEdit() const;
    int Tick() const { return m_nTick; }
    QTimer *AnimationTimer() { return &m_timer; }
    // Shown, but waiting for room on the screen.
    bool IsWaiting() const { return m_eStack == StackWaiting; }

    // show() joins the stack (or waits for room in it); hiding leaves it.
    void setVisible(bool visible) override;

signals:
    void sig_TipMessageClose();

public slots:
    void slot_Closewindow() override;
    // One 100 ms step of the rise and of the life time.
    void slot_TimerOut();
    void slot_OpenUrl();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    enum StackState { StackNone, StackWaiting, StackShown, StackDragged };
    // The notices' shared stack (GUI thread): positions every shown notice, bottom up.
    static void LayOutStack();
    // Shows the waiting notices, oldest first, while the stack has room for them.
    static void PlaceWaiting();
    void LeaveStack();
    // Pixels risen above the notice's base line after its rise steps so far.
    int Risen(bool bottom) const;

    Ui::CTipMessageWidget *m_pUi;
    QWidget *m_pContent;
    QTimer m_timer;
    QRect m_screenArea;
    QRect m_ownGeometry;
    int m_nTick = 1;
    bool m_bMouseInside = false;
    QString m_strOpenFolder;
    StackState m_eStack = StackNone;
    // Rise steps done (0 to 20), and the line the notice rises out of: the bottom edge of the
    // available area for the lowest notice, the top of the one below for the others.
    int m_nRiseSteps = 0;
    int m_nBase = 0;
    bool m_bBaseSet = false;
};
