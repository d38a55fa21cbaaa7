#pragma once
// The TV wall canvas: a scroll area holding a resize frame around the grid panel on which the
// operator lays out monitors (decoder outputs) and binds a decoder to each. It keeps the map
// of one monitor per decoder, publishes it to the data store, switches between wall
// configuration and viewing, passes screen texts and screen divisions on to the monitors, and
// reads and writes the layout file TVWall.xml.
//
// Threads: GUI thread only.
#include <QList>
#include <QMap>
#include <QRect>
#include <QSize>
#include <QScrollArea>
#include <QString>

class CGridPanel;
class CGridPanelItem;
class FormResizer;

class CTVWall : public QScrollArea
{
    Q_OBJECT

public:
    // The device type code of a decoder.
    enum { kDecoderDevType = 4 };

    explicit CTVWall(QWidget *parent = nullptr);
    ~CTVWall() override;

    CGridPanel *Panel() const { return m_pPanel; }
    FormResizer *Frame() const { return m_pFrame; }
    const QMap<quint32, CGridPanelItem *> &DecoderMap() const { return m_mapDecoder; }
    // A destroyed monitor's way out of the map (only when the map names that monitor).
    void RemoveDecoderEntry(ulong decoder, CGridPanelItem *monitor);

public slots:
    // Results: 0 read, -1 no root, -401 a required attribute missing, -102 no readable file
    // (nothing changed then).
    int loadFromXML(const QString &path);
    // Writes the layout file and then hands the decoder map to the data store; false (and
    // the store's map unchanged) when the file could not be written. A null path only hands
    // the map over.
    bool savetoXML(const QString &path);
    void changeEditMode(bool edit);
    void setShowMessage(const QString &text, int decoderId, int screen);
    void onDecoderSeted(ulong newDecoder, ulong oldDecoder, CGridPanelItem *monitor);
    void changeScreenNum(ulong decoderId, int mode = 0);
    void saveDecoderSetting();
    // Puts back the layout last read from or written to the layout file (an empty 800 x 600
    // wall when there was none) and hands its decoders to the data store.
    void restoreSavedLayout();

signals:
    void channelFocused(int decoderId, int screen);
    void screenNumChanged(ulong decoderId, int screens);

private:
    struct SavedMonitor
    {
        QRect rect;
        quint32 decoder;
    };
    // Remembers what the canvas shows now as the saved layout.
    void KeepAsSaved();

    FormResizer *m_pFrame;
    CGridPanel *m_pPanel;
    QMap<quint32, CGridPanelItem *> m_mapDecoder;
    QSize m_savedSize;
    QList<SavedMonitor> m_savedMonitors;
};
