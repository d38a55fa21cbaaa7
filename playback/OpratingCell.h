#pragma once
// The last cell of a search result row: a play link and, for device results, a download link;
// each reports the row it belongs to. GUI thread only.
#include <QWidget>

class QToolButton;

class COpratingCell : public QWidget
{
    Q_OBJECT

public:
    COpratingCell(int row, QWidget *parent, bool withDownload);

    int Row() const { return m_nRow; }
    QToolButton *PlayButton() const { return m_pPlay; }
    // Null without download.
    QToolButton *DownloadButton() const { return m_pDownload; }

signals:
    void play(int row);
    void download(int row);

public slots:
    void onPlay();
    void onDowload();

private:
    QToolButton *m_pPlay = nullptr;
    QToolButton *m_pDownload = nullptr;
    int m_nRow;
};
