#pragma once
// The small modal dialog that asks for the name of a new group. Used once: construct, exec,
// read GroupName() after it returned Accepted, destroy. GUI thread only.
#include "widgets/TitleDialog.h"

namespace Ui {
class CGroupAddDialog;
}

class CGroupAddDialog : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CGroupAddDialog(QWidget *parent = nullptr);
    ~CGroupAddDialog() override;

    // The name as typed (not trimmed), set when OK was pressed.
    QString GroupName() const { return m_strGroupName; }

public slots:
    void slot_btnOk();
    void slot_btnCancel();

private:
    Ui::CGroupAddDialog *m_pUi;
    QWidget *m_pBody;
    QString m_strGroupName;
};
