#pragma once
// The corner notice: slides up at the bottom-right corner of the available desktop area over
// 2 seconds (steps of 100 ms), stays, and closes itself from 6 seconds on once the mouse is not
// over it; it deletes itself when it closes. The text is shown as a link; selecting in it
// opens the folder the client gave with SetOpenFolder (the folder of a file it wrote), never a
// path read from the text, and closes the notice; a folder the desktop cannot open is named in
// a notice of its own. GUI thread only.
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

private:
    Ui::CTipMessageWidget *m_pUi;
    QWidget *m_pContent;
    QTimer m_timer;
    QRect m_screenArea;
    QRect m_ownGeometry;
    int m_nTick = 1;
    bool m_bMouseInside = false;
    QString m_strOpenFolder;
};
