/*
 * Fills a table with one row per channel and answers row questions by reading the window number
 * back from column 0. m_severalWindows decides the layout: when set, each added row starts with
 * that number; when clear, the column is left out and the look-ups return fixed values. Set the
 * mode and the window before ShowTask, since changing them does not refill the table. Window
 * arguments count from 0, the cells from 1.
 */
#include "widgets/MytableWidget.h"

#include "app/ThreadCheck.h"

#include "app/InitLanguage.h"
#include "store/DataCenter.h"
#include "store/XMLMonitorScheme.h"

#include <QDebug>
#include <QMouseEvent>

CMytableWidget::CMytableWidget(QWidget *parent) : QTableWidget(parent)
{
    CORVANE_ASSERT_GUI_THREAD();
}

CMytableWidget::CMytableWidget(int rows, int columns, QWidget *parent)
    : QTableWidget(rows, columns, parent)
{
    CORVANE_ASSERT_GUI_THREAD();
    connect(this, &QTableWidget::itemChanged, this, &CMytableWidget::slot_ItemChange);
}

void CMytableWidget::ShowTask(XMLTask *task, int windowCount)
{
    CORVANE_ASSERT_GUI_THREAD();
    clearContents();
    setRowCount(0);
    if (!task)
        return;
    if (m_severalWindows) {
        // The smaller count wins: a task of 9 windows shown with windowCount 4 lists the first 4.
        const int count = qMin(task->GetWindowCount(), windowCount);
        for (int i = 0; i < count; ++i) {
            if (XMLWindow *window = task->GetWindow(i))
                ShowWindow(window);
        }
    } else if (XMLWindow *window = task->GetWindow(m_window)) {
        ShowWindow(window);
    }
}

void CMytableWidget::AppendRow(const QStringList &cells)
{
    CORVANE_ASSERT_GUI_THREAD();
    const int row = rowCount();
    insertRow(row);
    for (int column = 0; column < cells.size(); ++column)
        setItem(row, column, new QTableWidgetItem(cells.at(column)));
}

void CMytableWidget::ShowWindow(XMLWindow *window)
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!window)
        return;
    CDataCenter *store = CDataCenter::GetInstance();
    // GetNextChannel takes no position, so the walk's place is not held by this loop; do not start
    // another walk of the same window inside it.
    for (XMLChannel *channel = window->GetFirstChannel(); channel;
         channel = window->GetNextChannel()) {
        const CDeviceRef device = store->GetDevice(channel->id);
        if (!device)
            continue;
        QString name;
        // The name is copied into a QString under the device lock, so the row can be built after
        // the lock is released.
        store->LockDevices();
        name = QString::fromUtf8(device->DevName);
        // A device without a name is listed by its address, which is not translated.
        if (name.isEmpty())
            name = QString::fromUtf8(device->Adress);
        else
            name = CInitLanguage::GetInstance()->Translate(name);
        store->UnlockDevices();
        QStringList cells;
        if (m_severalWindows)
            cells << QString::number(window->GetWndNo() + 1);
        cells << name << QString::number(channel->no) << QString::number(channel->timeSpan)
              << QString::number(channel->subStream);
        AppendRow(cells);
    }
}

void CMytableWidget::InsertRow(int window, const char *deviceName, int channel, int value1,
                               int value2, int *row, int *windowRow)
{
    CORVANE_ASSERT_GUI_THREAD();
    // A null pointer counts as -1. With 5 rows, -1, 5 and 9 all insert at the end (row 5), while 2
    // inserts before the present row 2.
    const int wanted = m_severalWindows ? (windowRow ? *windowRow : -1) : (row ? *row : -1);
    const int at = (wanted < 0 || wanted > rowCount()) ? rowCount() : wanted;
    insertRow(at);
    QStringList cells;
    if (m_severalWindows)
        cells << QString::number(window + 1);
    cells << QString::fromUtf8(deviceName ? deviceName : "") << QString::number(channel + 1)
          << QString::number(value1) << QString::number(value2);
    for (int column = 0; column < cells.size(); ++column)
        setItem(at, column, new QTableWidgetItem(cells.at(column)));
}

int CMytableWidget::WindowNumberAt(int row) const
{
    CORVANE_ASSERT_GUI_THREAD();
    const QTableWidgetItem *cell = item(row, 0);
    // A missing cell or text that is no number gives 0, which matches no window because the
    // numbers start at 1.
    return cell ? cell->text().toInt() : 0;
}

int CMytableWidget::FirstRowOfWindow(int window) const
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_severalWindows)
        return 0;
    // Relies on the rows standing in ascending window order. With numbers 1, 1, 3, window 1
    // (number 2) gives row 2, the place where its first row would go.
    for (int row = 0; row < rowCount(); ++row) {
        if (WindowNumberAt(row) >= window + 1)
            return row;
    }
    return rowCount();
}

int CMytableWidget::IndexInWindow(int row) const
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_severalWindows)
        return -1;
    const int number = WindowNumberAt(row);
    int index = 0;
    // Counts the earlier rows with the same number: for 1, 2, 2, 2, row 3 gives 2. RowOfWindow is
    // the inverse, and RowOfWindow(1, 2) leads back to row 3.
    for (int r = 0; r < row; ++r) {
        if (WindowNumberAt(r) == number)
            ++index;
    }
    return index;
}

int CMytableWidget::RowOfWindow(int window, int index) const
{
    CORVANE_ASSERT_GUI_THREAD();
    if (!m_severalWindows)
        return -1;
    int seen = 0;
    for (int row = 0; row < rowCount(); ++row) {
        if (WindowNumberAt(row) == window + 1) {
            if (seen == index)
                return row;
            ++seen;
        }
    }
    return -1;
}

void CMytableWidget::slot_ItemChange(QTableWidgetItem *)
{
    CORVANE_ASSERT_GUI_THREAD();
}

void CMytableWidget::mousePressEvent(QMouseEvent *event)
{
    CORVANE_ASSERT_GUI_THREAD();
    // The base goes first, so receivers of the signal see the current cell and selection this
    // press has set.
    QTableWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton)
        emit sig_rbtnPressed();
}
