#pragma once
// A control list with a floating "new item" button that creates rows and sits just under the
// last row (at the bottom once the rows fill the list). GUI thread only.
#include "widgets/MyCtrlList.h"

class CPushButton;

class CListManageBase : public CMyCtrlList
{
    Q_OBJECT
public:
    explicit CListManageBase(QWidget *parent = nullptr);

    // Appends a row with the text and moves the add button one row down.
    virtual CMyListItem *CreateItem(const QString &text);
    // The base clear, then the add button goes back to the top.
    void Clear();
    void SetAddButtonText(const QString &text);
    CPushButton *AddButton() const { return m_addButton; }
    int Capacity() const { return m_capacity; }

signals:
    void itemCreated();

public slots:
    // Emits itemCreated(), then adds a row titled "new Item" and makes it current.
    virtual void newItem();
    void listItemRemoved(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

    static constexpr int kRowStep = 27;
    CPushButton *m_addButton = nullptr;
    int m_capacity = 0;
    int m_buttonX = 0;
    int m_buttonWidth = 0;
};
