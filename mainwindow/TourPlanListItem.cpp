#include "mainwindow/TourPlanListItem.h"

#include "app/GlobalContext.h"
#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"

#include "ui_TourPlanListItem.h"

#include <QMouseEvent>

#include <algorithm>

CTourPlanListItem::CTourPlanListItem(QWidget *parent)
    : CMyListItem(parent), m_pUi(new Ui::CTourPlanListItem)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    setCheckable(false);
    setFixedHeight(19);
    setObjectName(QStringLiteral("CTourPlanListItem"));
    // The row's faces (normal, hover, checked) and its text colour are the skin's: dark rows as
    // in the rest of the side panel.
    setStyleSheet(
        CGlobalContext::GetInstance()->GetStyleValue(QStringLiteral("/MultiView/TourPlan_Item")));
    // The name is drawn white on the blue of a hovered or checked row: the skin's selected item
    // colour, a light blue made for the dark side panels, hardly shows on it.
    SetHighlightColor(qRgb(255, 255, 255));
    connect(m_pUi->m_BtnExecute, &QToolButton::clicked, this,
            &CTourPlanListItem::slot_executeTourChanged);
    m_pUi->m_BtnExecute->setToolTip(CInitLanguage::GetInstance()->Translate(
        QStringLiteral("Hint.Start or stop the tour plan")));
}

CTourPlanListItem::~CTourPlanListItem()
{
    delete m_pUi;
}

void CTourPlanListItem::SetText(const QString &text)
{
    CMyToolButton::SetText(text);
}

bool CTourPlanListItem::IsChecked() const
{
    return m_pUi->m_BtnExecute->isChecked();
}

void CTourPlanListItem::SetChecked(bool checked)
{
    m_pUi->m_BtnExecute->setChecked(checked);
}

QToolButton *CTourPlanListItem::ExecuteButton() const
{
    return m_pUi->m_BtnExecute;
}

void CTourPlanListItem::slot_executeTourChanged(bool on)
{
    CORVANE_ASSERT_GUI_THREAD();
    emit sig_TourChanged(Data(Qt::UserRole).toInt(), on);
}

QRect CTourPlanListItem::LabelRect() const
{
    QRect place = CMyToolButton::LabelRect();
    place.setRight(std::min(place.right(), m_pUi->m_BtnExecute->x() - 4));
    return place;
}

// The row is drawn and clicked as a plain labelled button: no close cross.
void CTourPlanListItem::paintEvent(QPaintEvent *event)
{
    CMyToolButton::paintEvent(event);
}

void CTourPlanListItem::mousePressEvent(QMouseEvent *event)
{
    QToolButton::mousePressEvent(event);
}

void CTourPlanListItem::mouseMoveEvent(QMouseEvent *event)
{
    QAbstractButton::mouseMoveEvent(event);
}

void CTourPlanListItem::mouseReleaseEvent(QMouseEvent *event)
{
    QToolButton::mouseReleaseEvent(event);
}

void CTourPlanListItem::resizeEvent(QResizeEvent *event)
{
    QToolButton *button = m_pUi->m_BtnExecute;
    button->move(width() - button->width() - 5, (height() - button->height()) / 2);
    QWidget::resizeEvent(event);
}
