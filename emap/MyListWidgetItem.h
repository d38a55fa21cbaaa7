#pragma once
// One entry of the e-map picture strip: a list entry that shows a picture of the library and
// refers to its IMG element of map.info (not owned).
//
// Threads: the GUI thread only.
#include <QListWidgetItem>

class TiXmlElement;

class CMyListWidgetItem : public QListWidgetItem
{
public:
    explicit CMyListWidgetItem(QListWidget *list = nullptr)
        : QListWidgetItem(list, QListWidgetItem::UserType)
    {}

    TiXmlElement *Node() const { return m_node; }
    void SetNode(TiXmlElement *node) { m_node = node; }

private:
    TiXmlElement *m_node = nullptr;
};
