/*
 * Passes the splitter's section sizes on to listeners after each show and resize, once the base
 * class has handled the event.
 */
#include "widgets/Splitter.h"

#include "app/ThreadCheck.h"

#include "app/GlobalContext.h"

CSplitter::CSplitter(QWidget *parent) : QSplitter(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    setStyleSheet(CGlobalContext::GetInstance()->GetStyleValue(
        QStringLiteral("/MultiView/ListHead_Split"), QStringLiteral("OEMStyle.conf")));
}

void CSplitter::resizeEvent(QResizeEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    QSplitter::resizeEvent(event);
    EmitSizes();
}

void CSplitter::showEvent(QShowEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    QSplitter::showEvent(event);
    EmitSizes();
}

void CSplitter::EmitSizes()
{
    CORVANE_ASSERT_GUI_THREAD();
    // The signal takes a non-const reference, so it needs a named list; a change made to this copy
    // does not move the splitter.
    QList<int> current = sizes();
    emit splitterMoved(current);
}
