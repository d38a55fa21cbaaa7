#include "plans/CameraItem.h"

#include "app/GlobalContext.h"
#include "app/ThreadCheck.h"

#include "ui_CameraItem.h"

#include <QListWidget>
#include <QListWidgetItem>
#include <QPixmap>

CCameraItem::CCameraItem(QListWidgetItem *item, QListWidget *list)
    : QWidget(nullptr), m_pUi(new Ui::CCameraItem), m_pList(list), m_pItem(item)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    CGlobalContext *context = CGlobalContext::GetInstance();
    m_pUi->label->setPixmap(
        QPixmap(context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("camera_gray"))));
    m_pUi->closeBtn->setIcon(
        QIcon(context->GetIconPath(QStringLiteral("MainWnd"), QStringLiteral("close_gray"))));
    // The chip's face and outline, and its name's colour, are the skin's: the form's grey name
    // is written for a light face and hardly shows on the skin's dark one.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(context->GetStyleValue(QStringLiteral("/MultiView/StorePlan_Camera")));
    m_pUi->name->setStyleSheet(
        context->GetStyleValue(QStringLiteral("/MultiView/StorePlan_CameraName")));
}

CCameraItem::~CCameraItem()
{
    delete m_pUi;
}

void CCameraItem::SetText(const QString &text)
{
    m_pUi->name->setText(text);
    setToolTip(text);
    // Rows are 153 pixels wide; a longer name widens its own row rather than being cut off.
    if (m_pItem) {
        layout()->invalidate(); // a row not shown yet keeps the hint of its former text
        const int width = qMax(153, sizeHint().width());
        m_pItem->setSizeHint(QSize(width, 28));
    }
}

QString CCameraItem::Text() const
{
    return m_pUi->name->text();
}

void CCameraItem::on_closeBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    QListWidgetItem *item = m_pItem;
    QListWidget *list = m_pList;
    emit removeItem(item);
    emit removeItem(this);
    // The list disposes of this row (later, as we are still in its slot).
    if (list && item) {
        list->removeItemWidget(item);
        delete item;
    }
}
