#pragma once
// The frameless dialog with its own 23-pixel title strip (title text and close button), a
// bordered body frame that subclasses fill through BodyLayout(), and dragging with the left
// button near the top edge. Border and backgrounds come from the skin (OEMStyle.conf, BOLDER).
// exec() goes through the dialog driver (app/DialogHook.h), so tests can answer it.
// GUI thread only.
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QToolButton>

class QVBoxLayout;

class CTitleDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CTitleDialog(QWidget *parent = nullptr);
    ~CTitleDialog() override;

    // The title strip's text, and the window's title where the desktop shows one (a task bar)
    // unless the text is empty. A dialog whose strip stays empty names itself with
    // setWindowTitle: never leave the form's name to the desktop.
    void SetTitle(const QString &text);
    void SetCloseButtonVisible(bool visible);

    // Runs the dialog modally, unless the dialog driver answers for it.
    int exec() override;

    // The layout of the body frame; subclasses add their form's content widget here.
    QVBoxLayout *BodyLayout() const { return m_pBodyLayout; }
    QLabel *TitleLabel() { return &m_title; }
    QToolButton *CloseButton() { return &m_closeBtn; }

public slots:
    // Hides the dialog: a running exec() returns the current result (0 unless set), so the
    // close button answers like Cancel.
    virtual void slot_Closewindow();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool m_bDragging = false;
    QPoint m_pressWindowPos;
    QPoint m_pressMousePos;
    QFrame m_titleBar;
    QLabel m_title;
    QToolButton m_closeBtn;
    QVBoxLayout *m_pMainLayout = nullptr;
    QVBoxLayout *m_pBodyLayout = nullptr;
};
