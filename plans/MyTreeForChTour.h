#pragma once
// The tour list of the TV wall page: the sources of the focused decoder output channel, one
// row each (check box and number, source text). Channels of encoding devices dropped from a
// device tree are reported one node at a time; drops are refused until a read has filled the
// list.
//
// Threads: GUI thread only.
#include <QTreeWidget>

struct Tree_Item_Node;

class CMyTreeForChTour : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CMyTreeForChTour(QWidget *parent = nullptr);

    bool IsReady() const { return m_bReady; }
    void SetReady(bool ready) { m_bReady = ready; }

signals:
    // The node is valid during the emission only.
    void itemDroped(Tree_Item_Node *node);

protected:
    QStringList mimeTypes() const override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool m_bReady = false;
};
