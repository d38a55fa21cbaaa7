#include "widgets/Splitter.h"

#include "app/GlobalContext.h"

CSplitter::CSplitter(QWidget *parent)
    : QSplitter(parent)
{
    setStyleSheet(CGlobalContext::GetInstance()->GetStyleValue(
        QStringLiteral("/MultiView/ListHead_Split"), QStringLiteral("OEMStyle.conf")));
}

void CSplitter::resizeEvent(QResizeEvent *event)
{
    QSplitter::resizeEvent(event);
    EmitSizes();
}

void CSplitter::showEvent(QShowEvent *event)
{
    QSplitter::showEvent(event);
    EmitSizes();
}

void CSplitter::EmitSizes()
{
    QList<int> current = sizes();
    emit splitterMoved(current);
}
