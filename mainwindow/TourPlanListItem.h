#pragma once
// A row of the tour plan list: the name of a monitor task and an on/off toggle that starts or
// stops it. The row itself is not checkable and has no close cross. GUI thread only.
#include "widgets/MyListItem.h"

namespace Ui {
class CTourPlanListItem;
}

class QToolButton;

class CTourPlanListItem : public CMyListItem
{
    Q_OBJECT
public:
    explicit CTourPlanListItem(QWidget *parent = nullptr);
    ~CTourPlanListItem() override;

    void SetText(const QString &text);
    // The toggle's state.
    bool IsChecked() const;
    void SetChecked(bool checked);
    QToolButton *ExecuteButton() const;

signals:
    // The row's position in the monitor scheme's task list (data role Qt::UserRole), and on.
    void sig_TourChanged(int position, bool on);

public slots:
    void slot_executeTourChanged(bool on);

protected:
    // The name ends before the toggle.
    QRect LabelRect() const override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Ui::CTourPlanListItem *m_pUi = nullptr;
};
