/*
 * Shows a tour plan list on a styled background and refreshes it before the base class handles
 * each show event, so the page appears with current rows. The constructor builds the form, picks
 * the background by OEM type and puts the list in a top-aligned layout.
 */
#include "mainwindow/PlanTaskContralWidget.h"

#include "app/GlobalContext.h"
#include "app/ThreadCheck.h"
#include "mainwindow/TourPlanList.h"

#include "ui_PlanTaskContralWidget.h"

#include <QVBoxLayout>

CPlanTaskContralWidget::CPlanTaskContralWidget(QWidget *parent)
    : QWidget(parent), m_pUi(new Ui::CPlanTaskContralWidget)
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->setupUi(this);
    CGlobalContext *context = CGlobalContext::GetInstance();
    if (context->GetOemType() == CGlobalContext::OEM_VANDEL)
        setStyleSheet(QStringLiteral("background:rgb(0,0,0);"));
    else
        setStyleSheet(tr("border:0px solid rgb(0,0,0);%1")
                          .arg(context->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"))));
    m_pList = new CTourPlanList(this);
    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->setContentsMargins(1, 1, 0, 0);
    layout->addWidget(m_pList);
}

CPlanTaskContralWidget::~CPlanTaskContralWidget()
{
    // Frees only the form struct; the list is a child widget, which Qt deletes.
    delete m_pUi;
}

void CPlanTaskContralWidget::showEvent(QShowEvent *event)
{
    m_pList->slot_itemUpdate();
    QWidget::showEvent(event);
}
