#pragma once
// One chosen camera of the storage plan page: a camera picture, the row text and a close cross
// that removes the row from its list. Created without a parent; the list adopts it as the item
// widget of its list item. GUI thread only.
#include <QWidget>

class QListWidget;
class QListWidgetItem;

namespace Ui {
class CCameraItem;
}

class CCameraItem : public QWidget
{
    Q_OBJECT

public:
    CCameraItem(QListWidgetItem *item, QListWidget *list);
    ~CCameraItem() override;

    // Sets the row text and its tool tip.
    void SetText(const QString &text);
    QString Text() const;
    Ui::CCameraItem *Form() const { return m_pUi; }

signals:
    void removeItem(QListWidgetItem *item);
    void removeItem(CCameraItem *row);

public slots:
    void on_closeBtn_clicked();

private:
    Ui::CCameraItem *m_pUi;
    QListWidget *m_pList;
    QListWidgetItem *m_pItem;
};
