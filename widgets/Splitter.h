#pragma once
// A splitter with the skin's handle style that reports its sizes whenever it is shown or
// resized (the control table's header follows it). GUI thread only.
#include <QList>
#include <QSplitter>

class CSplitter : public QSplitter
{
    Q_OBJECT
public:
    explicit CSplitter(QWidget *parent = nullptr);

signals:
    // The current sizes, after every show and resize (beside QSplitter's splitterMoved(int,int)).
    void splitterMoved(QList<int> &sizes);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void EmitSizes();
};
