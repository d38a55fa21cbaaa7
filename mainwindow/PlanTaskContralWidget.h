#pragma once
// The plan page of the live view's tools tabs: the tour plan list, rebuilt from the monitor
// scheme each time the page is shown. GUI thread only.
#include <QWidget>

namespace Ui {
class CPlanTaskContralWidget;
}

class CTourPlanList;

class CPlanTaskContralWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CPlanTaskContralWidget(QWidget *parent = nullptr);
    ~CPlanTaskContralWidget() override;

    CTourPlanList *List() const { return m_pList; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::CPlanTaskContralWidget *m_pUi = nullptr;
    CTourPlanList *m_pList = nullptr;
};
