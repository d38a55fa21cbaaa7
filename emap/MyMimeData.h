#pragma once
// The drag data of the e-map picture strip: marked by the format "mydata" (no data is stored
// under it) with the dragged strip entry and the id of its picture. A receiver takes the id and
// looks the picture up again in its own document; it never reads the entry of a drag that did
// not start in the strip.
//
// Threads: the GUI thread only.
#include <QMimeData>
#include <QStringList>

class QListWidgetItem;

class MyMimeData : public QMimeData
{
    Q_OBJECT
public:
    static const char kFormat[];

    MyMimeData();

    // The dragged entry (not owned); SetItem also takes the entry's picture id when it is a
    // picture-strip entry.
    void SetItem(QListWidgetItem *item);
    QListWidgetItem *GetItem() const { return m_item; }
    // The id of the dragged picture; 0 when the entry shows none.
    int PictureId() const { return m_pictureId; }

    bool hasFormat(const QString &format) const override;

private:
    QListWidgetItem *m_item = nullptr;
    int m_pictureId = 0;
    QStringList m_formats;
};
