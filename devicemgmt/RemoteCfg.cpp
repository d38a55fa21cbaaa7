/*
 * Builds a widget holding one vertical layout without margins; the layout belongs to the widget.
 */
#include "devicemgmt/RemoteCfg.h"

#include "app/ThreadCheck.h"

#include <QVBoxLayout>

CRemoteCfg::CRemoteCfg(QWidget *parent) : QWidget(parent), m_pLayout(new QVBoxLayout(this))
{
    CORVANE_ASSERT_GUI_THREAD();
    m_pLayout->setContentsMargins(0, 0, 0, 0);
}

CRemoteCfg::~CRemoteCfg() = default;
