#pragma once
// One monitor of the TV wall: the picture of a decoder output with a title bar (decoder name,
// split button for one or four screens, close button) and its screen labels. In wall
// configuration it is moved by dragging, resized by its handles and closed; a decoder is bound
// by dropping it from a device tree. In viewing mode a press on a screen reports that screen as
// the focused decoder channel.
//
// Threads: GUI thread only.
#include "plans/FormResizer.h"

#include <QPointer>
#include <QRect>

class CMyLabel;
class CTVWall;
class QFrame;
class QGridLayout;
class QToolButton;

class CGridPanelItem : public FormResizer
{
    Q_OBJECT

public:
    enum { kScreens = 4 };

    // panel: the grid panel; wall: the TV wall whose decoder map the monitor consults and
    // cleans up (may be null).
    CGridPanelItem(QWidget *panel, CTVWall *wall = nullptr);
    ~CGridPanelItem() override;

    // Known device: the title shows its name (its address when unnamed) and the monitor is
    // bound to it; unknown (0 included): no decoder.
    void setDecoder(ulong id);
    ulong Decoder() const { return m_decoder; }
    // 1 or 4 enable the split button (checked for 4), anything else disables it; the screens
    // follow the button without reporting.
    void setScreenMode(int mode);
    void setEditable(bool editable);
    bool IsEditable() const { return m_editable; }
    void setScreenMessage(const QString &text, int screen);

    int ScreenCount() const { return m_screenCount; }
    QString Title() const;
    CMyLabel *ScreenLabel(int index) const;
    QToolButton *SplitButton() const { return m_pSplitBtn; }
    QToolButton *CloseButton() const { return m_pCloseBtn; }

signals:
    void needMoveTo(QWidget *self, QRect &wanted);
    void itemSizeChanged(QWidget *self, QRect before, QRect geometry);
    void itemRemoved(CGridPanelItem *self);
    void channelFocused(int decoderId, int screen);
    void decoderSeted(ulong newDecoder, ulong oldDecoder, CGridPanelItem *self);
    void screenNumChanged(ulong decoderId, int screens);

public slots:
    void itemSizeChanged(QRect before, QRect after);
    void changeScreenNum(bool four, bool notify = true);
    void deleteSelfClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildForm();
    QWidget *Panel() const { return parentWidget(); }

    QFrame *m_pForm = nullptr;
    QFrame *m_pTitleBar = nullptr;
    CMyLabel *m_pTitle = nullptr;
    QToolButton *m_pSplitBtn = nullptr;
    QToolButton *m_pCloseBtn = nullptr;
    QGridLayout *m_pGrid = nullptr;
    CMyLabel *m_screens[kScreens] = {};
    int m_screenCount = 1;
    ulong m_decoder = 0;
    QPoint m_pressPos;   // the monitor's position at the press
    QPoint m_pressPoint; // the press point in panel coordinates
    bool m_dragging = false;
    bool m_editable = true;
    QPointer<CTVWall> m_pWall;
};
