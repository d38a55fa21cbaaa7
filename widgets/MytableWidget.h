#pragma once
// A table of the channels of a monitor task's windows (window, device, channel, stay time,
// stream) read from the monitor scheme records, with look-ups of a window's rows by the
// window number in the first column. GUI thread only.
#include <QTableWidget>

class XMLTask;
class XMLWindow;

class CMytableWidget : public QTableWidget
{
    Q_OBJECT
public:
    explicit CMytableWidget(QWidget *parent = nullptr);
    CMytableWidget(int rows, int columns, QWidget *parent = nullptr);

    // Several windows: every window of the task is listed, with its number (1-based) in
    // column 0; otherwise only the window SetWindow names.
    void SetSeveralWindows(bool several) { m_severalWindows = several; }
    void SetWindow(int window) { m_window = window; }

    // Empties the table and lists the task's windows (nothing for a null task).
    void ShowTask(XMLTask *task, int windowCount);
    // Appends one row per channel of the window whose device the store still holds.
    void ShowWindow(XMLWindow *window);
    // Inserts a row at *windowRow (several windows) or *row, at the end for -1.
    void InsertRow(int window, const char *deviceName, int channel, int value1, int value2,
                   int *row, int *windowRow);
    // Several windows: the first row whose window number is at least window + 1 (the row
    // count when none); 0 otherwise.
    int FirstRowOfWindow(int window) const;
    // Several windows: the row's position among the rows of its window; -1 otherwise.
    int IndexInWindow(int row) const;
    // Several windows: the index-th row of the window; -1 when none or not several windows.
    int RowOfWindow(int window, int index) const;

signals:
    // After a right-button press has been handled by the table.
    void sig_rbtnPressed();

public slots:
    void slot_ItemChange(QTableWidgetItem *item);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    int WindowNumberAt(int row) const;
    void AppendRow(const QStringList &cells);

    bool m_severalWindows = false;
    int m_window = 0;
};
