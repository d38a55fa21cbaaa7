#pragma once
// A modal notice with one label and no buttons; its owner shows it with exec() and ends it.
// GUI thread only.
#include "widgets/TitleDialog.h"

namespace Ui {
class CMessageDialog;
}

class CMessageDialog : public CTitleDialog
{
    Q_OBJECT

public:
    explicit CMessageDialog(QWidget *parent = nullptr);
    ~CMessageDialog() override;

    void SetText(const QString &text);

private:
    Ui::CMessageDialog *m_pUi;
};
