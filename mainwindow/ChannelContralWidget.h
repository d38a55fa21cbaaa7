#pragma once
// A row of controls for the active live window (record, stop, snapshot, listen, volume) that
// speaks in the terms of the video grid's tool buttons: whoever makes it connects
// sig_lumselmessage to the live grid's CDisplayWidget::slot_OnWndBtnClicked and sig_setVoice to
// the main window's slot_setDecVoice. The tools tabs keep a place for it and hand it the active window and the
// volume. GUI thread only.
#include "LumselTypes.h"

#include <QWidget>

class CPictureButton;
class QLabel;
class QSlider;
class QToolButton;

class CChannelContralWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CChannelContralWidget(QWidget *parent = nullptr);

    // A live window: the controls follow its recording and sound; any other window disables them.
    void OnActiveWndChanged(int window);
    void EnableControls(bool enable);
    void Retranslate();

    int Window() const { return m_nWindow; }
    CPictureButton *RecordButton() const { return m_pRecord; }
    CPictureButton *ListenButton() const { return m_pListen; }
    QToolButton *StopButton() const { return m_pStop; }
    QToolButton *SnapshotButton() const { return m_pSnapshot; }
    QSlider *VolumeSlider() const { return m_pVolume; }

signals:
    void sig_lumselmessage(int window, Btn_type_EX button);
    void sig_setVoice(int window, int value);

public slots:
    void slot_onRecordClick();
    void slot_onCaptureClick();
    void slot_onAudioClick();
    void slot_onStopClick();
    void slot_OnSliderMove(int value);
    void slot_SetPose(int value);

private:
    CPictureButton *m_pRecord = nullptr;
    CPictureButton *m_pListen = nullptr;
    QToolButton *m_pStop = nullptr;
    QToolButton *m_pSnapshot = nullptr;
    QSlider *m_pVolume = nullptr;
    QLabel *m_pRecordLabel = nullptr;
    QLabel *m_pStopLabel = nullptr;
    QLabel *m_pSnapshotLabel = nullptr;
    QLabel *m_pListenLabel = nullptr;
    QLabel *m_pVolumeLabel = nullptr;
    int m_nWindow = 0;
};
