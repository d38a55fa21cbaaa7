#pragma once
// One row of the download queue: the camera, the span of the recording, the completion text
// and a thin progress bar, with a pause/resume toggle and a delete button. The queue sets every
// text and state; the row reports the user's clicks. Role 34 (the task state) enables the
// pause button while the transfer runs or is paused; otherwise it shows greyed and promises
// nothing. The bar is empty unless the row's transfer runs or is complete. GUI thread only.
#include "widgets/MyListItem.h"

namespace Ui {
class CDownloadListItem;
}

class CDownloadListItem : public CMyListItem
{
    Q_OBJECT

public:
    enum { ROLE_KEY = 33, ROLE_STATE = 34 };

    explicit CDownloadListItem(QWidget *parent = nullptr);
    ~CDownloadListItem() override;

    void SetCameraText(const QString &text);
    void SetStartText(const QString &text);
    void SetEndText(const QString &text);
    // Per mille of the transfer, shown as a percentage after "Completed:".
    void SetProgress(int perMille);
    // A state in place of the percentage ("Completed:" only before "100%").
    void SetStatusText(const QString &text);
    void SetData(int role, const QVariant &value) override;

    // Tests and the gallery.
    QString CameraText() const;
    QString StartText() const;
    QString EndText() const;
    QString PercentageText() const;
    // The completion line as it reads: "Completed: 52.3%", or a state alone.
    QString StatusLine() const;
    int ProgressValue() const;
    int ProgressMaximum() const;
    QToolButton *PauseButton() const;
    QToolButton *DeleteButton() const;

signals:
    void pause(bool paused, CDownloadListItem *item);
    void start(bool started, CDownloadListItem *item);
    void remove(CDownloadListItem *item);

public slots:
    void on_m_btnStop_clicked(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Ui::CDownloadListItem *m_pUi;
};
