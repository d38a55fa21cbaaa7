/*
 * Switches one tree view between two device models and reports the chosen mode through
 * editModeChanged. The checked state of the wall button decides which model belongs in the tree,
 * so the click slots change buttons, model and signal together, and showEvent derives the model
 * from the button again.
 */
#include "plans/TVWallOption.h"

#include "app/InitLanguage.h"
#include "app/ThreadCheck.h"
#include "mainwindow/MyDeviceListModeModel.h"
#include "widgets/ElidedNames.h"

#include "ui_TVWallOption.h"

// Both models are children of this widget, and setModel does not take ownership, so switching
// never destroys the one not shown.
CTVWallOption::CTVWallOption(QWidget *parent, CDeviceDirectory *devices,
                             CConfigureHandle *configure)
    : QWidget(parent), m_pUi(new Ui::CTVWallOption),
      m_pDecoderModel(new CMyDeviceListModeModel(LIST_DECODER, this, devices, configure)),
      m_pChannelModel(new CMyDeviceListModeModel(ListMode(LIST_ENCODER | LIST_CHANNEL), this,
                                                 devices, configure))
{
    m_pUi->setupUi(this);
    CInitLanguage *language = CInitLanguage::GetInstance();
    m_pUi->m_TVWallEditModeBtn->setText(language->Translate(QStringLiteral("TVWall.TVWallConfig")));
    m_pUi->m_MonitorPlanModeBtn->setText(language->Translate(QStringLiteral("TVWall.TourConfig")));
    // Has to agree with the model set at the end of this constructor: wall mode goes with the
    // decoders.
    m_pUi->m_TVWallEditModeBtn->setChecked(true);
    m_pUi->m_deviceTree->setDragEnabled(true);
    m_pUi->m_deviceTree->setDragDropMode(QAbstractItemView::DragOnly);
    m_pUi->m_deviceTree->setHeaderHidden(true);
    FitTreeNamesToView(m_pUi->m_deviceTree);
    m_pUi->m_deviceTree->setModel(m_pDecoderModel);
}

CTVWallOption::~CTVWallOption()
{
    delete m_pUi;
}

void CTVWallOption::on_m_TVWallEditModeBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    // Set explicitly, because a click on a button that is already checked would switch it off and
    // leave no mode chosen.
    m_pUi->m_TVWallEditModeBtn->setChecked(true);
    m_pUi->m_MonitorPlanModeBtn->setChecked(false);
    m_pUi->m_deviceTree->setModel(m_pDecoderModel);
    emit editModeChanged(EDITMODE_WALL);
}

void CTVWallOption::on_m_MonitorPlanModeBtn_clicked()
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pUi->m_TVWallEditModeBtn->setChecked(false);
    m_pUi->m_MonitorPlanModeBtn->setChecked(true);
    m_pUi->m_deviceTree->setModel(m_pChannelModel);
    emit editModeChanged(EDITMODE_TOUR);
}

void CTVWallOption::showEvent(QShowEvent *event)
{
    m_pUi->m_deviceTree->setModel(m_pUi->m_TVWallEditModeBtn->isChecked() ? m_pDecoderModel
                                                                          : m_pChannelModel);
    QWidget::showEvent(event);
}
